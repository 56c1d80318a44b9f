#pragma once

#include "FileIdentity.h"
#include "Handles.h"
#include "PageWriter.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace kromatex::win {

// A page being written to a temporary file beside its target. Only `commit` puts the page in the
// target's place; a page dropped before that leaves the target as it was and removes the
// temporary file, and so does the end of the process, however it ends, until then.
class PageFile : public PageWriter {
  public:
    // Opens the temporary file, or says why there can be no page at `target`: a folder or a
    // device there, a folder that does not exist, a read-only page, or the file `keep` (the
    // picture) there.
    static std::variant<std::unique_ptr<PageFile>, std::wstring> open(
        const std::wstring& target, const std::optional<FileIdentity>& keep = std::nullopt);

    PageFile(std::wstring target, std::wstring temporary, UniqueFile file);
    ~PageFile() override;

    // Replaces the target with the page written; false with the reason in `failure()`. Either
    // way the file is closed: later writes fail.
    bool commit();

  private:
    std::wstring target_;
    std::wstring temporary_;
    UniqueFile file_;
    bool committed_ = false;
};

// Removes the temporary pages in `folder` that programs which are gone left there: a program
// killed in the moment between making a temporary page and marking it, or between unmarking it
// and renaming it. Called once for a folder before pages are written into it; `page` names a
// page in that folder.
void removeLeftoverPagesBeside(const std::wstring& page);

}  // namespace kromatex::win
