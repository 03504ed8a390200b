#pragma once
// The texts of the package parts that StreamWriter writes around its one sheet: content
// types, package relationships, the workbook, its relationships and the style sheet. Fixed
// texts, so a file without custom properties is always the same package; with them, the
// content types and the package relationships also name docProps/custom.xml.
#include <string>

namespace workbook::detail {

// The part that holds the custom document properties.
constexpr const char* customPropertiesPart = "docProps/custom.xml";

std::string contentTypesXml(bool customProperties);
std::string packageRelationshipsXml(bool customProperties);
extern const char* const workbookXml;
extern const char* const workbookRelationshipsXml;
extern const char* const stylesXml;

} // namespace workbook::detail
