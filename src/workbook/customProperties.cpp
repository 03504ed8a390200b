#include "customProperties.h"

#include "cellText.h"
#include "textCheck.h"
#include "workbookError.h"
#include "xlsxLimits.h"

#include <algorithm>

namespace workbook::detail {

namespace {

// The format id Office gives every custom property.
const char* const customFmtid = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

// XML 1.0 carries no other control character, not even as a character reference.
bool hasForbiddenControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
}

// Why text cannot be a property's name or value; empty when it can.
std::string refusal(const std::string& text) {
    // Control characters first: NUL is one, and no UTF-8 sequence holds a byte below 0x20.
    if (hasForbiddenControl(text))
        return "holds a control character";
    if (!isCellText(text))
        return "is not valid UTF-8 text";
    if (characterCount(text) > limits::maxPropertyCharacters)
        return "is longer than " + std::to_string(limits::maxPropertyCharacters) + " characters";
    return {};
}

bool sameName(const std::string& a, const std::string& b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Character data, or an attribute value in double quotes. Carriage returns (and in an
// attribute tabs and line feeds) go as character references, which XML's line-end and
// attribute normalisation leave alone.
void appendXml(std::string& out, const std::string& text, bool attribute) {
    for (const char c : text) {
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
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        default:
            out += c;
        }
    }
}

} // namespace

void checkDocumentProperties(const DocumentProperties& properties, const std::string& what) {
    if (properties.size() > limits::maxDocumentProperties)
        throw WorkbookError(what + "more than " + std::to_string(limits::maxDocumentProperties) +
                            " document properties");
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const DocumentProperty& p = properties[i];
        const std::string nameRefusal = refusal(p.name);
        const std::string named = nameRefusal.empty() ? "document property '" + p.name + "'"
                                                      : "document property " + std::to_string(i + 1);
        if (p.name.empty())
            throw WorkbookError(what + "document property " + std::to_string(i + 1) +
                                " has no name");
        if (!nameRefusal.empty())
            throw WorkbookError(what + named + ": its name " + nameRefusal);
        const std::string valueRefusal = refusal(p.value);
        if (!valueRefusal.empty())
            throw WorkbookError(what + named + ": its value " + valueRefusal);
        for (std::size_t k = 0; k < i; ++k)
            if (sameName(properties[k].name, p.name))
                throw WorkbookError(what + named + " is given twice");
    }
}

std::string customPropertiesXml(const DocumentProperties& properties) {
    std::string xml =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)";
    int pid = 2; // pids 0 and 1 are reserved
    for (const DocumentProperty& p : properties) {
        xml += "<property fmtid=\"";
        xml += customFmtid;
        xml += "\" pid=\"" + std::to_string(pid++) + "\" name=\"";
        appendXml(xml, p.name, true);
        xml += "\"><vt:lpwstr>";
        appendXml(xml, p.value, false);
        xml += "</vt:lpwstr></property>";
    }
    xml += "</Properties>";
    return xml;
}

} // namespace workbook::detail
