#pragma once
// Comparing words whose letter case does not matter (VISA resource names, limit names, plan
// words).
// ASCII letters only, whatever the locale: no word compared this way has other letters.
// Qt-free, any thread.
#include <string_view>

namespace common {

// True when a and b hold the same characters, A-Z and a-z taken as equal.
bool sameLetters(std::string_view a, std::string_view b);

} // namespace common
