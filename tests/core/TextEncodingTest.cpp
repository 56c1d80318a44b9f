/*
 * Checks that text survives the trip between code points, UTF-8 and UTF-16, and that malformed
 * input turns into U+FFFD instead of being dropped or stopping the decoder.
 */
#include "Utf16.h"
#include "Utf8.h"

#include <gtest/gtest.h>

namespace kromatex {
namespace {

TEST(Utf8, RoundTripsAndReplacesMalformedSequences) {
    // One character for each UTF-8 length, from one byte to four.
    const std::u32string text = U"a\u00E9\u20AC\U0001F600";
    EXPECT_EQ(decodeUtf8(encodeUtf8(text)), text);
    EXPECT_EQ(decodeUtf8("a\xC3"), U"a\uFFFD");                    // truncated sequence
    // Each byte of a rejected sequence gives its own replacement, so two bytes give two and the
    // surrogate below gives three.
    EXPECT_EQ(decodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");            // overlong form
    EXPECT_EQ(decodeUtf8("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
    EXPECT_EQ(decodeUtf8("\xFF"), U"\uFFFD");
}

TEST(Utf16, PairsBeyondTheBasicPlaneAndReplacesLoneSurrogates) {
    const std::u16string text = u"a\u00E9\U0001F600";
    EXPECT_EQ(text.size(), 4u) << "the emoji is a surrogate pair";
    EXPECT_EQ(decodeUtf16(std::u16string_view(text)), U"a\u00E9\U0001F600");
    EXPECT_EQ(utf16FromUtf8<char16_t>(utf8FromUtf16(std::u16string_view(text))), text);
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
    EXPECT_EQ(decodeUtf16(std::u16string_view(lone, 4)), U"a\uFFFDb\uFFFD");
    // Both halves are present but in the wrong order, so they do not combine.
    const char16_t reversed[] = {0xDC00, 0xD800};
    EXPECT_EQ(decodeUtf16(std::u16string_view(reversed, 2)), U"\uFFFD\uFFFD");
    std::u16string out;
    appendUtf16(out, 0x110000);
    appendUtf16(out, 0xDFFF);
    EXPECT_EQ(out, u"\uFFFD\uFFFD") << "no code point beyond Unicode, no lone surrogate";
}

}  // namespace
}  // namespace kromatex
