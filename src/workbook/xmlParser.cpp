#include "xmlParser.h"

#include "workbookError.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <new>

namespace workbook::detail {

const char* localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

const char* attribute(const char** attributes, const char* name) {
    for (const char** a = attributes; *a; a += 2)
        if (std::strcmp(localName(a[0]), name) == 0)
            return a[1];
    return nullptr;
}

XmlParser::XmlParser(XmlHandler& handler, const std::string& part, const char* encoding)
    : parser_(XML_ParserCreate(encoding)), handler_(handler), part_(part) {
    if (!parser_)
        throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &XmlParser::onStart, &XmlParser::onEnd);
    XML_SetCharacterDataHandler(parser_, &XmlParser::onText);
    XML_SetStartDoctypeDeclHandler(parser_, &XmlParser::onDoctype);
}

XmlParser::~XmlParser() {
    XML_ParserFree(parser_);
}

// Exceptions must not unwind through expat's C frames: the handler's exception is parked and
// the parser stopped, and feed() rethrows it.
void XmlParser::park(std::exception_ptr e) {
    if (!failure_)
        failure_ = e;
    XML_StopParser(parser_, XML_FALSE);
}

void XmlParser::onStart(void* self, const char* name, const char** attributes) {
    auto* p = static_cast<XmlParser*>(self);
    try {
        p->handler_.startElement(localName(name), attributes);
    } catch (...) {
        p->park(std::current_exception());
    }
}

void XmlParser::onEnd(void* self, const char* name) {
    auto* p = static_cast<XmlParser*>(self);
    try {
        p->handler_.endElement(localName(name));
    } catch (...) {
        p->park(std::current_exception());
    }
}

void XmlParser::onText(void* self, const char* text, int length) {
    auto* p = static_cast<XmlParser*>(self);
    try {
        p->handler_.characters(text, length);
    } catch (...) {
        p->park(std::current_exception());
    }
}

// Workbook parts never carry a DTD; refusing one rules out entity expansion tricks.
void XmlParser::onDoctype(void* self, const char*, const char*, const char*, int) {
    auto* p = static_cast<XmlParser*>(self);
    p->park(std::make_exception_ptr(WorkbookError(
        "the part '" + p->part_ + "' has a document type declaration, which no workbook uses")));
}

void XmlParser::fail() {
    if (failure_)
        std::rethrow_exception(failure_);
    throw WorkbookError("the part '" + part_ + "' is not well-formed XML (line " +
                        std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " +
                        XML_ErrorString(XML_GetErrorCode(parser_)) + ")");
}

void XmlParser::feed(const char* data, std::size_t size, bool last) {
    while (size > 0 || last) {
        const int now = int(size > std::size_t(INT_MAX) ? INT_MAX : size);
        const bool end = last && std::size_t(now) == size;
        if (XML_Parse(parser_, data, now, end) != XML_STATUS_OK)
            fail();
        data += now;
        size -= std::size_t(now);
        if (end)
            break;
    }
}

char* XmlParser::buffer(std::size_t size) {
    void* b = XML_GetBuffer(parser_, int(size));
    if (!b)
        throw std::bad_alloc();
    return static_cast<char*>(b);
}

void XmlParser::parse(std::size_t count, bool last) {
    if (XML_ParseBuffer(parser_, int(count), last) != XML_STATUS_OK)
        fail();
}

} // namespace workbook::detail
