#pragma once
// Writing a conversion's text output.
#include <string>

namespace conversion {

// Writes text to a temporary file beside path and renames it over path, so a file of that
// name is replaced only by a complete one. False when any step fails; path is then untouched,
// and why, when given, says what failed.
bool writeTextFile(const std::string& path, const std::string& text, std::string* why = nullptr);

} // namespace conversion
