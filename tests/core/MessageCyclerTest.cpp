#include "MessageCycler.h"

#include <gtest/gtest.h>

#include <string>

namespace kromatex {
namespace {

TEST(ReadLeadingNumber, TakesTheLeadingDigits) {
    const struct {
        const char* text;
        std::uint64_t number;
    } cases[] = {{"", 0}, {"0", 0}, {"12", 12}, {"  7", 7}, {"3abc", 3}, {"abc", 0}, {"10 5", 10}};
    for (const auto& c : cases) EXPECT_EQ(readLeadingNumber(c.text), c.number) << c.text;
}

struct NowcharCase {
    std::u32string message;
    std::string positionBefore;
    int calls;
    std::u32string handedOut;
    std::string positionAfter;
};

TEST(Nowchar, CyclesThroughTheMessage) {
    const NowcharCase cases[] = {
        {U"abc", "", 4, U"abca", "1"},  // fresh start: empty position reads as 0
        {U"abc", "0", 1, U"a", "1"},    // reset by a preview
        {U"#", "", 3, U"###", "1"},     // the default message
        {U"abc", "5", 1, U"a", "1"},    // position beyond a shortened message
        {U"abc", "3", 1, U"a", "1"},    // position at the length wraps
        {U"abc", "1", 2, U"bc", "3"},   // continues after the last one handed out
        {U"ľéü", "", 4, U"ľéüľ", "1"},  // non-ASCII letters take one position each
        {U"a😀b", "1", 1, U"😀", "2"},    // a character beyond the BMP is one position
    };
    for (const auto& c : cases) {
        std::string position = c.positionBefore;
        std::u32string handedOut;
        for (int i = 0; i < c.calls; ++i) handedOut += nowchar(c.message, position).value();
        EXPECT_EQ(handedOut, c.handedOut) << c.positionBefore;
        EXPECT_EQ(position, c.positionAfter);
    }
}

TEST(Nowchar, AnEmptyMessageHandsOutNothing) {
    std::string position = "7";
    EXPECT_FALSE(nowchar(U"", position).has_value());
    EXPECT_EQ(position, "1");
    EXPECT_FALSE(nowchar(U"", position).has_value());
    EXPECT_EQ(position, "1");
}

}  // namespace
}  // namespace kromatex
