/*
 * Pins how one code point becomes page text: markup characters turn into entities, blanks and
 * controls into &nbsp;, and characters beyond ASCII into decimal references.
 */
#include "HtmlText.h"

#include <gtest/gtest.h>

namespace kromatex {
namespace {

// A lone surrogate such as 0xD800 is no character, so 65533, the replacement character, stands in.
TEST(HtmlCharacter, EveryCharacterFillsOneCell) {
    const struct {
        char32_t c;
        const char* text;
    } cases[] = {
        {U'a', "a"},          {U'#', "#"},         {U'~', "~"},
        {U'!', "!"},          {U'"', "\""},        {U'&', "&amp;"},
        {U'<', "&lt;"},       {U'>', "&gt;"},      {U' ', "&nbsp;"},
        {U'\t', "&nbsp;"},    {0, "&nbsp;"},       {0x7F, "&nbsp;"},
        {0xE9, "&#233;"},     {0x20AC, "&#8364;"}, {0x1F600, "&#128512;"},
        {0xD800, "&#65533;"},
    };
    for (const auto& c : cases) EXPECT_EQ(htmlCharacter(c.c), c.text) << std::uint32_t(c.c);
}

}  // namespace
}  // namespace kromatex
