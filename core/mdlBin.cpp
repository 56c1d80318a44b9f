/*
 * Turns a number into binary digit text and back, and reads one channel of a colour out of that
 * text. colorChannel runs the whole path: decToBin writes the digits, padding brings them to 24,
 * and binToDec values the eight of the wanted channel after isBinary has checked them. No state is
 * kept between calls.
 */
#include "mdlBin.h"

#include "Rounding.h"

#include <cmath>
#include <stdexcept>

namespace kromatex::mdlBin {

namespace {

constexpr std::size_t kChannelDigits = 8;
constexpr std::size_t kColorDigits = 3 * kChannelDigits;
constexpr std::size_t kLongestBinaryText = 32768;  // the digit position is a 16-bit counter

std::int32_t toInt32(double value) {
    const double rounded = roundHalfEven(value);
    // The range test is negated so that NaN, which fails both comparisons, throws too.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        throw std::overflow_error("decToBin: value does not fit a 32-bit integer");
    return static_cast<std::int32_t>(rounded);
}

}  // namespace

std::string decToBin(double value) {
    std::string bits;
    while (value >= 1) {
        // Only the first pass can round, as halving leaves whole numbers: 5.5 goes to the even 6
        // and yields 110.
        const std::int32_t whole = toInt32(value);
        bits.insert(bits.begin(), whole % 2 == 0 ? '0' : '1');
        value = whole / 2;
    }
    return bits;
}

bool isBinary(std::string_view text) {
    bool binary = true;
    for (const char c : text) {
        if (c < '0' || c > '9')
            throw std::invalid_argument("isBinary: a character is not a number");
        // The loop goes on after a 2 to 9, so 2x throws instead of answering false.
        if (c > '1') binary = false;
    }
    return binary;
}

double binToDec(std::string_view bits) {
    if (bits.size() > kLongestBinaryText)
        throw std::overflow_error("binToDec: text longer than 32768 digits");
    if (!isBinary(bits)) return 0;
    const std::size_t length = bits.size();
    double sum = 0.0;
    for (std::size_t n = length; n-- > 0;) {
        if (bits[n] != '1') continue;
        sum += std::ldexp(1.0, static_cast<int>(length - 1 - n));
        if (std::isinf(sum)) throw std::overflow_error("binToDec: value beyond double range");
    }
    return sum;
}

double colorChannel(double color, std::uint8_t channel) {
    std::string bits = decToBin(color);
    if (bits.size() > kColorDigits)
        throw std::invalid_argument("colorChannel: colour has more than 24 binary digits");
    // With leading zeros each channel has a fixed place: 0x010203 gives 1 for channel 3, 2 for
    // channel 2 and 3 for channel 1.
    bits.insert(0, kColorDigits - bits.size(), '0');
    switch (channel) {
        case 3:
            return binToDec(std::string_view(bits).substr(0, kChannelDigits));
        case 2:
            return binToDec(std::string_view(bits).substr(kChannelDigits, kChannelDigits));
        case 1:
            return binToDec(std::string_view(bits).substr(2 * kChannelDigits));
        default:
            return binToDec({});
    }
}

}  // namespace kromatex::mdlBin
