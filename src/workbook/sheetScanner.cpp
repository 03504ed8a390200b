#include "sheetScanner.h"

#include "xmlParser.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace workbook::detail {

namespace {

const char* const noAttributes[] = {nullptr};

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}
bool isNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The length of the UTF-8 sequence at p that expat takes as one XML character, 0 when expat
// refuses it (malformed, overlong, a surrogate, beyond U+10FFFF, U+FFFE or U+FFFF).
std::size_t utf8Length(const unsigned char* p, const unsigned char* end) {
    const auto trail = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    const unsigned char c = p[0];
    const std::size_t left = std::size_t(end - p);
    if (c >= 0xC2 && c <= 0xDF)
        return left >= 2 && trail(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !trail(p[1]) || !trail(p[2]))
            return 0;
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F) ||
            (c == 0xEF && p[1] == 0xBF && p[2] > 0xBD))
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !trail(p[1]) || !trail(p[2]) || !trail(p[3]))
            return 0;
        if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

// A code point as UTF-8 into out; false for what XML 1.0 cannot hold.
bool appendCodePoint(std::uint32_t cp, char* out, int* length) {
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!allowed)
        return false;
    if (cp < 0x80) {
        out[0] = char(cp);
        *length = 1;
    } else if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        *length = 2;
    } else if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        *length = 3;
    } else {
        out[0] = char(0xF0 | (cp >> 18));
        out[1] = char(0x80 | ((cp >> 12) & 0x3F));
        out[2] = char(0x80 | ((cp >> 6) & 0x3F));
        out[3] = char(0x80 | (cp & 0x3F));
        *length = 4;
    }
    return true;
}

// The elements of the subset, by where they may stand.
enum class Name { Row, Cell, Value, Formula, Inline, Text, Other };

Name nameOf(const char* p, std::size_t n) {
    switch (n) {
    case 1:
        return p[0] == 'c'   ? Name::Cell
               : p[0] == 'v' ? Name::Value
               : p[0] == 'f' ? Name::Formula
               : p[0] == 't' ? Name::Text
                             : Name::Other;
    case 2:
        return p[0] == 'i' && p[1] == 's' ? Name::Inline : Name::Other;
    case 3:
        return std::memcmp(p, "row", 3) == 0 ? Name::Row : Name::Other;
    default:
        return Name::Other;
    }
}

const char* nameText(Name n) {
    switch (n) {
    case Name::Row:
        return "row";
    case Name::Cell:
        return "c";
    case Name::Value:
        return "v";
    case Name::Formula:
        return "f";
    case Name::Inline:
        return "is";
    case Name::Text:
        return "t";
    case Name::Other:
        break;
    }
    return "";
}

class Scanner {
public:
    Scanner(const char* data, std::size_t size, XmlHandler& handler)
        : p_(reinterpret_cast<const unsigned char*>(data)), end_(p_ + size), handler_(handler) {}

    bool run() {
        handler_.startElement("worksheet", const_cast<const char**>(noAttributes));
        handler_.startElement("sheetData", const_cast<const char**>(noAttributes));
        for (;;) {
            skipSpace();
            if (p_ == end_)
                break;
            bool empty = false;
            if (startTag(&empty) != Name::Row)
                return false;
            if (!empty && !rowContent())
                return false;
        }
        handler_.endElement("sheetData");
        handler_.endElement("worksheet");
        return true;
    }

private:
    void skipSpace() {
        while (p_ != end_ && isSpace(*p_))
            ++p_;
    }

    // At '<' of a start tag: reads it whole and gives its event. Other on anything outside
    // the subset (an end tag included, which the callers look for first).
    Name startTag(bool* empty) {
        if (p_ == end_ || *p_ != '<')
            return Name::Other;
        const unsigned char* name = ++p_;
        if (p_ == end_ || !isNameStart(*p_))
            return Name::Other;
        while (p_ != end_ && isNameChar(*p_))
            ++p_;
        const Name n = nameOf(reinterpret_cast<const char*>(name), std::size_t(p_ - name));
        if (n == Name::Other || !attributes(empty))
            return Name::Other;
        handler_.startElement(nameText(n), pointers_.data());
        if (*empty)
            handler_.endElement(nameText(n));
        return n;
    }

    // The attributes up to and including '>' or "/>", into pointers_ (name, value, ...,
    // nullptr), as expat lists them.
    bool attributes(bool* empty) {
        text_.clear();
        offsets_.clear();
        for (;;) {
            const unsigned char* before = p_;
            skipSpace();
            if (p_ == end_)
                return false;
            if (*p_ == '>') {
                ++p_;
                *empty = false;
                break;
            }
            if (*p_ == '/') {
                if (end_ - p_ < 2 || p_[1] != '>')
                    return false;
                p_ += 2;
                *empty = true;
                break;
            }
            if (p_ == before || !isNameStart(*p_))
                return false; // attributes are set apart by white space
            const unsigned char* name = p_;
            while (p_ != end_ && isNameChar(*p_))
                ++p_;
            const std::size_t nameSize = std::size_t(p_ - name);
            skipSpace();
            if (p_ == end_ || *p_ != '=')
                return false;
            ++p_;
            skipSpace();
            if (p_ == end_ || (*p_ != '"' && *p_ != '\''))
                return false;
            const unsigned char quote = *p_++;
            const unsigned char* value = p_;
            // A value that expat would normalise or decode goes to expat.
            while (p_ != end_ && *p_ != quote) {
                const unsigned char c = *p_;
                if (c < 0x20 || c >= 0x80 || c == '<' || c == '&')
                    return false;
                ++p_;
            }
            if (p_ == end_)
                return false;
            const std::size_t valueSize = std::size_t(p_ - value);
            ++p_;
            for (std::size_t k = 0; k < offsets_.size(); k += 2) {
                const std::size_t other = offsets_[k];
                if (std::strlen(text_.data() + other) == nameSize &&
                    std::memcmp(text_.data() + other, name, nameSize) == 0)
                    return false; // a repeated attribute, which expat refuses
            }
            offsets_.push_back(text_.size());
            text_.append(reinterpret_cast<const char*>(name), nameSize);
            text_.push_back('\0');
            offsets_.push_back(text_.size());
            text_.append(reinterpret_cast<const char*>(value), valueSize);
            text_.push_back('\0');
        }
        pointers_.clear();
        for (std::size_t o : offsets_)
            pointers_.push_back(text_.data() + o);
        pointers_.push_back(nullptr);
        return true;
    }

    // The end tag of `open`, and its event.
    bool endTag(Name open) {
        if (!atEndTag())
            return false;
        const char* name = nameText(open);
        const std::size_t n = std::strlen(name);
        p_ += 2;
        if (std::size_t(end_ - p_) < n || std::memcmp(p_, name, n) != 0)
            return false;
        p_ += n;
        if (p_ != end_ && isNameChar(*p_))
            return false;
        skipSpace();
        if (p_ == end_ || *p_ != '>')
            return false;
        ++p_;
        handler_.endElement(name);
        return true;
    }

    bool atEndTag() const { return end_ - p_ >= 2 && p_[0] == '<' && p_[1] == '/'; }

    bool rowContent() {
        for (;;) {
            skipSpace();
            if (atEndTag())
                return endTag(Name::Row);
            bool empty = false;
            if (startTag(&empty) != Name::Cell)
                return false;
            if (!empty && !cellContent())
                return false;
        }
    }

    bool cellContent() {
        for (;;) {
            skipSpace();
            if (atEndTag())
                return endTag(Name::Cell);
            bool empty = false;
            const Name n = startTag(&empty);
            if (n == Name::Value || n == Name::Formula) {
                if (!empty && !(characters(n == Name::Value) && endTag(n)))
                    return false;
            } else if (n == Name::Inline) {
                if (!empty && !inlineContent())
                    return false;
            } else {
                return false;
            }
        }
    }

    bool inlineContent() {
        for (;;) {
            skipSpace();
            if (atEndTag())
                return endTag(Name::Inline);
            bool empty = false;
            if (startTag(&empty) != Name::Text)
                return false;
            if (!empty && !(characters(true) && endTag(Name::Text)))
                return false;
        }
    }

    // Character data up to the next '<', decoded as expat decodes it (entities, character
    // references, line ends), given to the handler when `report`. False on what expat
    // refuses or the subset leaves out.
    bool characters(bool report) {
        const unsigned char* run = p_;
        const auto flush = [&](const unsigned char* upTo) {
            if (report && upTo > run)
                handler_.characters(reinterpret_cast<const char*>(run), int(upTo - run));
        };
        const auto give = [&](const char* text, int size) {
            if (report)
                handler_.characters(text, size);
        };
        // A run is flushed before it could outgrow the int of the handler's length.
        constexpr std::ptrdiff_t maxRun = 1 << 30;
        while (p_ != end_) {
            const unsigned char c = *p_;
            if (c >= 0x20 && c < 0x80 && c != '<' && c != '&' && c != ']') {
                ++p_;
                if (p_ - run >= maxRun) {
                    flush(p_);
                    run = p_;
                }
                continue;
            }
            if (c == '<') {
                flush(p_);
                return true;
            }
            if (c == ']') {
                if (end_ - p_ >= 3 && p_[1] == ']' && p_[2] == '>')
                    return false; // "]]>" outside CDATA is not well-formed
                ++p_;
                continue;
            }
            if (c == '\t' || c == '\n') {
                ++p_;
                continue;
            }
            if (c >= 0x80) {
                const std::size_t n = utf8Length(p_, end_);
                if (n == 0)
                    return false;
                p_ += n;
                continue;
            }
            flush(p_);
            if (c == '\r') {
                // A line end of CR LF or CR alone reaches the handler as LF.
                give("\n", 1);
                ++p_;
                if (p_ != end_ && *p_ == '\n')
                    ++p_;
            } else if (c == '&') {
                char decoded[4];
                int size = 0;
                if (!reference(decoded, &size))
                    return false;
                give(decoded, size);
            } else {
                return false; // a control character
            }
            run = p_;
        }
        return false; // the segment ends inside an element
    }

    // At '&': a predefined entity or a character reference, decoded.
    bool reference(char* out, int* size) {
        static const struct {
            const char* name;
            char c;
        } entities[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
        ++p_;
        const std::size_t left = std::size_t(end_ - p_);
        for (const auto& e : entities) {
            const std::size_t n = std::strlen(e.name);
            if (left >= n && std::memcmp(p_, e.name, n) == 0) {
                p_ += n;
                out[0] = e.c;
                *size = 1;
                return true;
            }
        }
        if (p_ == end_ || *p_ != '#')
            return false;
        ++p_;
        const bool hex = p_ != end_ && *p_ == 'x';
        if (hex)
            ++p_;
        std::uint32_t cp = 0;
        const unsigned char* digits = p_;
        for (; p_ != end_ && *p_ != ';'; ++p_) {
            const unsigned char c = *p_;
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0)
                return false;
            cp = cp * (hex ? 16 : 10) + std::uint32_t(d);
            if (cp > 0x10FFFF)
                return false;
        }
        if (p_ == end_ || p_ == digits)
            return false;
        ++p_;
        return appendCodePoint(cp, out, size);
    }

    const unsigned char* p_;
    const unsigned char* const end_;
    XmlHandler& handler_;
    std::string text_;                 // the attributes of the open tag, NUL-terminated
    std::vector<std::size_t> offsets_; // where each name and value starts in text_
    std::vector<const char*> pointers_;
};

} // namespace

bool scanRowSegment(const char* data, std::size_t size, XmlHandler& handler) {
    return Scanner(data, size, handler).run();
}

} // namespace workbook::detail
