#pragma once

#include <string>
#include <string_view>

namespace kromatex {

// Where a conversion writes its page, one line at a time. The text is UTF-8; the output
// encodes it and ends every line with CR LF.
class PageOutput {
  public:
    virtual ~PageOutput() = default;

    // False when the write failed; nothing more should be written then.
    virtual bool writeLine(std::string_view text) = 0;
    // Why the last write failed, in words for the user.
    virtual std::string failure() const = 0;
};

}  // namespace kromatex
