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
    // device there, a folder that does not exist, a read-only page, the file `keep` (the
    // picture) there, or, unless the user agreed to replace whatever is there
    // (`replacesPictures`, as the save dialog asks), any picture that is not a page of ours.
    static std::variant<std::unique_ptr<PageFile>, std::wstring> open(
        const std::wstring& target, const std::optional<FileIdentity>& keep = std::nullopt,
        bool replacesPictures = false);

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

// Why no page may replace the file at `target` (a full path, as pagePathOf makes it): a picture
// that is not a page of ours is there; none where there is no such file.
std::optional<std::wstring> keptPictureAt(const std::wstring& target);

// The words for a picture that a page would replace.
constexpr const wchar_t* kKeptPicture = L"is a picture that kromatex did not make: it is kept";

// Removes the temporary pages in `folder` that programs which are gone left there: a program
// killed in the moment between making a temporary page and marking it, or between unmarking it
// and renaming it. Called once for a folder before pages are written into it; `page` names a
// page in that folder.
void removeLeftoverPagesBeside(const std::wstring& page);

}  // namespace kromatex::win
