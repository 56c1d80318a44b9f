/*
 * Steps through a message whose position is kept as text: nowchar parses the text, lets a
 * MessageCycler advance, and writes the new position back.
 */
#include "MessageCycler.h"

#include <limits>

namespace kromatex {

std::uint64_t readLeadingNumber(std::string_view text) {
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max() / 10;
    std::size_t at = text.find_first_not_of(" \t");
    std::uint64_t number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Stopping at a tenth of the maximum keeps number * 10 plus a digit from overflowing.
        if (number >= kLargest) return kLargest;
        number = number * 10 + static_cast<std::uint64_t>(text[at] - '0');
    }
    return number;
}

std::optional<char32_t> nowchar(std::u32string_view message, std::string& positionText) {
    MessageCycler cycler(message.size(), readLeadingNumber(positionText));
    const std::size_t index = cycler.nextIndex();
    positionText = std::to_string(cycler.position());
    // An empty message gets here with index 0 and leaves the position text at "1".
    if (index >= message.size()) return std::nullopt;
    return message[index];
}

}  // namespace kromatex
