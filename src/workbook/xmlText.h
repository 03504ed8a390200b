#pragma once
// The one spelling of text in the XML files this program writes outside cell data (custom
// document properties, JUnit reports): attribute values and character data. Pure C++,
// reentrant.
#include <string>
#include <string_view>

namespace workbook {

// Appends text as a double-quoted attribute value's content (also good as character data):
// &, <, >, " as entities; tab, line feed and carriage return as character references, which
// attribute normalisation leaves alone. text must be carriable (see xmlCarriable).
void appendXmlAttribute(std::string& out, std::string_view text);

// text with everything XML 1.0 cannot carry at all (control characters other than tab, line
// feed and carriage return, bytes that are not well-formed UTF-8, U+FFFE, U+FFFF) replaced by
// U+FFFD, for free text from outside (a refusal naming a file) that must not break a report.
std::string xmlCarriable(std::string_view text);

} // namespace workbook
