/*
 * Pins down the conversions between numbers and binary text, and the splitting of a colour into
 * channels, at the edges where they round, give nothing or throw. The last test holds the integer
 * channelOf to the results of colorChannel, so the tables before it also fix what channelOf must
 * give.
 */
#include "mdlBin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kromatex::mdlBin {
namespace {

// Halves round to the even neighbour: 1.5 and 2.5 both give 2, "10", while 3.5 gives 4, "100".
// Below 1 there are no digits at all, even for 0.6, and no leading zeros are written.
TEST(DecToBin, WritesDigitsByRepeatedHalving) {
    const struct {
        double value;
        std::string bits;
    } cases[] = {
        {0, ""},
        {0.6, ""},
        {-7, ""},
        {1, "1"},
        {1.5, "10"},
        {2, "10"},
        {2.5, "10"},
        {3.5, "100"},
        {255, "11111111"},
        {16777215, std::string(24, '1')},
        {0x123456, "100100011010001010110"},
    };
    for (const auto& c : cases) EXPECT_EQ(decToBin(c.value), c.bits) << c.value;
}

TEST(DecToBin, ValuesBeyondA32BitIntegerOverflow) {
    EXPECT_EQ(decToBin(2147483647.0), std::string(31, '1'));
    EXPECT_THROW(decToBin(2147483648.0), std::overflow_error);
    EXPECT_THROW(decToBin(INFINITY), std::overflow_error);
}

// "00010010" is 16 + 2 = 18. A digit other than 0 and 1 makes the whole result 0 instead of
// throwing, as "0102" shows.
TEST(BinToDec, ReadsFirstDigitAsMostSignificant) {
    const struct {
        std::string bits;
        double value;
    } cases[] = {
        {"", 0},
        {"00000000", 0},
        {"11111111", 255},
        {"00010010", 18},
        {"1", 1},
        {"0102", 0},
        {"1" + std::string(1023, '0'), std::ldexp(1.0, 1023)},
    };
    for (const auto& c : cases) EXPECT_EQ(binToDec(c.bits), c.value) << c.bits;
}

TEST(BinToDec, OverflowsBeyondDoubleRangeOrTheDigitCounter) {
    EXPECT_THROW(binToDec("1" + std::string(1024, '0')), std::overflow_error);
    // Zeros keep the value at 0, so only the number of digits can overflow here: 32768 are
    // accepted, one more is not.
    EXPECT_THROW(binToDec(std::string(32769, '0')), std::overflow_error);
    EXPECT_EQ(binToDec(std::string(32768, '0')), 0);
}

// Other digits give false, but text with a character that is no digit throws, so callers must
// expect both.
TEST(IsBinary, AcceptsOnlyTheDigitsZeroAndOne) {
    EXPECT_TRUE(isBinary(""));
    EXPECT_TRUE(isBinary("0110"));
    EXPECT_FALSE(isBinary("0120"));
    EXPECT_FALSE(isBinary("9"));
    for (const char* notANumber : {"01a0", " ", "-1", "0.1", "1+"})
        EXPECT_THROW(isBinary(notANumber), std::invalid_argument) << notANumber;
}

// Red is the lowest byte: 0x123456 has red 0x56. Channels outside 1 to 3, and negative colours,
// give 0.
TEST(ColorChannel, SplitsRedGreenAndBlue) {
    const struct {
        double color;
        double red, green, blue;
    } cases[] = {
        {0, 0, 0, 0},          {16777215, 255, 255, 255},    {255, 255, 0, 0}, {0xFF00, 0, 255, 0},
        {0xFF0000, 0, 0, 255}, {0x123456, 0x56, 0x34, 0x12}, {-1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colorChannel(c.color, 1), c.red) << c.color;
        EXPECT_EQ(colorChannel(c.color, 2), c.green) << c.color;
        EXPECT_EQ(colorChannel(c.color, 3), c.blue) << c.color;
        EXPECT_EQ(colorChannel(c.color, 0), 0) << c.color;
        EXPECT_EQ(colorChannel(c.color, 4), 0) << c.color;
    }
}

TEST(ColorChannel, ColoursWiderThan24BitsAreInvalid) {
    // 16777216 is 2^24, which needs 25 digits. It is refused even for channels that otherwise give
    // 0.
    for (const std::uint8_t channel : {0, 1, 2, 3, 4, 255})
        EXPECT_THROW(colorChannel(16777216, channel), std::invalid_argument) << int(channel);
    EXPECT_THROW(colorChannel(4294967296.0, 1), std::overflow_error);
}

// The conversion splits colours with integer arithmetic; it must agree with the text round trip
// for every colour a pixel can have.
TEST(ColorChannel, IntegerChannelsMatchForEveryColour) {
    constexpr int kColours = 1 << 24;
    // hardware_concurrency may return 0, and the stride below must be at least 1.
    const int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int> mismatches(workers);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            // Workers interleave: of 8, worker 3 takes 3, 11, 19 and so on. Each counts in its own
            // element, so no lock is needed.
            for (int color = w; color < kColours; color += workers)
                for (std::uint8_t channel = 0; channel <= 4; ++channel)
                    if (colorChannel(color, channel) != channelOf(color, channel)) ++mismatches[w];
        });
    }
    // The counts may be read only after every thread has ended.
    for (auto& t : threads) t.join();
    for (int w = 0; w < workers; ++w) EXPECT_EQ(mismatches[w], 0) << "worker " << w;
}

}  // namespace
}  // namespace kromatex::mdlBin
