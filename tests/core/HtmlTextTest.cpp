#include "HtmlText.h"
#include "Utf8.h"

#include <gtest/gtest.h>

namespace kromatex {
namespace {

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

TEST(Utf8, RoundTripsAndReplacesMalformedSequences) {
    const std::u32string text = U"a\u00E9\u20AC\U0001F600";
    EXPECT_EQ(decodeUtf8(encodeUtf8(text)), text);
    EXPECT_EQ(decodeUtf8("a\xC3"), U"a\uFFFD");                    // truncated sequence
    EXPECT_EQ(decodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");            // overlong form
    EXPECT_EQ(decodeUtf8("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
    EXPECT_EQ(decodeUtf8("\xFF"), U"\uFFFD");
}

}  // namespace
}  // namespace kromatex
