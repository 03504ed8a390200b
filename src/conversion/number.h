#pragma once
// A result value that remembers whether it is a whole number. The first result row of the
// extraction holds whole numbers, and the outputs write those without a decimal point.
#include <cstdint>
#include <variant>

namespace conversion {

class Number {
public:
    Number() = default;
    static Number whole(std::int64_t v) {
        Number n;
        n.value_ = v;
        return n;
    }
    static Number real(double v) {
        Number n;
        n.value_ = v;
        return n;
    }

    bool isWhole() const { return std::holds_alternative<std::int64_t>(value_); }
    std::int64_t wholeValue() const { return std::get<std::int64_t>(value_); }
    // The numeric value of either kind.
    double value() const {
        return isWhole() ? double(std::get<std::int64_t>(value_)) : std::get<double>(value_);
    }

    bool operator==(const Number& o) const { return value_ == o.value_; }
    bool operator!=(const Number& o) const { return !(*this == o); }

private:
    std::variant<double, std::int64_t> value_ = 0.0;
};

} // namespace conversion
