#pragma once
// Writing a conversion's text output into the file placement gives it.
#include <string>

namespace conversion {

// Writes text into the open file `fd` (placement's temporary, left open), in text mode (line
// ends as the platform writes them, LF here). Throws std::runtime_error with the cause,
// naming the file `name`.
void writeTextFile(int fd, const std::string& name, const std::string& text);

} // namespace conversion
