#pragma once
// The workbook layer shared by the logs and the conversions.
//
// Writing: StreamWriter is the one workbook writer. It writes rows in ascending order with
// constant memory, generating the sheet XML straight into the deflate of our own zip writer,
// so a save takes about the time zlib needs for the sheet. Workbook holds cells in memory and
// saves through it. Both write to a Destination: a path (created or truncated, never through
// a symlink), or the descriptor of the temporary that common::placeNewFile hands them, whose
// job giving a finished file its name safely is. Cells: text as inline strings, integers as integer
// literals, doubles in the shortest text that reads back as the same double (a whole double
// as 100.0). NaN and infinities are written as blank cells. Independent of the locale.
// Custom document properties (documentProperties.h) go into docProps/custom.xml; a file
// without them holds exactly the six parts it always did.
//
// Reading: readSheet() streams one worksheet of a file (libzip + expat), keeping only the
// requested columns, within fixed limits on entry sizes, cell counts and string lengths.
#include "cellValue.h"
#include "destination.h"
#include "documentProperties.h"
#include "workbookError.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace workbook {

// Column letters of a 1-based column number: 1 -> "A", 27 -> "AA".
std::string columnName(int column);
// Parses an A1-style address ("AG1", "b12") into 1-based row and column; throws WorkbookError.
void parseAddress(const std::string& a1, int* row, int* column);

// An in-memory workbook with one worksheet named "Sheet". Rows and columns count from 1.
class Workbook {
public:
    Workbook();
    void set(int row, int column, CellValue value);
    void set(const std::string& a1, CellValue value);
    void setText(int row, int column, std::string text) { set(row, column, CellValue::text(std::move(text))); }
    void setInteger(int row, int column, std::int64_t v) { set(row, column, CellValue::integer(v)); }
    void setDouble(int row, int column, double v) { set(row, column, CellValue::real(v)); }
    // Empty when the cell was never set.
    CellValue cell(int row, int column) const;
    // The last row holding a cell; 0 for an empty sheet.
    int lastRow() const;
    // Writes the file to `to`, with the custom document properties given; throws
    // WorkbookError (also for a property that cannot be written).
    void save(const Destination& to, const DocumentProperties& properties = {}) const;

private:
    std::map<int, std::map<int, CellValue>> rows_;
};

// Writes one worksheet "Sheet" row by row with constant memory. Rows must come in strictly
// ascending order; cells within a row in ascending column order.
class StreamWriter {
public:
    // Starts the file at `to`; throws WorkbookError. A caller that knows the sheet's extent
    // (last row and column, both above 0) declares it: the sheet then carries it as its
    // dimension, and cells beyond it are refused.
    explicit StreamWriter(const Destination& to, int lastRow = 0, int lastColumn = 0);
    ~StreamWriter(); // an unfinished writer removes a file it was given by path
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    void write(int row, int column, const CellValue& value);
    void writeText(int row, int column, const std::string& text);
    void writeInteger(int row, int column, std::int64_t v);
    void writeDouble(int row, int column, double v);
    // The custom document properties of the file, replacing any set before: called any time
    // before finish(), written with the package at finish(). Throws WorkbookError, naming the
    // property, for one that cannot be written (see documentProperties.h); the properties set
    // before stay then.
    void setDocumentProperties(DocumentProperties properties);
    // Completes and closes the file; throws WorkbookError (a full disk, for one).
    void finish();

private:
    void begin(int lastRow, int lastColumn);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The cells of one worksheet that a reader kept.
class SheetData {
public:
    // The last row that holds any cell (in any column, kept or not); 0 for an empty sheet.
    int lastRow() const { return lastRow_; }
    // Empty when the cell is absent or its column was not kept.
    CellValue cell(int row, int column) const;

private:
    friend SheetData readSheet(const std::string&, const std::string&, const std::vector<int>&);
    friend class SheetBuilder;
    // One kept cell in 16 bytes; a text is a slice of text_.
    struct StoredCell {
        std::uint32_t row;
        std::uint16_t slot;    // index in columns_
        std::uint8_t kind;     // CellValue::Kind
        std::uint64_t payload; // the integer, the bits of the double, or offset << 32 | length
    };
    int lastRow_ = 0;
    std::vector<int> columns_;            // kept columns, ascending
    std::vector<StoredCell> cells_;       // ordered by row, then slot
    std::vector<std::uint32_t> rowStart_; // cells of row r: [rowStart_[r - 1], rowStart_[r])
    std::string text_;                    // the texts of kept cells, back to back
};

// Reads worksheet `sheetName` of the workbook at path, keeping the given 1-based columns
// (all columns up to 64 when empty). Throws WorkbookError when the file cannot be opened, is
// not a workbook, is damaged or truncated, lacks the sheet, or exceeds the reader's limits.
// Kinds: a number written as an integer literal that fits int64 reads as Integer (xlsx
// stores 3.0 and 3 alike), "-0" and any other number as Double; booleans read as Integer
// 0 or 1; error values (#N/A) and ISO dates read as their text.
SheetData readSheet(const std::string& path, const std::string& sheetName,
                    const std::vector<int>& columns = {});

} // namespace workbook
