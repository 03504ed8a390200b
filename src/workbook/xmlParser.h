#pragma once
// expat wrapped for our handlers: bytes in, handler events out, failures as WorkbookError.
#include <cstddef>
#include <exception>
#include <string>

struct XML_ParserStruct;

namespace workbook::detail {

// Receives the parse events of one XML part. Element names arrive without their prefix
// ("x:row" -> "row"); attribute names as written, see attribute(). A handler may throw: the
// parse stops and the exception reaches the caller of XmlParser::feed.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void startElement(const char* localName, const char** attributes) = 0;
    virtual void endElement(const char* localName) = 0;
    virtual void characters(const char* text, int length) = 0;
};

// The local part of a qualified name: "x:row" -> "row".
const char* localName(const char* name);
// The value of the attribute whose local name is `name`, or nullptr.
const char* attribute(const char** attributes, const char* name);

class XmlParser {
public:
    // part names the document in error messages. encoding: nullptr to follow the document's
    // declaration, or the encoding to assume.
    XmlParser(XmlHandler& handler, const std::string& part, const char* encoding = nullptr);
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    // Parses the next bytes; last marks the end of the document. Throws WorkbookError when the
    // document is not well-formed or carries a DTD, or rethrows the handler's exception.
    void feed(const char* data, std::size_t size, bool last);

    // The same without a copy: fill buffer(size) with up to size bytes, then parse(count).
    char* buffer(std::size_t size);
    void parse(std::size_t count, bool last);

private:
    static void onStart(void* self, const char* name, const char** attributes);
    static void onEnd(void* self, const char* name);
    static void onText(void* self, const char* text, int length);
    static void onDoctype(void* self, const char*, const char*, const char*, int);
    void park(std::exception_ptr e);
    [[noreturn]] void fail();

    XML_ParserStruct* parser_;
    XmlHandler& handler_;
    std::string part_;
    std::exception_ptr failure_;
};

} // namespace workbook::detail
