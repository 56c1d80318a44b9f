#pragma once

#include "FileIdentity.h"
#include "Handles.h"
#include "PageWriter.h"

#include <functional>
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
    // device there, a folder that does not exist, a read-only page, the file `keep` (the
    // picture) there, or any picture that is not a page of ours unchanged since it was written.
    static std::variant<std::unique_ptr<PageFile>, std::wstring> open(
        const std::wstring& target, const std::optional<FileIdentity>& keep = std::nullopt);

    PageFile(std::wstring target, std::wstring temporary, UniqueFile file,
             std::optional<FileIdentity> keep);
    ~PageFile() override;

    // Puts the page in the target's place, the file there checked again as `open` checks it, and
    // never replacing a file that came meanwhile; false with the reason in `failure()`, the page
    // then removed. Either way the file is closed: later writes fail.
    bool commit();

    // Called by `commit` once the page is whole, before the target is checked again: where a test
    // puts a picture at the name.
    void beforeReplace(std::function<void()> hook) { beforeReplace_ = std::move(hook); }

  private:
    // Why the page did not take the target's place: the system's error, or words that say why
    // it may not.
    struct Refusal {
        DWORD error;
        std::wstring words;
    };
    std::optional<Refusal> takeTargetsPlace();

    std::wstring target_;
    std::wstring temporary_;
    UniqueFile file_;
    std::optional<FileIdentity> keep_;
    std::function<void()> beforeReplace_;
    bool committed_ = false;
};

// Why no page may replace the file at `target` (a full path, as pagePathOf makes it): a picture
// that is not a page of ours is there; none where there is no such file.
std::optional<std::wstring> keptPictureAt(const std::wstring& target);

// The words for a picture that a page would replace.
constexpr const wchar_t* kKeptPicture = L"is a picture that kromatex did not make: it is kept";

// Removes the temporary pages in `folder` that programs which are gone left there (a file of a
// temporary page's name, hidden as the page is while it is written or empty, whose writer is
// gone): a program killed in the moment between making a temporary page and marking it, or
// between unmarking it and renaming it. Any other file stays. Called once for a folder before
// pages are written into it; `page` names a page in that folder.
void removeLeftoverPagesBeside(const std::wstring& page);

}  // namespace kromatex::win
