#pragma once
// Custom document properties of a workbook (docProps/custom.xml, Office's "custom file
// properties"): named texts that travel with the file, such as the record of a log's time base.
// Plain data and a reader; StreamWriter::setDocumentProperties and Workbook::save write them.
// Any thread; nothing is shared.
//
// Writing: each property becomes a vt:lpwstr with fmtid {D5CDD505-2E9C-101B-9397-08002B2CF9AE}
// and pid 2, 3, ... in the order given. A value is spelled as a cell text is (control
// characters and carriage returns as _xHHHH_, a literal "_xHHHH_" escaped), as LibreOffice
// reads and writes values; a name is written as it stands. Refused with a WorkbookError naming
// the property (by position when its name is not printable): an empty name, a name given twice
// (ASCII letters compared without case, as Office compares them), a name or value over
// limits::maxPropertyCharacters characters (code points), text that is not valid UTF-8 or holds
// NUL, U+FFFE or U+FFFF, a name with a control character other than tab, line feed and carriage
// return or with text of the form _xHHHH_ (LibreOffice reads such a name as it stands but saves it
// escaped), and more than limits::maxDocumentProperties properties.
// The one description of this format: docs/file-formats.md, "Workbooks".
#include <string>
#include <vector>

namespace workbook {

// A custom document property: a name and a text value (docProps/custom.xml, vt:lpwstr).
struct DocumentProperty {
    std::string name;
    std::string value;
};
using DocumentProperties = std::vector<DocumentProperty>;

inline bool operator==(const DocumentProperty& a, const DocumentProperty& b) {
    return a.name == b.name && a.value == b.value;
}

// Reads the custom properties of the workbook at path, found through the package
// relationships (_rels/.rels, absolute or relative target), in document order as the file
// holds them (names as written, duplicates included; _xHHHH_ escapes in values decoded).
// Empty when the file has none. Only text values (vt:lpwstr, vt:lpstr) are read; a property of
// any other type (a number, a date, a yes/no) is skipped. Throws WorkbookError when the file is not
// a readable zip, when the part the relationship names is missing, damaged or not well-formed, or
// when it exceeds the reader's limits (part size, property count, text length: see xlsxLimits.h).
DocumentProperties readDocumentProperties(const std::string& path);

} // namespace workbook
