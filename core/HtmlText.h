#pragma once

#include "ColorValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace kromatex {

// How one message character is written into the page so that it fills exactly one cell of the
// rendered grid: markup characters as entities, blanks and control characters as "&nbsp;",
// everything beyond ASCII as a decimal numeric character reference. The result is ASCII.
std::string htmlCharacter(char32_t c);

// The decimal numeric character reference of a code point: "&#233;".
std::string numericReference(char32_t c);

// A UTF-8 text with every character beyond ASCII as its numeric character reference, so that the
// page says it whatever character set it is read in; ASCII text stays as it is.
std::string asciiText(std::string_view utf8);

// The colour value that a "#RRGGBB" attribute names, in either case.
std::optional<ColorValue> colorOfAttribute(std::string_view attribute);

}  // namespace kromatex
