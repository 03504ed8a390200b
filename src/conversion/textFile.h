#pragma once
// Writing a conversion's text output into the file placement gives it.
#include <string>

namespace conversion {

// Writes text to the file at path (created or truncated, never through a symlink), in text
// mode (line ends as the platform writes them, LF here). Throws std::runtime_error with the
// cause.
void writeTextFile(const std::string& path, const std::string& text);

} // namespace conversion
