#include "workbook.h"

#include <algorithm>
#include <cstring>

namespace workbook {

CellValue SheetData::cell(int row, int column) const {
    if (row < 1 || std::size_t(row) >= rowStart_.size())
        return {};
    const auto col = std::lower_bound(columns_.begin(), columns_.end(), column);
    if (col == columns_.end() || *col != column)
        return {};
    const auto slot = std::uint16_t(col - columns_.begin());
    const auto first = cells_.begin() + rowStart_[std::size_t(row) - 1];
    const auto last = cells_.begin() + rowStart_[std::size_t(row)];
    const auto c = std::lower_bound(
        first, last, slot, [](const StoredCell& s, std::uint16_t v) { return s.slot < v; });
    if (c == last || c->slot != slot)
        return {};
    switch (CellValue::Kind(c->kind)) {
    case CellValue::Kind::Integer:
        return CellValue::integer(std::int64_t(c->payload));
    case CellValue::Kind::Double: {
        double v;
        std::memcpy(&v, &c->payload, sizeof v);
        return CellValue::real(v);
    }
    case CellValue::Kind::Text:
        return CellValue::text(
            text_.substr(std::size_t(c->payload >> 32), std::size_t(c->payload & 0xFFFFFFFFu)));
    case CellValue::Kind::Empty:
        break;
    }
    return {};
}

} // namespace workbook
