// Cells written through the workbook layer's public writers read back as written: texts
// exactly, integers exactly within 2^53, doubles to the digits the writer keeps, NaN and
// infinities and empty texts as blank cells. A cell that the writer refuses (text that is no
// valid UTF-8, or longer than a cell holds) fails the save with a WorkbookError, nothing else.
//
// The input is a list of cells: [row byte][column byte][kind byte][payload], a text's payload
// a length byte and its bytes, a number's 8 bytes. The first byte picks the writer: the
// in-memory Workbook (cells in any order, a later one replacing an earlier) or the
// StreamWriter (cells in the order they come; one out of order must be refused).
#include "fuzzInput.h"
#include "textCheck.h"
#include "workbook.h"

#include <cmath>
#include <cstring>
#include <map>

namespace {

using workbook::CellValue;

// The writer writes the shortest text that reads back as the same double.
constexpr bool exactDoubles = true;

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string text(std::size_t n) {
        n = std::min(n, size_ - std::min(at_, size_));
        std::string s(reinterpret_cast<const char*>(data_) + at_, n);
        at_ += n;
        return s;
    }
    std::uint64_t word() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = v << 8 | byte();
        return v;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

CellValue cellFrom(Bytes& in) {
    switch (in.byte() % 4) {
    case 0:
        return CellValue();
    case 1: {
        const std::size_t length = in.byte();
        // A long text now and then, to reach the cell's size limit.
        return CellValue::text(length == 255 ? std::string(32768, 'x') : in.text(length));
    }
    case 2:
        return CellValue::integer(std::int64_t(in.word()));
    default: {
        const std::uint64_t bits = in.word();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return CellValue::real(d);
    }
    }
}

// What reading the written cell gives back, or false when the read cell is not that.
bool readsAs(const CellValue& written, const CellValue& read) {
    switch (written.kind()) {
    case CellValue::Kind::Empty:
        return read.isEmpty();
    case CellValue::Kind::Text:
        return written.asText().empty() ? read.isEmpty() : read == written;
    case CellValue::Kind::Integer: {
        const std::int64_t v = written.asInteger();
        if (v >= -(std::int64_t(1) << 53) && v <= (std::int64_t(1) << 53))
            return read == written;
        const double d = double(v);
        return read.isNumber() && std::fabs(read.asNumber() - d) <= 1e-15 * std::fabs(d);
    }
    case CellValue::Kind::Double: {
        const double d = written.asNumber();
        if (!std::isfinite(d))
            return read.isEmpty();
        if (!read.isNumber())
            return false;
        if (read.kind() == CellValue::Kind::Integer && double(read.asInteger()) != read.asNumber())
            return false;
        if (exactDoubles)
            return read.asNumber() == d && std::signbit(read.asNumber()) == std::signbit(d);
        return std::fabs(read.asNumber() - d) <= 1e-15 * std::fabs(d);
    }
    }
    return false;
}

// A text the writer must refuse: no valid cell text, or more than a cell's 32767 characters
// (counted in bytes here, which only ASCII reaches at that length).
bool refusable(const CellValue& c) {
    if (c.kind() != CellValue::Kind::Text)
        return false;
    return !workbook::detail::isCellText(c.asText()) || c.asText().size() > 32767;
}

std::string where(int row, int column) {
    return workbook::columnName(column) + std::to_string(row);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const bool streaming = in.byte() % 2 == 1;
    std::map<std::pair<int, int>, CellValue> cells; // what the file should hold
    const std::string path = fuzz::scratchFolder() + "/roundtrip.xlsx";
    bool refused = false;
    try {
        if (streaming) {
            workbook::StreamWriter writer(path);
            int row = 1;
            int lastRow = 0, lastColumn = 0;
            while (!in.empty()) {
                row += in.byte() % 3;
                const int column = 1 + in.byte() % 64;
                const CellValue value = cellFrom(in);
                const bool inOrder = row > lastRow || (row == lastRow && column > lastColumn);
                try {
                    writer.write(row, column, value);
                } catch (const workbook::WorkbookError&) {
                    // Out of order, or text the writer refuses: the writer stays usable, and
                    // a refused cell leaves nothing behind, so its place is still free.
                    fuzz::check(!inOrder || refusable(value),
                                "the writer refused " + where(row, column));
                    continue;
                }
                fuzz::check(inOrder, "the writer took " + where(row, column) + " out of order");
                fuzz::check(!refusable(value), "the writer took the text at " + where(row, column));
                lastRow = row;
                lastColumn = column;
                cells[{row, column}] = value;
            }
            writer.finish();
        } else {
            workbook::Workbook book;
            while (!in.empty()) {
                const int row = 1 + in.byte() % 200;
                const int column = 1 + in.byte() % 64;
                const CellValue value = cellFrom(in);
                book.set(row, column, value);
                if (value.isEmpty())
                    cells.erase({row, column});
                else
                    cells[{row, column}] = value;
            }
            book.save(path);
        }
    } catch (const workbook::WorkbookError&) {
        refused = true;
    }
    if (refused) {
        // Only the in-memory workbook meets a refused text at the save.
        bool anyRefusable = false;
        for (const auto& [at, value] : cells)
            anyRefusable = anyRefusable || refusable(value);
        fuzz::check(!streaming && anyRefusable, "a save failed without a cell to refuse");
        return 0;
    }

    const workbook::SheetData sheet = workbook::readSheet(path, "Sheet");
    int lastRow = 0;
    for (const auto& [at, value] : cells) {
        fuzz::check(!refusable(value), "the save took the text at " + where(at.first, at.second));
        const CellValue read = sheet.cell(at.first, at.second);
        fuzz::check(readsAs(value, read), "cell " + where(at.first, at.second) +
                                              " does not read back as written");
        if (!read.isEmpty())
            lastRow = std::max(lastRow, at.first);
    }
    fuzz::check(sheet.lastRow() == lastRow, "the sheet's last row is " +
                                                std::to_string(sheet.lastRow()) + ", not " +
                                                std::to_string(lastRow));
    for (int r = 1; r <= lastRow; ++r)
        for (int c = 1; c <= 64; ++c)
            if (!cells.count({r, c}))
                fuzz::check(sheet.cell(r, c).isEmpty(), "cell " + where(r, c) + " was never written");
    return 0;
}
