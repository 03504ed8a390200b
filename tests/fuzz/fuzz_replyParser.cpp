// The instrument reply parser accepts exactly the decimal numbers (fixed or exponent form,
// either case of the exponent letter, an optional sign, surrounding white space) whose value
// is a finite double, gives the value that the C library reads, and the value survives the
// program's own number text. Anything else is an SmReplyError and nothing else.
#include "fuzzInput.h"
#include "numberText.h"
#include "smCommands.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace sourcemeter;

namespace {

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}

// The grammar on its own: [+|-] (digits [. digits*] | . digits) [(e|E) [+|-] digits].
bool isDecimal(const std::string& s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t mantissaDigits = 0;
    while (i < s.size() && digit(s[i]))
        ++i, ++mantissaDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && digit(s[i]))
            ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < s.size() && digit(s[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    return i == s.size();
}

std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && space(s[b]))
        ++b;
    while (e > b && space(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool sameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    bool accepted = false;
    double value = 0.0;
    try {
        value = parseReply(reply);
        accepted = true;
    } catch (const SmReplyError&) {
    }

    const std::string text = trimmed(reply);
    // strtod stops at a NUL; the reply has none where the grammar holds.
    const bool grammar = isDecimal(text) && text.find('\0') == std::string::npos;
    if (!grammar) {
        fuzz::check(!accepted, "a reply that is no decimal number was accepted: \"" + reply + "\"");
        return 0;
    }
    errno = 0;
    const double expected = std::strtod(text.c_str(), nullptr); // the "C" locale: never set
    const bool outOfRange = errno == ERANGE;
    if (outOfRange && std::isinf(expected)) {
        fuzz::check(!accepted, "an overflowing number was accepted: \"" + reply + "\"");
        return 0;
    }
    if (!outOfRange)
        fuzz::check(accepted, "a decimal number was refused: \"" + reply + "\"");
    if (!accepted)
        return 0; // an underflow may be refused
    fuzz::check(std::isfinite(value), "a parsed reply is not finite");
    fuzz::check(sameDouble(value, expected), "a reply parsed to another value: \"" + reply + "\"");

    // The shortest text of the value reads back as the same double.
    double again = 0.0;
    fuzz::check(common::parseDecimal(common::textForm(value), &again) && sameDouble(again, value),
                "the number text of " + common::textForm(value) + " does not read back");
    const double milli = toMilliRounded(value);
    fuzz::check(std::isfinite(milli) || std::isinf(value * 1000.0),
                "a reading scaled to milli is not finite");
    return 0;
}
