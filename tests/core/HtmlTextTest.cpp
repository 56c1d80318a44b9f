/*
 * Checks the HTML text a single character turns into, and the test for characters whose width is
 * not one cell. The two go together: a character known to be wide or of no width is wrapped in an
 * element that holds it to one cell.
 */
#include "HtmlText.h"

#include <gtest/gtest.h>

namespace kromatex {
namespace {

TEST(HtmlCharacter, EveryCharacterFillsOneCell) {
    const struct {
        char32_t c;
        const char* text;
    } cases[] = {
        {U'a', "a"},
        {U'#', "#"},
        {U'~', "~"},
        {U'!', "!"},
        {U'"', "\""},
        {U'&', "&amp;"},
        {U'<', "&lt;"},
        {U'>', "&gt;"},
        {U' ', "&nbsp;"},
        {U'\t', "&nbsp;"},
        {0, "&nbsp;"},
        {0x7F, "&nbsp;"},
        {0x80, "&nbsp;"},
        {0x9F, "&nbsp;"},
        {0xA0, "&#160;"},
        {0xE9, "&#233;"},
        {0x20AC, "&#8364;"},
        {0xD800, "&#65533;"},
        // Characters that browsers draw wider than a cell, or with no width, in one cell.
        {0x1F600, "<k-e>&#128512;</k-e>"},
        {0x4F60, "<k-w>&#20320;</k-w>"},
        {0x0301, "<k-w>&#769;</k-w>"},
    };
    // The cast prints a failing character as its code point, so controls and lone surrogates can
    // be told apart.
    for (const auto& c : cases) EXPECT_EQ(htmlCharacter(c.c), c.text) << std::uint32_t(c.c);
}

TEST(HtmlCharacter, WideAndZeroWidthCharactersAreKnown) {
    for (const char32_t c : {U'a', U'é', U'Ж', U'€', U'→', U'ก', char32_t{0x10FFFF}})
        EXPECT_FALSE(takesOtherThanOneCell(c)) << std::uint32_t(c);
    // True covers both widths: two cells, as for U'你', and none, as for the joiner 0x200D or the
    // combining accent 0x0301.
    for (const char32_t c :
         {U'你', U'世', U'ア', U'か', U'한', U'Ａ', U'。', U'😀', U'🎉', U'🇯', char32_t{0x20BB7},
          char32_t{0x200D}, char32_t{0xFE0F}, char32_t{0x0301}})
        EXPECT_TRUE(takesOtherThanOneCell(c)) << std::uint32_t(c);
}

}  // namespace
}  // namespace kromatex
