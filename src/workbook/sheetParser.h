#pragma once
// The worksheet part's events turned into cells: positions from r= attributes or from the
// order of rows and cells, values by the cell type t=.
#include "sheetBuilder.h"
#include "xmlParser.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace workbook::detail {

struct SharedStrings;

// Parses the number text of a <v>. An integer literal (digits with an optional minus sign)
// that fits int64 gives an Integer, "-0" and every other number a Double. False when the
// text is not a finite number.
bool parseNumber(std::string_view text, CellValue* value);

// For parsing a sheet in segments of rows (see parallelSheet.h).
struct SegmentOptions {
    // Rows must carry r=, since a segment does not know the row before it.
    bool requireRowNumbers = false;
    // Cells counted over all segments, added in batches, to stop early at the limit.
    std::atomic<std::uint64_t>* sharedCellCount = nullptr;
};

class SheetParser : public XmlHandler {
public:
    // shared: the shared string table, whose text out refers to.
    SheetParser(const SharedStrings& shared, SheetBuilder* out, SegmentOptions options = {})
        : shared_(shared), out_(out), options_(options) {}

    void startElement(const char* name, const char** attributes) override;
    void endElement(const char* name) override;
    void characters(const char* text, int length) override;

    // The cells parsed so far, kept or not.
    std::uint64_t cellCount() const { return cellCount_; }

private:
    // The cell types of SpreadsheetML (attribute t=).
    enum class Type { Number, Shared, Inline, Formula, Boolean, Error, Date };

    void startRow(const char** attributes);
    void startCell(const char** attributes);
    void endCell();
    [[noreturn]] void failCell(const std::string& why) const;

    const SharedStrings& shared_;
    SheetBuilder* out_;
    SegmentOptions options_;
    std::uint64_t cellCount_ = 0;

    // Depths: <worksheet> 1, <sheetData> 2, <row> 3, <c> 4, <v>/<is> 5, <t>/<r>/<rPh> 6,
    // the <t> of a run 7.
    int depth_ = 0;
    bool inSheetData_ = false;
    bool inRow_ = false;
    bool inCell_ = false;
    bool inInline_ = false;
    bool inRun_ = false;
    bool collecting_ = false;

    int row_ = 0;       // the current row
    int column_ = 0;    // the column of the last cell in the row
    int cellRow_ = 0;   // position of the open cell
    int cellSlot_ = -1; // its kept slot, -1 when the column is not kept
    Type type_ = Type::Number;
    bool hasValue_ = false;
    std::string text_; // the collected <v> or <t> text of a kept cell
};

} // namespace workbook::detail
