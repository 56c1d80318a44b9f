#pragma once

#include <string>

namespace kromatex {

// How one message character is written into the page so that it fills exactly one cell of the
// rendered grid: markup characters as entities, blanks and control characters as "&nbsp;",
// everything beyond ASCII as a decimal numeric character reference. The result is ASCII.
std::string htmlCharacter(char32_t c);

// The decimal numeric character reference of a code point: "&#233;".
std::string numericReference(char32_t c);

}  // namespace kromatex
