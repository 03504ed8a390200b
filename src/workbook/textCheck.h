#pragma once
// Cell text as SpreadsheetML spells it. Characters that XML cannot carry are written as
// _xHHHH_ (the hex of a UTF-16 code unit), and a literal "_x" that looks like such an escape
// has its underscore escaped as _x005F_. libxlsxwriter escapes control characters itself but
// leaves literal escape look-alikes alone, and Excel and LibreOffice write _x000D_ for carriage
// returns, so both directions are needed.
#include <string>
#include <string_view>

namespace workbook::detail {

// True when text is well-formed UTF-8 without characters XML forbids outright (U+FFFE,
// U+FFFF) and without NUL, which no cell can hold.
bool isCellText(std::string_view text);

// Escapes the underscore of every "_xHHHH_" in text, so that a reader gives the text back.
std::string escapeLookalikes(std::string_view text);

// The value of one hexadecimal digit, or -1 when c is none.
int hexValue(char c);

// Replaces each _xHHHH_ escape in text by the character it stands for, in place.
void decodeEscapes(std::string& text);

} // namespace workbook::detail
