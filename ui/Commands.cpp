#include "Commands.h"

#include "Clipboard.h"
#include "Folders.h"
#include "MainWindow.h"
#include "MessagePump.h"
#include "ModalScope.h"
#include "PageFile.h"
#include "PageJob.h"
#include "PagePicture.h"
#include "PathNames.h"
#include "SystemText.h"
#include "LargePageQuestion.h"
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

// The page a command makes: the settings' own; where that page would be larger than browsers
// show well, what the user answers (a narrower page, the whole picture compact, or the page as
// the settings make it), or the answer kept from before; none where the user cancels. Asked
// before anything is chosen or written.
std::optional<PageShape> shapeForRun(MainWindow& window) {
    // The page's header and footer live in the settings window: without it there is no page.
    if (!window.frmAdvanced().hwnd()) return PageShape{};
    const int set = window.frmAdvanced().pageWidth();
    const auto large = window.largePage();
    if (!large) return PageShape{set, false};
    const int wide = window.picTable().width(), high = window.picTable().height();
    // The whole picture as a compact page, as wide as a compact page may be.
    const int compactColumns = wide > kMostCompactColumns ? kMostCompactColumns : 0;
    const PageEstimate compact =
        win::estimateJobPage(window.pageJob(compactColumns, win::PageFormat::Html, true));
    LargePageAnswer answer = LargePageAnswer::Cancel;
    if (const auto kept = keptLargePageAnswer()) {
        answer = *kept;
    } else {
        const LargePageReply reply =
            askAboutLargePage(window.hwnd(), {*large, compact, set, wide, high});
        answer = reply.answer;
        if (reply.keep && answer != LargePageAnswer::Cancel) keepLargePageAnswer(answer);
    }
    switch (answer) {
        case LargePageAnswer::Narrower:
            return PageShape{kNarrowerColumns, false};
        case LargePageAnswer::Compact:
            return PageShape{compactColumns, true};
        case LargePageAnswer::Full:
            return PageShape{set, false};
        case LargePageAnswer::Cancel:
            return std::nullopt;
    }
    return std::nullopt;
}

// Why the page cannot be saved at `path`: a picture of the user's there, or a name of a picture
// kind that a page is not; as a picture, drawn too large (with the width that would fit), or in a
// colour it cannot draw; empty where it can.
std::wstring pageRefusal(MainWindow& window, PageShape shape, const std::wstring& path) {
    const int columns = shape.columns;
    if (const auto problem = win::pageNameProblem(win::pagePathOf(path)))
        return std::filesystem::path(path).filename().wstring() + L" " + *problem +
               L"; choose another name";
    const win::PageFormat format = win::pageFormatOf(path);
    if (!win::isPicture(format)) return {};
    const win::PageJob job = window.pageJob(columns, format);
    const auto problem = pagePictureProblemOf(window.picTable().width(), window.picTable().height(),
                                              columns, job.cellAspect, job.settings, job.message,
                                              win::mostPictureSide(format));
    return problem ? win::fromUtf8(*problem) : std::wstring();
}

// Runs the page job of the window's inputs in `shape`, with the main window disabled and the
// progress window shown (owned by `progressOwner`); the windows are back when it returns,
// however it returns.
win::PageResult runPageJob(MainWindow& window, HWND progressOwner, bool canHalt,
                           std::span<const win::PagePlace> places, PageShape shape) {
    // The page's header and footer live in the settings window: without it there is no page.
    if (!window.frmAdvanced().hwnd())
        return {RunEnd::WriteFailed, window.messagePosition(), places.front().path,
                L"the settings window cannot be made, so the page's header and footer are not "
                L"known"};
    ProgressWindow& progress = window.frmProgress();
    const MainWindow::PictureHold hold(window);  // the rows cannot change under the run
    int madeColumns = 0;  // as the job chose them (for mail, as wide as keeps it small)
    const win::PageResult result = [&] {
        const ModalScope running(
            window.hwnd(), [&] { progress.show(progressOwner, window.hwnd()); },
            [&progress] { progress.unload(); });
        win::PageJob job =
            window.pageJob(shape.columns, win::pageFormatOf(places.front().path), shape.compact);
        job.callbacks = ConversionCallbacks{
            [&progress](int percent) { progress.chgProgress(percent); }, FramePump{}, nullptr};
        if (canHalt) job.callbacks.haltRequested = [&progress] { return !progress.isVisible(); };
        madeColumns = job.columns;
        for (const win::PagePlace& place : places) win::removeLeftoverPagesBeside(place.path);
        return win::makePage(job, places);
    }();
    window.setMessagePosition(result.messagePosition);
    // Another page than the settings ask for was the user's answer, or the width of a page for
    // mail was chosen: said once it is made.
    if (window.hwnd() && result.written()) {
        if (window.frmAdvanced().settings().mail && shape.columns == 0)
            window.tellMailPage(madeColumns);
        else if (shape.compact && !window.frmAdvanced().settings().compact)
            window.tellCompactPage();
        else if (shape.columns != window.frmAdvanced().pageWidth())
            window.tellNarrowerPage(shape.columns);
    }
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
    if (!window.namesThePictureShown()) return;
    const std::optional<PageShape> shape = shapeForRun(window);
    if (!shape) return;
    window.setMessagePosition(0);  // the page begins with the first character
    handOverOrTell(window, runPageJob(window, window.hwnd(), true, previewPlaces(), *shape));
}

// The save dialog suggests the picture's name as a page, in the folder of the last page saved,
// or the first time in the picture's own; a pasted picture, pasted.html in the last folder used
// (the user's Pictures folder the first time).
void makeHtmlCommand(MainWindow& window) {
    if (!window.namesThePictureShown()) return;
    const std::optional<PageShape> shape = shapeForRun(window);
    if (!shape) return;
    const std::filesystem::path picture(window.pathNamed());
    const bool pasted = window.pictureWasPasted() && window.pathNamed() == window.picturePath();
    const std::wstring name = pasted               ? L"pasted.html"
                              : picture.has_stem() ? picture.stem().wstring() + L".html"
                                                   : std::wstring();
    const std::wstring path = mdlCommDlgs::askForPagePath(
        window.hwnd(),
        firstOf({window.pageFolder(), pasted ? win::picturesFolder() : pictureFolder(window)}),
        name, [&](const std::wstring& chosen) { return pageRefusal(window, *shape, chosen); });
    if (!path.empty()) makeHtmlPage(window, path, *shape);
}

void makeHtmlPage(MainWindow& window, const std::wstring& path, std::optional<PageShape> shape) {
    if (!window.namesThePictureShown()) return;
    const win::PagePlace place{path};
    const win::PageResult result =
        runPageJob(window, nullptr, false, {&place, 1},
                   shape.value_or(PageShape{window.frmAdvanced().pageWidth(), false}));
    if (result.written()) window.setPageFolder(std::filesystem::path(path).parent_path().wstring());
    handOverOrTell(window, result);
}

void copyPageCommand(MainWindow& window) {
    if (!window.namesThePictureShown() || !window.frmAdvanced().hwnd()) return;
    const win::PageJob job =
        window.pageJob(window.frmAdvanced().pageWidth(), win::PageFormat::Html, false, true);
    auto copy = win::pageCopyOf(job);
    std::optional<std::wstring> problem;
    if (auto* failed = std::get_if<std::wstring>(&copy))
        problem = *failed;
    else
        problem = win::putPageOnClipboard(window.hwnd(), std::get<win::PageCopy>(copy));
    window.tellCopiedPage(job.columns > 0 ? job.columns : window.picTable().width(), problem);
}

// The browse dialog opens in the folder of the picture named in the path box, or else in the
// user's Pictures folder.
void browseCommand(MainWindow& window) {
    const std::wstring path = mdlCommDlgs::browseForPicture(
        window.hwnd(), firstOf({pictureFolder(window), win::picturesFolder()}));
    if (!path.empty()) window.showPicturePath(path);
}

}  // namespace kromatex::ui
