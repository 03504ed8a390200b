#include "sheetBuilder.h"

#include "xlsxLimits.h"

#include <algorithm>
#include <cstring>

namespace workbook {

SheetBuilder::SheetBuilder(std::vector<int> columns, std::string sharedText)
    : slots_(limits::maxColumns + 1, -1), sharedBytes_(sharedText.size()) {
    data_.columns_ = std::move(columns);
    data_.text_ = std::move(sharedText);
    for (std::size_t i = 0; i < data_.columns_.size(); ++i)
        slots_[std::size_t(data_.columns_[i])] = std::int16_t(i);
}

SheetBuilder SheetBuilder::segmentOf(const SheetBuilder& whole) {
    SheetBuilder b;
    b.data_.columns_ = whole.data_.columns_;
    b.slots_ = whole.slots_;
    b.segment_ = true;
    return b;
}

void SheetBuilder::reserveCells(std::size_t count) {
    data_.cells_.reserve(count);
}

void SheetBuilder::append(SheetBuilder&& segment) {
    auto& cells = data_.cells_;
    auto& more = segment.data_.cells_;
    if (keptTextBytes() + segment.keptTextBytes() > limits::maxKeptTextBytes)
        throwTextLimit();
    const std::uint64_t base = data_.text_.size();
    data_.text_ += segment.data_.text_;
    if (!more.empty() && !cells.empty()) {
        const auto& last = cells.back();
        const auto& first = more.front();
        if (first.row < last.row || (first.row == last.row && first.slot <= last.slot))
            ordered_ = false;
    }
    ordered_ = ordered_ && segment.ordered_;
    for (SheetData::StoredCell c : more) {
        if (c.kind & segmentText) {
            c.kind = std::uint8_t(c.kind & ~segmentText);
            c.payload += base << 32;
        }
        cells.push_back(c);
    }
    noteRow(segment.data_.lastRow_);
    segment.data_ = SheetData();
}

void SheetBuilder::add(int row, int slot, std::uint8_t kind, std::uint64_t payload) {
    if (!data_.cells_.empty()) {
        const SheetData::StoredCell& last = data_.cells_.back();
        if (std::uint32_t(row) < last.row || (std::uint32_t(row) == last.row && slot <= last.slot))
            ordered_ = false;
    }
    data_.cells_.push_back({std::uint32_t(row), std::uint16_t(slot), kind, payload});
}

void SheetBuilder::addInteger(int row, int slot, std::int64_t v) {
    add(row, slot, std::uint8_t(CellValue::Kind::Integer), std::uint64_t(v));
}

void SheetBuilder::addDouble(int row, int slot, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    add(row, slot, std::uint8_t(CellValue::Kind::Double), bits);
}

void SheetBuilder::throwTextLimit() {
    throw WorkbookError("the kept cells hold more than " +
                        std::to_string(limits::maxKeptTextBytes / limits::mebibyte) +
                        " MiB of text");
}

void SheetBuilder::addText(int row, int slot, std::string_view text) {
    if (keptTextBytes() + text.size() > limits::maxKeptTextBytes)
        throwTextLimit();
    const std::uint64_t offset = data_.text_.size();
    data_.text_.append(text);
    const auto kind =
        std::uint8_t(std::uint8_t(CellValue::Kind::Text) | (segment_ ? segmentText : 0));
    const auto payload = offset << 32 | text.size();
    add(row, slot, kind, payload);
}

void SheetBuilder::addSharedText(int row, int slot, std::uint32_t offset, std::uint32_t length) {
    add(row, slot, std::uint8_t(CellValue::Kind::Text), std::uint64_t(offset) << 32 | length);
}

SheetData SheetBuilder::finish() {
    auto& cells = data_.cells_;
    if (!ordered_) {
        // Out-of-order rows or cells are legal enough to read; a cell given twice keeps the
        // later value, which the stable sort leaves last among equals.
        std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
            return a.row != b.row ? a.row < b.row : a.slot < b.slot;
        });
        std::size_t kept = 0;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (kept > 0 && cells[kept - 1].row == cells[i].row &&
                cells[kept - 1].slot == cells[i].slot)
                cells[kept - 1] = cells[i];
            else
                cells[kept++] = cells[i];
        }
        cells.resize(kept);
    }
    cells.shrink_to_fit();
    const std::uint32_t lastKeptRow = cells.empty() ? 0 : cells.back().row;
    data_.rowStart_.assign(std::size_t(lastKeptRow) + 1, 0);
    std::size_t i = 0;
    for (std::uint32_t r = 1; r <= lastKeptRow; ++r) {
        while (i < cells.size() && cells[i].row == r)
            ++i;
        data_.rowStart_[r] = std::uint32_t(i);
    }
    return std::move(data_);
}

} // namespace workbook
