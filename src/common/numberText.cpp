#include "numberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace common {

std::string textForm(std::int64_t value) {
    return std::to_string(value);
}

std::string textForm(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";

    // Shortest round-trip digits in scientific form, e.g. "-9.55e+01"; then lay them out.
    std::array<char, 64> buf{};
    auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    std::string sci(buf.data(), res.ptr);

    std::string sign;
    std::size_t pos = 0;
    if (sci[0] == '-') {
        sign = "-";
        pos = 1;
    }
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (std::size_t i = pos; i < ePos; ++i)
        if (sci[i] != '.')
            digits += sci[i];
    const int exponent = std::atoi(sci.c_str() + ePos + 1);

    if (exponent >= -4 && exponent <= 15) {
        std::string out;
        if (exponent < 0) {
            out = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
        } else {
            const std::size_t intLen = std::size_t(exponent) + 1;
            if (digits.size() <= intLen)
                out = digits + std::string(intLen - digits.size(), '0') + ".0";
            else
                out = digits.substr(0, intLen) + "." + digits.substr(intLen);
        }
        return sign + out;
    }

    std::string mantissa = digits.substr(0, 1);
    if (digits.size() > 1)
        mantissa += "." + digits.substr(1);
    std::string exp = std::to_string(std::abs(exponent));
    if (exp.size() < 2)
        exp = "0" + exp;
    return sign + mantissa + (exponent < 0 ? "e-" : "e+") + exp;
}

std::string shortestText(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string exactText(double value) {
    char text[400];
    const double size = std::fabs(value);
    const bool positional = size == 0 || (size >= 1e-5 && size < 1e16);
    const auto end = positional ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                                : std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

namespace {

// Correctly rounded fixed-point text of the exact binary value (ties to even), locale-free.
std::string fixedText(double value, int decimals) {
    std::array<char, 400> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed,
                             decimals);
    return std::string(buf.data(), res.ptr);
}

} // namespace

double shiftDecimal(double value, int places) {
    if (!std::isfinite(value) || value == 0)
        return value;
    // The shortest round-trip digits in exponent form; the shift is then the exponent's.
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    std::string text(buf.data(), res.ptr);
    const std::size_t e = text.find('e');
    const int exponent = std::atoi(text.c_str() + e + 1) + places;
    text = text.substr(0, e) + "e" + std::to_string(exponent);
    double shifted = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), shifted, std::chars_format::scientific).ec !=
        std::errc())
        return value * std::pow(10.0, places); // beyond a double's range either way
    return shifted;
}

double roundToDecimals(double value, int decimals) {
    if (!std::isfinite(value))
        return value;
    const std::string text = fixedText(value, decimals);
    double out = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars keeps the sign of "-0.0", so a small negative value rounds to -0.0.
    return out;
}

std::int64_t roundToWhole(double value) {
    const std::string text = fixedText(value, 0);
    std::int64_t out = 0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

std::string fixedTrimmed(double value, int decimals) {
    std::string text = fixedText(value, decimals);
    if (text.find('.') == std::string::npos)
        return text + ".0";
    while (text.back() == '0' && text[text.size() - 2] != '.')
        text.pop_back();
    return text;
}

bool parseDecimal(const std::string& text, double* value) {
    std::size_t begin = 0, end = text.size();
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (begin < end && space(text[begin]))
        ++begin;
    while (end > begin && space(text[end - 1]))
        --end;
    if (begin == end)
        return false;
    // from_chars accepts "inf"/"nan" and hexadecimal only on request; reject every letter but e/E.
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    }
    std::size_t start = begin;
    if (text[start] == '+') { // from_chars refuses a leading plus, an instrument may print one
        ++start;
        if (start == end || text[start] == '-' || text[start] == '+')
            return false;
    }
    double v = 0.0;
    auto res =
        std::from_chars(text.data() + start, text.data() + end, v, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != text.data() + end)
        return false;
    *value = v;
    return true;
}

} // namespace common
