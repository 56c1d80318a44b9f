#pragma once

#include "PageOutput.h"

#include <windows.h>

#include <string>

namespace kromatex::win {

// Writes a page's lines to a file handle that someone else owns (a page file, or standard
// output): encoded in the system's ANSI code page (characters it cannot hold as numeric character
// references), or as UTF-8 for a terminal, each ended with CR LF and written with one write.
class PageWriter : public PageOutput {
  public:
    enum class Encoding { SystemCodePage, Utf8 };
    explicit PageWriter(HANDLE out, Encoding encoding = Encoding::SystemCodePage)
        : out_(out), encoding_(encoding) {}

    bool writeLine(std::string_view text) override;
    // The handle written to, for a writer that writes to it itself (an encoder's stream).
    HANDLE handle() const { return out_; }
    std::string failure() const override { return failure_; }
    // Whether the last write failed because the reader of a pipe went away.
    bool readerGone() const { return readerGone_; }

  protected:
    // Remembers the system's reason for the last error as the failure.
    void failedNow();
    void failWith(std::string reason) { failure_ = std::move(reason); }
    // The owner is about to close the handle: every later write fails.
    void detach() { out_ = nullptr; }

  private:
    void encode(std::string_view text);

    HANDLE out_;
    Encoding encoding_;
    std::string line_;
    std::string failure_;
    bool readerGone_ = false;
};

}  // namespace kromatex::win
