#include "Commands.h"

#include "Folders.h"
#include "MainWindow.h"
#include "MessagePump.h"
#include "ModalScope.h"
#include "PageFile.h"
#include "PageJob.h"
#include "ProgressWindow.h"
#include "SettingsWindow.h"
#include "mdlCommDlgs.h"

#include "WindowText.h"

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <vector>

namespace kromatex::ui {

namespace {

using Clock = std::chrono::steady_clock;

// Lets the windows run about once a frame: often enough to repaint and to see "halt" at once,
// seldom enough that the conversion goes at full speed. The first call always pumps, so that what
// waits when the run starts is seen at its first cell.
class FramePump {
  public:
    bool operator()() {
        const Clock::time_point now = Clock::now();
        if (pumped_ && now - last_ < kFrame) return true;
        pumped_ = true;
        last_ = now;
        return pumpPendingMessages();
    }

  private:
    static constexpr auto kFrame = std::chrono::milliseconds(15);
    bool pumped_ = false;
    Clock::time_point last_;
};

// Runs the page job of the window's inputs with the main window disabled and the progress window
// shown (owned by `progressOwner`); the windows are back when it returns, however it returns.
win::PageResult runPageJob(MainWindow& window, HWND progressOwner, bool canHalt,
                           std::span<const win::PagePlace> places) {
    // The page's header and footer live in the settings window: without it there is no page.
    if (!window.frmAdvanced().hwnd())
        return {RunEnd::WriteFailed, window.messagePosition(), places.front().path,
                L"the settings window cannot be made, so the page's header and footer are not "
                L"known"};
    ProgressWindow& progress = window.frmProgress();
    const MainWindow::PictureHold hold(window);  // the rows cannot change under the run
    const win::PageResult result = [&] {
        const ModalScope running(
            window.hwnd(), [&] { progress.show(progressOwner, window.hwnd()); },
            [&progress] { progress.unload(); });
        win::PageJob job{
            window.picTable(), window.frmAdvanced().settings(), window.message(),
            window.messagePosition(),
            ConversionCallbacks{[&progress](int percent) { progress.chgProgress(percent); },
                                FramePump{}, nullptr}};
        if (canHalt) job.callbacks.haltRequested = [&progress] { return !progress.isVisible(); };
        job.columns = window.frmAdvanced().pageWidth();
        win::layOutRows(job);
        job.pictureFile = window.picTable().pictureFile();
        job.format = win::pageFormatOf(places.front().path);
        job.animation = window.picTable().animation();
        for (const win::PagePlace& place : places) win::removeLeftoverPagesBeside(place.path);
        return win::makePage(job, places);
    }();
    window.setMessagePosition(result.messagePosition);
    // The run's windows are gone: a balloon shown before or during the run comes back in front.
    if (window.hwnd()) window.balloonToFront();
    return result;
}

void tell(MainWindow& window, const wchar_t* what, const win::PageResult& result,
          const std::wstring& reason) {
    const std::wstring text = what + (L"\n\n" + result.path + L"\n" + reason);
    MessageBoxW(window.hwnd(), text.c_str(), L"kromatex", MB_OK);
}

// Hands the written page to the shell, or says why there is none.
void handOverOrTell(MainWindow& window, const win::PageResult& result) {
    if (result.end == RunEnd::Abandoned) return;  // the program is ending: nothing more is done
    if (!result.written()) return tell(window, L"cant create file!", result, result.failure);
    if (const std::wstring problem = window.handOver(result.path); !problem.empty())
        tell(window, L"cant open page!", result, problem);
}

// preview.html in the program's folder; where that folder cannot be written (a program
// installed under Program Files), in the user's local application data instead.
std::vector<win::PagePlace> previewPlaces() {
    std::vector<win::PagePlace> places{{win::programFolder() + L"\\preview.html"}};
    if (const std::wstring localData = win::localAppDataFolder(); !localData.empty())
        places.push_back({localData + L"\\kromatex\\preview.html", true});
    return places;
}

// The folder of the path box's picture, where that folder exists.
std::wstring pictureFolder(const MainWindow& window) {
    const std::filesystem::path picture(window.pathNamed());
    std::error_code ignored;
    const std::filesystem::path folder = picture.parent_path();
    return !folder.empty() && std::filesystem::is_directory(folder, ignored) ? folder.wstring()
                                                                             : std::wstring();
}

std::wstring firstOf(std::initializer_list<std::wstring> folders) {
    for (const std::wstring& folder : folders)
        if (!folder.empty()) return folder;
    return win::programFolder();
}

}  // namespace

void previewCommand(MainWindow& window) {
    window.tellWhichPicture();
    window.setMessagePosition(0);  // the page begins with the first character
    handOverOrTell(window, runPageJob(window, window.hwnd(), true, previewPlaces()));
}

// The save dialog suggests the picture's name as a page, in the folder of the last page saved,
// or the first time in the picture's own; a pasted picture, pasted.html in the last folder used
// (the user's Pictures folder the first time).
void makeHtmlCommand(MainWindow& window) {
    const std::filesystem::path picture(window.pathNamed());
    const bool pasted = window.pictureWasPasted() && window.pathNamed() == window.picturePath();
    const std::wstring name = pasted               ? L"pasted.html"
                              : picture.has_stem() ? picture.stem().wstring() + L".html"
                                                   : std::wstring();
    const std::wstring path = mdlCommDlgs::askForPagePath(
        window.hwnd(),
        firstOf({window.pageFolder(), pasted ? win::picturesFolder() : pictureFolder(window)}),
        name);
    if (!path.empty()) makeHtmlPage(window, path);
}

void makeHtmlPage(MainWindow& window, const std::wstring& path) {
    window.tellWhichPicture();
    // The save dialog has asked before a file there is replaced.
    const win::PagePlace place{path, false, true};
    const win::PageResult result = runPageJob(window, nullptr, false, {&place, 1});
    if (result.written()) window.setPageFolder(std::filesystem::path(path).parent_path().wstring());
    handOverOrTell(window, result);
}

// The browse dialog opens in the folder of the picture named in the path box, or else in the
// user's Pictures folder.
void browseCommand(MainWindow& window) {
    const std::wstring path = mdlCommDlgs::browseForPicture(
        window.hwnd(), firstOf({pictureFolder(window), win::picturesFolder()}));
    if (!path.empty()) window.showPicturePath(path);
}

}  // namespace kromatex::ui
