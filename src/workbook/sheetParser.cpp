#include "sheetParser.h"

#include "cellReference.h"
#include "sharedStrings.h"
#include "textCheck.h"
#include "xlsxLimits.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace workbook::detail {

namespace {

std::string_view trimmed(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isIntegerLiteral(std::string_view s) {
    std::size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

} // namespace

bool parseNumber(std::string_view text, CellValue* value) {
    std::string_view s = trimmed(text);
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    const char* end = s.data() + s.size();
    if (isIntegerLiteral(s)) {
        std::int64_t i = 0;
        const auto r = std::from_chars(s.data(), end, i);
        // "-0" is the writer's spelling of negative zero, which an integer cannot hold.
        const bool negativeZero = i == 0 && s[0] == '-';
        if (r.ec == std::errc() && r.ptr == end && !negativeZero) {
            *value = CellValue::integer(i);
            return true;
        }
    }
    double d = 0.0;
    const auto r = std::from_chars(s.data(), end, d, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range && r.ptr == end) {
        // Writers that print 15 or 16 significant digits round DBL_MAX up past the largest
        // double (1.79769313486232E+308); such a text still means the largest double.
        long double wide = 0.0L;
        const auto w = std::from_chars(s.data(), end, wide, std::chars_format::general);
        if (w.ec != std::errc() || std::fabs(wide) > 1.79769313486232e308L)
            return false;
        d = wide < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    } else if (r.ec != std::errc() || r.ptr != end || !std::isfinite(d)) {
        return false;
    }
    *value = CellValue::real(d);
    return true;
}

void SheetParser::startElement(const char* name, const char** attributes) {
    ++depth_;
    if (!inSheetData_) {
        inSheetData_ = depth_ == 2 && std::strcmp(name, "sheetData") == 0;
        return;
    }
    switch (depth_) {
    case 3:
        if (std::strcmp(name, "row") == 0)
            startRow(attributes);
        break;
    case 4:
        if (inRow_ && std::strcmp(name, "c") == 0)
            startCell(attributes);
        break;
    case 5:
        if (!inCell_)
            break;
        if (name[0] == 'v' && name[1] == '\0') {
            hasValue_ = true;
            collecting_ = cellSlot_ >= 0;
        } else if (std::strcmp(name, "is") == 0) {
            hasValue_ = true;
            inInline_ = true;
        }
        break;
    case 6:
        if (!inInline_)
            break;
        inRun_ = name[0] == 'r' && name[1] == '\0';
        collecting_ = cellSlot_ >= 0 && name[0] == 't' && name[1] == '\0';
        break;
    case 7:
        if (inRun_)
            collecting_ = cellSlot_ >= 0 && name[0] == 't' && name[1] == '\0';
        break;
    default:
        break;
    }
}

void SheetParser::endElement(const char*) {
    const int depth = depth_--;
    if (!inSheetData_)
        return;
    switch (depth) {
    case 2:
        inSheetData_ = false;
        break;
    case 3:
        inRow_ = false;
        break;
    case 4:
        if (inCell_)
            endCell();
        break;
    case 5:
        collecting_ = false;
        inInline_ = false;
        break;
    case 6:
        collecting_ = false;
        inRun_ = false;
        break;
    case 7:
        collecting_ = false;
        break;
    default:
        break;
    }
}

void SheetParser::characters(const char* text, int length) {
    if (!collecting_)
        return;
    if (text_.size() + std::size_t(length) > limits::maxTextBytes)
        failCell("holds more than " + std::to_string(limits::maxTextBytes) + " bytes of text");
    text_.append(text, std::size_t(length));
}

void SheetParser::startRow(const char** attributes) {
    inRow_ = true;
    column_ = 0;
    const char* r = attribute(attributes, "r");
    if (!r) {
        if (options_.requireRowNumbers)
            throw WorkbookError("a row without a row number");
        ++row_;
    } else {
        int row = 0;
        const auto end = r + std::strlen(r);
        const auto parsed = std::from_chars(r, end, row);
        if (parsed.ec != std::errc() || parsed.ptr != end || row < 1)
            throw WorkbookError("the sheet has a row numbered '" + std::string(r) + "'");
        row_ = row;
    }
    if (row_ > limits::maxRows)
        throw WorkbookError("the sheet has a row beyond row " + std::to_string(limits::maxRows));
}

void SheetParser::startCell(const char** attributes) {
    const char* r = nullptr;
    const char* t = nullptr;
    for (const char** a = attributes; *a; a += 2) {
        const char* n = a[0];
        if (n[0] == 'r' && n[1] == '\0')
            r = a[1];
        else if (n[0] == 't' && n[1] == '\0')
            t = a[1];
    }
    int row = row_;
    int column = column_ + 1;
    if (r) {
        if (!parseCellReference(r, std::strlen(r), &row, &column))
            throw WorkbookError("the sheet has a cell at '" + std::string(r) +
                                "', which is not a cell address within the sheet's bounds");
    } else if (column > limits::maxColumns) {
        throw WorkbookError("row " + std::to_string(row) + " has cells beyond column " +
                            std::to_string(limits::maxColumns));
    }
    constexpr std::uint64_t batch = 4096;
    const bool tooMany =
        ++cellCount_ > limits::maxCells ||
        (options_.sharedCellCount && cellCount_ % batch == 0 &&
         options_.sharedCellCount->fetch_add(batch, std::memory_order_relaxed) + batch >
             limits::maxCells);
    if (tooMany)
        throw WorkbookError("the sheet has more than " + std::to_string(limits::maxCells) +
                            " cells");
    column_ = column;
    cellRow_ = row;
    cellSlot_ = out_->slotOf(column);
    inCell_ = true;
    hasValue_ = false;
    text_.clear();
    out_->noteRow(row);

    type_ = Type::Number;
    if (t && std::strcmp(t, "n") != 0) {
        if (std::strcmp(t, "s") == 0)
            type_ = Type::Shared;
        else if (std::strcmp(t, "inlineStr") == 0)
            type_ = Type::Inline;
        else if (std::strcmp(t, "str") == 0)
            type_ = Type::Formula;
        else if (std::strcmp(t, "b") == 0)
            type_ = Type::Boolean;
        else if (std::strcmp(t, "e") == 0)
            type_ = Type::Error;
        else if (std::strcmp(t, "d") == 0)
            type_ = Type::Date;
        else
            failCell("has the unknown type '" + std::string(t) + "'");
    }
}

void SheetParser::failCell(const std::string& why) const {
    throw WorkbookError("cell " + columnName(column_) + std::to_string(cellRow_) + " " + why);
}

void SheetParser::endCell() {
    inCell_ = false;
    collecting_ = false;
    inInline_ = false;
    inRun_ = false;
    if (cellSlot_ < 0 || !hasValue_)
        return;
    switch (type_) {
    case Type::Number: {
        if (trimmed(text_).empty())
            return;
        CellValue v;
        if (!parseNumber(text_, &v))
            failCell("holds '" + text_ + "', which is not a number");
        if (v.kind() == CellValue::Kind::Integer)
            out_->addInteger(cellRow_, cellSlot_, v.asInteger());
        else
            out_->addDouble(cellRow_, cellSlot_, v.asNumber());
        return;
    }
    case Type::Shared: {
        const std::string_view s = trimmed(text_);
        std::uint64_t index = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), index);
        if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() ||
            index >= shared_.size())
            failCell("refers to shared string '" + text_ + "', which does not exist");
        const std::uint32_t begin = shared_.offsets[index];
        out_->addSharedText(cellRow_, cellSlot_, begin, shared_.offsets[index + 1] - begin);
        return;
    }
    case Type::Boolean: {
        const std::string_view s = trimmed(text_);
        if (s != "0" && s != "1")
            failCell("holds '" + text_ + "', which is not a boolean");
        out_->addInteger(cellRow_, cellSlot_, s == "1" ? 1 : 0);
        return;
    }
    case Type::Inline:
    case Type::Formula:
    case Type::Error:
    case Type::Date:
        // Error values (#N/A, #DIV/0!) and ISO dates are kept as the text the file holds.
        decodeEscapes(text_);
        out_->addText(cellRow_, cellSlot_, text_);
        return;
    }
}

} // namespace workbook::detail
