#pragma once
// One cell of a workbook as the program sees it: empty, text, integer or double.
#include <cstdint>
#include <string>
#include <variant>

namespace workbook {

class CellValue {
public:
    enum class Kind { Empty, Text, Integer, Double };

    CellValue() = default;
    static CellValue text(std::string s) {
        CellValue c;
        c.value_ = std::move(s);
        return c;
    }
    static CellValue integer(std::int64_t v) {
        CellValue c;
        c.value_ = v;
        return c;
    }
    static CellValue real(double v) {
        CellValue c;
        c.value_ = v;
        return c;
    }

    Kind kind() const { return Kind(value_.index()); }
    bool isEmpty() const { return kind() == Kind::Empty; }
    bool isNumber() const { return kind() == Kind::Integer || kind() == Kind::Double; }
    const std::string& asText() const { return std::get<std::string>(value_); }
    std::int64_t asInteger() const { return std::get<std::int64_t>(value_); }
    // The numeric value of an integer or double cell; 0 for any other kind.
    double asNumber() const {
        if (kind() == Kind::Integer)
            return double(std::get<std::int64_t>(value_));
        if (kind() == Kind::Double)
            return std::get<double>(value_);
        return 0.0;
    }

    bool operator==(const CellValue& o) const { return value_ == o.value_; }
    bool operator!=(const CellValue& o) const { return !(*this == o); }

private:
    std::variant<std::monostate, std::string, std::int64_t, double> value_;
};

} // namespace workbook
