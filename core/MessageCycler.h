#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kromatex {

// The message position is kept as plain decimal text; this reads the leading number of such a
// text the lenient way (leading blanks skipped, anything after the digits ignored, no digits: 0).
std::uint64_t readLeadingNumber(std::string_view text);

// Hands out the characters of a message one at a time, starting again from the first character
// whenever it runs out. The position is that of the character handed out last (0: none yet).
class MessageCycler {
  public:
    MessageCycler(std::size_t length, std::uint64_t position)
        : length_(length), position_(position) {}

    // Index of the next character, advancing the position; for an empty message the index is
    // past its end.
    std::size_t nextIndex() {
        if (++position_ > length_) position_ = 1;
        return static_cast<std::size_t>(position_ - 1);
    }

    std::uint64_t position() const { return position_; }
    void setPosition(std::uint64_t position) { position_ = position; }

  private:
    std::uint64_t length_;
    std::uint64_t position_;
};

// One step over a message position kept as text: returns the next character (none for an empty
// message) and writes the new position back into `positionText`.
std::optional<char32_t> nowchar(std::u32string_view message, std::string& positionText);

}  // namespace kromatex
