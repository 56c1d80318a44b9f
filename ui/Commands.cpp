#include "Commands.h"

#include "MainWindow.h"
#include "MessagePump.h"
#include "PageFile.h"
#include "ProgramFolder.h"
#include "ProgressWindow.h"
#include "SettingsWindow.h"
#include "Text.h"
#include "convertPicture.h"
#include "mdlCommDlgs.h"

#include <chrono>
#include <filesystem>

namespace kromatex::ui {

namespace {

using Clock = std::chrono::steady_clock;

// Lets the windows run about once a frame: often enough to repaint and to see "halt" at once,
// seldom enough that the conversion goes at full speed.
class FramePump {
  public:
    bool operator()() {
        const Clock::time_point now = Clock::now();
        if (now - last_ < kFrame) return true;
        last_ = now;
        return pumpPendingMessages();
    }

  private:
    static constexpr auto kFrame = std::chrono::milliseconds(15);
    Clock::time_point last_ = Clock::now();
};

struct Opened {
    std::unique_ptr<PageFile> page;
    std::wstring path;
    std::wstring reason;  // why no page could be opened
};

Opened openPage(const std::wstring& path) {
    auto opened = PageFile::open(path);
    if (auto* reason = std::get_if<std::wstring>(&opened)) return {nullptr, path, *reason};
    return {std::move(std::get<std::unique_ptr<PageFile>>(opened)), path, {}};
}

// preview.html in the program's folder; where that folder cannot be written (a program
// installed under Program Files), in the user's local application data instead.
Opened openPreviewPage() {
    Opened opened = openPage(programFolder() + L"\\preview.html");
    if (opened.page) return opened;
    const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (size == 0) return opened;
    std::wstring localData(size, L'\0');
    localData.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", localData.data(), size));
    const std::filesystem::path folder = std::filesystem::path(localData) / L"kromatex";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    Opened fallback = openPage((folder / L"preview.html").wstring());
    return fallback.page ? std::move(fallback) : std::move(opened);
}

enum class Finish { Written, Failed, ProgramEnding };

// Converts the window's picture into the opened page and puts the page in place.
Finish convertInto(MainWindow& window, Opened& opened, bool canHalt) {
    if (!opened.page) return Finish::Failed;
    const ConversionSettings settings = window.frmAdvanced().settings();
    const std::u32string message = codePoints(windowText(window.control(MainWindow::txtMsg)));
    MessageCycler cycler(message.size(), readLeadingNumber(window.txtMsgTag()));
    ConversionCallbacks callbacks{
        [&window](int percent) { window.frmProgress().chgProgress(percent); }, FramePump{},
        nullptr};
    if (canHalt) callbacks.haltRequested = [&window] { return !window.frmProgress().isVisible(); };
    const RunOutcome outcome =
        convertPicture(*opened.page, window.picTable(), settings, message, cycler, callbacks);
    window.txtMsgTag() = std::to_string(cycler.position());
    if (outcome.end == RunEnd::Abandoned) return Finish::ProgramEnding;
    if (outcome.end == RunEnd::WriteFailed || !opened.page->commit()) {
        opened.reason =
            fromUtf8(outcome.end == RunEnd::WriteFailed ? outcome.failure : opened.page->failure());
        return Finish::Failed;
    }
    return Finish::Written;
}

// Puts the windows back and hands the page over, or says why there is none.
void finish(MainWindow& window, Finish finish, Opened& opened) {
    if (finish == Finish::ProgramEnding) return;  // the windows are going; nothing more is written
    opened.page.reset();
    window.frmProgress().unload();
    EnableWindow(window.hwnd(), TRUE);
    SetActiveWindow(window.hwnd());
    if (finish == Finish::Written) {
        window.handOver(opened.path);
        return;
    }
    const std::wstring text = L"cant create file!\n\n" + opened.path + L"\n" + opened.reason;
    MessageBoxW(window.hwnd(), text.c_str(), L"kromatex", MB_OK);
}

}  // namespace

void previewCommand(MainWindow& window) {
    EnableWindow(window.hwnd(), FALSE);
    window.frmProgress().show(window.hwnd(), window.hwnd());
    window.txtMsgTag().assign(1, '0');  // the page begins with the first character
    Opened opened = openPreviewPage();
    finish(window, convertInto(window, opened, true), opened);
}

void makeHtmlCommand(MainWindow& window) {
    const std::wstring path = mdlCommDlgs::askForPagePath(window.hwnd());
    if (!path.empty()) makeHtmlPage(window, path);
}

void makeHtmlPage(MainWindow& window, const std::wstring& path) {
    window.frmProgress().show(nullptr, window.hwnd());
    EnableWindow(window.hwnd(), FALSE);
    Opened opened = openPage(path);
    finish(window, convertInto(window, opened, false), opened);
}

void browseCommand(MainWindow& window) {
    const std::wstring path = mdlCommDlgs::browseForPicture(window.hwnd());
    if (!path.empty()) SetWindowTextW(window.control(MainWindow::txtPathBmp), path.c_str());
}

}  // namespace kromatex::ui
