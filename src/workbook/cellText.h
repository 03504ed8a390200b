#pragma once
// How the writer spells cell values in the sheet XML.
#include <string>
#include <string_view>

namespace workbook::detail {

// The shortest text that reads back as the same double (std::to_chars), with ".0" added to a
// whole value (100.0, -0.0) so that readers that take "100" for an integer still see a
// double. Finite values only.
void appendShortestDouble(std::string& out, double v);
// The same into a buffer with room for 32 characters; returns the end.
char* putShortestDouble(char* at, double v);

// Appends text (valid cell text, see isCellText) as XML character data: &, < and > as
// entities, "_xHHHH_" look-alikes with their underscore escaped, and characters XML cannot
// carry (control characters other than tab and line feed, and the carriage return, which XML
// would turn into a line feed) as _xHHHH_.
void appendCellText(std::string& out, std::string_view text);

// Characters (code points) of valid UTF-8 text.
std::size_t characterCount(std::string_view text);

// True when leading or trailing white space needs xml:space="preserve" to survive.
bool needsPreserve(std::string_view text);

} // namespace workbook::detail
