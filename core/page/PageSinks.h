#pragma once

// Where a page's rows go as they are written: a row's text, and the page's bytes counted by the
// estimate, which writes nothing.
#include "PageOutput.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kromatex::form {

// The row being built: a byte buffer that grows before each piece is put into it.
class RowText {
  public:
    void clear() { used_ = 0; }
    char* reserve(std::size_t extra) {
        if (used_ + extra > buffer_.size())
            buffer_.resize(std::max(2 * buffer_.size(), used_ + extra));
        return buffer_.data() + used_;
    }
    void commit(std::size_t count) { used_ += count; }
    void put(std::string_view text) {
        std::memcpy(reserve(text.size()), text.data(), text.size());
        commit(text.size());
    }
    std::string_view text() const { return {buffer_.data(), used_}; }

  private:
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// What the rows of a page would take, counted as the row writers write them: the estimate's row.
class RowBytes {
  public:
    void clear() { used_ = 0; }
    char* reserve(std::size_t extra) {
        if (extra > scratch_.size()) scratch_.resize(extra);
        return scratch_.data();
    }
    void commit(std::size_t count) { used_ += count; }
    void put(std::string_view text) { used_ += text.size(); }
    std::size_t size() const { return used_; }

  private:
    std::vector<char> scratch_;
    std::size_t used_ = 0;
};

// What the lines of a page would take, CR LF included.
class PageBytes {
  public:
    bool writeLine(std::string_view text) {
        bytes_ += text.size() + 2;
        return true;
    }
    bool writeRow(const RowBytes& row) {
        bytes_ += row.size() + 2;
        return true;
    }
    // A line of `size` bytes, counted without being made.
    bool writeLineOf(std::size_t size) {
        bytes_ += size + 2;
        return true;
    }
    std::string failure() const { return {}; }
    std::uint64_t bytes() const { return bytes_; }

  private:
    std::uint64_t bytes_ = 0;
};

inline bool writeRow(PageOutput& page, const RowText& row) {
    return page.writeLine(row.text());
}
inline bool writeRow(PageBytes& page, const RowBytes& row) {
    return page.writeRow(row);
}

}  // namespace kromatex::form
