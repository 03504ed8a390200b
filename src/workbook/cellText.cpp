#include "cellText.h"

#include "textCheck.h"

#include <algorithm>
#include <charconv>

namespace workbook::detail {

char* putShortestDouble(char* at, double v) {
    char* end = std::to_chars(at, at + 30, v).ptr;
    if (std::find_if(at, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
        *end++ = '.';
        *end++ = '0';
    }
    return end;
}

void appendShortestDouble(std::string& out, double v) {
    char tmp[32];
    out.append(tmp, putShortestDouble(tmp, v));
}

void appendCellText(std::string& out, std::string_view text) {
    const std::string spelled = escapeLookalikes(text);
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : spelled) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            if (c < 0x20 && c != '\t' && c != '\n') {
                out += "_x00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
                out += '_';
            } else {
                out += ch;
            }
        }
    }
}

std::size_t characterCount(std::string_view text) {
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool needsPreserve(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return !text.empty() && (space(text.front()) || space(text.back()));
}

} // namespace workbook::detail
