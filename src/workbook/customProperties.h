#pragma once
// The writer's side of custom document properties: the checks (see documentProperties.h for
// what is refused) and the text of docProps/custom.xml.
#include "documentProperties.h"

#include <string>

namespace workbook::detail {

// Throws WorkbookError, its message starting with `what`, for the first property that cannot
// be written, naming it (by position when its name is not printable).
void checkDocumentProperties(const DocumentProperties& properties, const std::string& what);

// docProps/custom.xml for properties that passed the check.
std::string customPropertiesXml(const DocumentProperties& properties);

} // namespace workbook::detail
