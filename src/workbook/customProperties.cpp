#include "customProperties.h"

#include "cellText.h"
#include "textCheck.h"
#include "workbookError.h"
#include "xlsxLimits.h"
#include "xmlText.h"

#include <algorithm>

namespace workbook::detail {

namespace {

// The format id Office gives every custom property.
const char* const customFmtid = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

bool hasControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
}

// Why text cannot be a property's name or value; empty when it can.
std::string refusal(const std::string& text, bool name) {
    // A name is an attribute, where XML carries no control character other than these three
    // and _xHHHH_ escapes are not read back alike: LibreOffice reads a name as it stands but
    // escapes it when it saves. Values are spelled as cell texts are.
    if (name && hasControl(text))
        return "holds a control character";
    if (!isCellText(text))
        return "is not valid UTF-8 text";
    if (name && escapeLookalikes(text) != text)
        return "holds text of the form _xHHHH_, which readers take differently";
    if (characterCount(text) > limits::maxPropertyCharacters)
        return "is longer than " + std::to_string(limits::maxPropertyCharacters) + " characters";
    return {};
}

bool sameName(const std::string& a, const std::string& b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

void checkDocumentProperties(const DocumentProperties& properties, const std::string& what) {
    if (properties.size() > limits::maxDocumentProperties)
        throw WorkbookError(what + "more than " + std::to_string(limits::maxDocumentProperties) +
                            " document properties");
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const DocumentProperty& p = properties[i];
        const std::string nameRefusal = refusal(p.name, true);
        const bool printable = !hasControl(p.name) && isCellText(p.name);
        const std::string named = printable ? "document property '" + p.name + "'"
                                            : "document property " + std::to_string(i + 1);
        if (p.name.empty())
            throw WorkbookError(what + "document property " + std::to_string(i + 1) +
                                " has no name");
        if (!nameRefusal.empty())
            throw WorkbookError(what + named + ": its name " + nameRefusal);
        const std::string valueRefusal = refusal(p.value, false);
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
        appendXmlAttribute(xml, p.name);
        xml += "\"><vt:lpwstr>";
        appendCellText(xml, p.value);
        xml += "</vt:lpwstr></property>";
    }
    xml += "</Properties>";
    return xml;
}

} // namespace workbook::detail
