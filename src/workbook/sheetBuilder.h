#pragma once
// Collects the kept cells of a sheet as the parser finds them and turns them into SheetData.
#include "workbook.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

class SheetBuilder {
public:
    // columns: the kept 1-based columns, ascending, without repeats. sharedText becomes the
    // start of the text block, so that shared strings are referred to, not copied, per cell.
    SheetBuilder(std::vector<int> columns, std::string sharedText);
    // A builder for one segment of rows, with the columns of whole; its texts are appended
    // to whole's text block by append().
    static SheetBuilder segmentOf(const SheetBuilder& whole);

    // The index of a kept column, or -1 when the column is not kept.
    int slotOf(int column) const { return slots_[std::size_t(column)]; }

    // Every cell in the sheet, kept or not, counts for lastRow().
    void noteRow(int row) {
        if (row > data_.lastRow_)
            data_.lastRow_ = row;
    }

    void addInteger(int row, int slot, std::int64_t v);
    void addDouble(int row, int slot, double v);
    // A text copied into the text block; throws WorkbookError past the kept-text limit.
    void addText(int row, int slot, std::string_view text);
    // A text already in the text block (a shared string).
    void addSharedText(int row, int slot, std::uint32_t offset, std::uint32_t length);

    // Moves the cells of a segment builder behind the cells held so far. Throws
    // WorkbookError past the kept-text limit.
    void append(SheetBuilder&& segment);
    // Room for count cells in all, so that appending segments does not copy them again.
    void reserveCells(std::size_t count);
    std::size_t cellCount() const { return data_.cells_.size(); }

    // Text bytes held apart from the shared strings.
    std::uint64_t keptTextBytes() const { return data_.text_.size() - sharedBytes_; }

    SheetData finish();

private:
    SheetBuilder() = default;
    [[noreturn]] static void throwTextLimit();
    void add(int row, int slot, std::uint8_t kind, std::uint64_t payload);

    // A segment's texts are marked in the kind until append() moves them to their place.
    static constexpr std::uint8_t segmentText = 0x80;

    SheetData data_;
    std::vector<std::int16_t> slots_; // column -> slot, -1 when not kept
    std::uint64_t sharedBytes_ = 0;
    bool segment_ = false;
    bool ordered_ = true; // cells came in (row, slot) order so far
};

} // namespace workbook
