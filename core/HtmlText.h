#pragma once

#include "ColorValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace kromatex {

// How one message character is written into the page so that it fills exactly one cell of the
// rendered grid: markup characters as entities, blanks and control characters as "&nbsp;",
// everything beyond ASCII as a decimal numeric character reference, and a character that
// browsers draw other than one cell wide (takesOtherThanOneCell) inside an element of one cell
// (kOneCellStyle): <k-e> for one drawn in colours of its own (showsInColoursOfItsOwn), <k-w> for
// the others. The result is ASCII.
std::string htmlCharacter(char32_t c);

// Whether a message character shows as a blank: white space and the control characters, C1's
// among them.
inline bool showsAsBlank(char32_t c) {
    return c < 0x21 || (c >= 0x7F && c <= 0x9F);
}

// Whether browsers draw the character wider than a cell of a monospaced font or with no width of
// its own: East Asian wide and fullwidth characters (Chinese, Japanese, Korean), emoji, and
// combining marks and other characters of no width. Generous at the edges of the ranges: such a
// character drawn in one cell still keeps the grid.
bool takesOtherThanOneCell(char32_t c);

// Whether browsers draw the character, of those, in colours of its own (a colour emoji): the
// emoji that are wide. Generous as that is.
bool showsInColoursOfItsOwn(char32_t c);

// The rule of the one-cell elements, which a page whose message has such characters carries once
// after its header: the element is exactly one cell of the page's font wide, at the top of its
// row and no taller (its rows' own line height), and the character in it drawn at 60 % (a wide
// character's em is then the cell's width).
constexpr std::string_view kOneCellStyle =
    "<style>k-w,k-e{display:inline-block;width:1ch;vertical-align:top}"
    "k-w::first-letter,k-e::first-letter{font-size:60%}</style>";

// The rule that draws those characters through their shapes in their element's colour, clipped
// to their cell, which a page of elements carries beside the one-cell rule: browsers draw colour
// emoji in colours of their own, whatever colour the page gives them, and the picture would be
// lost under them. A colour emoji's shape, a silhouette, covers more of its cell than a letter
// does: drawn at 75 % (86 % in the bold look, whose letters cover more) about a point a little
// above its middle, where a letter's strokes are, it lets about as much of the page's background
// show as "#" does (tests/browser: a mean CIEDE2000 of 4.1 to 5.8 on patches of 8 x 8 pixels, in
// both looks and both browsers).
constexpr std::string_view kShapeInColourStyle =
    "<style>k-w,k-e{background:currentColor;-webkit-background-clip:text;background-clip:text;"
    "-webkit-text-fill-color:transparent}k-e{transform:scale(.75);transform-origin:50% 40%}b "
    "k-e{transform:scale(.86)}"
    "</style>";

// The decimal numeric character reference of a code point: "&#233;".
std::string numericReference(char32_t c);

// A UTF-8 text with every character beyond ASCII as its numeric character reference, so that the
// page says it whatever character set it is read in; ASCII text stays as it is.
std::string asciiText(std::string_view utf8);

// The colour value that a "#RRGGBB" attribute names, in either case.
std::optional<ColorValue> colorOfAttribute(std::string_view attribute);

}  // namespace kromatex
