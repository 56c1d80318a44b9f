#pragma once

#include "PageOutput.h"

#include "Handles.h"

#include <memory>
#include <string>
#include <variant>

namespace kromatex::ui {

// A page being written: lines go to a temporary file beside the target, encoded in the system's
// ANSI code page (characters it cannot hold as numeric character references), each ended with
// CR LF and written with one write. Only `commit` puts the page in the target's place; a page
// dropped before that leaves the target as it was and removes the temporary file.
class PageFile : public PageOutput {
  public:
    // Opens the temporary file, or says why it cannot be made.
    static std::variant<std::unique_ptr<PageFile>, std::wstring> open(const std::wstring& target);

    PageFile(std::wstring target, std::wstring temporary, UniqueHandle file);
    ~PageFile() override;

    bool writeLine(std::string_view text) override;
    std::string failure() const override { return failure_; }

    // Replaces the target with the page written; false with the reason in `failure()`.
    bool commit();

  private:
    void encode(std::string_view text);

    std::wstring target_;
    std::wstring temporary_;
    UniqueHandle file_;
    std::string line_;
    std::string failure_;
    bool committed_ = false;
};

}  // namespace kromatex::ui
