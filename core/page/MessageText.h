#pragma once

// The message's characters as a page's rows take them, and as its estimate counts them.
#include "HtmlText.h"
#include "MessageCycler.h"
#include "PageSinks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kromatex::form {

// The message's characters as the estimate counts them: the mean bytes of a character each.
class MessageBytes {
  public:
    explicit MessageBytes(std::u32string_view message) {
        std::uint64_t bytes = 0;
        for (const char32_t c : message) bytes += htmlCharacter(c).size();
        bytesPerCharacter_ = message.empty() ? 0 : static_cast<double>(bytes) / message.size();
    }
    void put(RowBytes&, std::size_t count) { characters_ += count; }
    std::uint64_t bytes() const {
        return static_cast<std::uint64_t>(bytesPerCharacter_ * static_cast<double>(characters_));
    }

  private:
    double bytesPerCharacter_ = 0;
    std::uint64_t characters_ = 0;
};

// The message as page text, repeated often enough that a long run of cells takes its characters
// with a few large copies.
class MessageRing {
  public:
    MessageRing(std::u32string_view message, MessageCycler& cycler)
        : cycler_(cycler), length_(message.size()) {
        if (length_ == 0) return;
        std::string period;
        std::vector<std::uint32_t> offsets;
        for (const char32_t c : message) {
            offsets.push_back(static_cast<std::uint32_t>(period.size()));
            period += htmlCharacter(c);
        }
        singleBytes_ = period.size() == length_;
        const std::size_t repeats = 1 + (kRingCharacters + length_ - 1) / length_;
        ringLength_ = repeats * length_;
        rewind_ = ringLength_ - length_;
        ring_.reserve(repeats * period.size());
        for (std::size_t i = 0; i < repeats; ++i) {
            if (!singleBytes_)
                for (const std::uint32_t offset : offsets)
                    ringOffsets_.push_back(static_cast<std::uint32_t>(ring_.size() + offset));
            ring_ += period;
        }
        ringOffsets_.push_back(static_cast<std::uint32_t>(ring_.size()));
        ring_.append(kShortCopy, '\0');  // so that a short run is always one fixed-size copy
        MessageCycler probe = cycler;    // the position moves only when characters are handed out
        next_ = probe.nextIndex();
    }

    // Hands the message position back once the run is over.
    ~MessageRing() {
        if (!handedOut_) return;
        const std::size_t next = length_ == 0 ? 0 : next_ % length_;
        cycler_.setPosition(length_ == 0 ? 1 : (next == 0 ? length_ : next));
    }
    MessageRing(const MessageRing&) = delete;
    MessageRing& operator=(const MessageRing&) = delete;

    // Puts the next `count` characters into the row.
    void put(RowText& row, std::size_t count) {
        if (count == 0) return;
        handedOut_ = true;
        if (length_ == 0) return;
        while (count > 0) {
            const std::size_t take = std::min(count, ringLength_ - next_);
            const std::size_t begin = byteOffset(next_);
            const std::size_t size = byteOffset(next_ + take) - begin;
            // Short runs, the common case in photos, copy a fixed size past their end.
            char* out = row.reserve(size + kShortCopy);
            if (size <= kShortCopy)
                std::memcpy(out, ring_.data() + begin, kShortCopy);
            else
                std::memcpy(out, ring_.data() + begin, size);
            row.commit(size);
            count -= take;
            next_ += take;
            // Stepping back whole periods keeps at least kRingCharacters ahead without a division.
            if (next_ >= rewind_) next_ -= rewind_;
        }
    }

  private:
    static constexpr std::size_t kRingCharacters = 4096;
    static constexpr std::size_t kShortCopy = 16;

    std::size_t byteOffset(std::size_t index) const {
        return singleBytes_ ? index : ringOffsets_[index];
    }

    MessageCycler& cycler_;
    std::size_t length_;
    bool singleBytes_ = true;
    std::string ring_;
    std::vector<std::uint32_t> ringOffsets_;  // where each character starts, for multi-byte texts
    std::size_t ringLength_ = 0;              // characters in the ring
    std::size_t rewind_ = 0;                  // all periods of the ring but one
    std::size_t next_ = 0;                    // ring index of the next character
    bool handedOut_ = false;
};

}  // namespace kromatex::form
