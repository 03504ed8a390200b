#pragma once
// A fast path past expat for the rows of a worksheet. scanRowSegment() reads a run of whole
// <row> elements (a segment as parallelSheet.h cuts them) and gives a handler the very events
// expat gives for "<worksheet><sheetData>" segment "</sheetData></worksheet>", at several
// times expat's speed. It knows the markup that our writer, openpyxl, LibreOffice and Excel
// write for cells: rows of <c> with <v>, <f> and <is><t>, ASCII names and attribute values,
// the five predefined entities and character references, UTF-8 text. Anything else (a
// comment, CDATA, a prefix, an unknown element, an attribute value with '&' or a line break,
// text between elements) makes it return false without guessing, and the caller hands the
// segment to expat. Checks what expat checks in that subset (well-formedness, UTF-8, XML
// characters), so an input that it accepts expat accepts too, with the same events.
// Any thread; the handler's exceptions pass through.
#include <cstddef>

namespace workbook::detail {

class XmlHandler;

// True when the segment was scanned whole; false when it holds markup outside the subset
// (the events given until then are then void).
bool scanRowSegment(const char* data, std::size_t size, XmlHandler& handler);

} // namespace workbook::detail
