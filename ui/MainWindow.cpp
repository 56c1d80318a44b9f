/*
 * Runs the main window, where a picture path and a message are entered and the commands that make
 * a page are started. A changed path or a paste becomes a request to loader_; its answer comes
 * back as kPictureLoaded, and pictureLoaded shows it only if it carries the newest ticket. A
 * preview or make html click during a load waits in waitingCommand_ until that answer is in. For a
 * page, pageJob joins the picture shown, the settings and the message into one job, which the
 * large-page hint uses too. PictureHold puts off path changes while a run needs the picture to
 * stay.
 */
#include "MainWindow.h"

#include "ClipboardPicture.h"
#include "PageJob.h"
#include "Commands.h"
#include "MessagePump.h"
#include "MessageCycler.h"
#include "PathNames.h"
#include "convertPicture.h"
#include "ProgressWindow.h"
#include "SettingsWindow.h"
#include "ShellHandOver.h"
#include "SystemText.h"
#include "WindowText.h"

#include <commctrl.h>
#include <shellapi.h>

namespace kromatex::ui {

namespace {

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kTextBox = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

constexpr UINT kPictureLoaded = WM_APP + 1;  // a result waits in the loader

}  // namespace

// loader_ must be declared before picTable_ in the class, because its decoding() is called while
// picTable_ is built; the declaration order decides this, not the order of this list.
MainWindow::MainWindow()
    : picTable_(GetDpiForSystem(), loader_.decoding()), handOver_(win::openWithShell) {}

// Defined here and not in the header, which only forward-declares SettingsWindow and
// ProgressWindow: unique_ptr needs the complete types to delete them.
MainWindow::~MainWindow() = default;

bool MainWindow::create() {
    using C = Control;
    // Created in tab order: path, "...", "preview", "make html", "advanced", message.
    // clang-format off
    const ControlDesign controls[] = {
        {C::txtPathBmp, L"EDIT", kTextBox, WS_EX_CLIENTEDGE, {630, 90, 2385, 315}, L"", nullptr},
        {C::label1, L"STATIC", kLabel, 0, {180, 180, 405, 195}, L"img:", nullptr},
        {C::cmdBrowseBmp, L"BUTTON", kButton, 0, {3060, 120, 285, 300}, L"...", nullptr},
        {C::cmdPreview, L"BUTTON", kButton, 0, {1200, 960, 1005, 315}, L"preview", nullptr},
        {C::cmdmakeHTML, L"BUTTON", kButton | BS_DEFPUSHBUTTON, 0, {2220, 960, 1125, 315}, L"make html", nullptr},
        {C::cmdAdvanced, L"BUTTON", kButton, 0, {180, 960, 1005, 315}, L"advanced", nullptr},
        {C::txtMsg, L"EDIT", kTextBox, WS_EX_CLIENTEDGE, {630, 480, 2715, 315}, L"#", nullptr},
        {C::Label2, L"STATIC", kLabel, 0, {180, 570, 405, 195}, L"msg:", nullptr},
    };
    // clang-format on
    if (!Window::create(L"frmKROMATEX", L"kromatex.. [by morvelin..!",
                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                        WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES, nullptr, 3480, 1410, controls,
                        L"Arial"))
        return false;
    // There is a window handle to report to only from here on, so no load may be requested before
    // this.
    loader_.notify(hwnd(), kPictureLoaded);
    picTable_.captureReferenceColor();
    // "Copy page" in the system menu, the place of a small tool's extra command, which leaves
    // the designed window as it is.
    if (const HMENU menu = GetSystemMenu(hwnd(), FALSE)) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kCopyPageItem, L"Copy page\tCtrl+Shift+C");
    }
    SetFocus(control(txtPathBmp));
    return true;
}

std::u32string MainWindow::message() const {
    return win::codePoints(windowText(control(txtMsg)));
}

// The position travels as decimal text: kromatex::nowchar moves it on inside the string, and the
// number is read back from there. The message box is read afresh on each call, so an edit between
// two calls counts at once.
std::optional<char32_t> MainWindow::nowchar() {
    std::string position = std::to_string(messagePosition_);
    const std::optional<char32_t> next = kromatex::nowchar(message(), position);
    messagePosition_ = readLeadingNumber(position);
    return next;
}

// The object is made once, but its window is made again whenever the handle is gone. The result of
// create is not passed on, so callers that depend on the window test hwnd() themselves.
SettingsWindow& MainWindow::frmAdvanced() {
    if (!frmAdvanced_) frmAdvanced_ = std::make_unique<SettingsWindow>();
    if (!frmAdvanced_->hwnd()) frmAdvanced_->create(hwnd());
    return *frmAdvanced_;
}

ProgressWindow& MainWindow::frmProgress() {
    if (!frmProgress_) frmProgress_ = std::make_unique<ProgressWindow>();
    if (!frmProgress_->hwnd()) frmProgress_->create();
    return *frmProgress_;
}

// Holds nest, and only the last one to end starts the load. With two holds and three path changes,
// the first destructor leaves holds_ at 1 and returns; the second reaches 0 and loads once, taking
// the path box's text as it is then.
MainWindow::PictureHold::~PictureHold() {
    if (--window_.holds_ > 0 || !window_.pathChangedInHold_ || !window_.hwnd()) return;
    window_.pathChangedInHold_ = false;
    try {
        window_.pathChanged();
    } catch (...) {  // nothing escapes a destructor; the path stays for the next change
    }
}

// The picture the path names is loaded on the loader's thread; the window takes input
// meanwhile, and a newer path overtakes it.
void MainWindow::pathChanged() {
    // Setting an edit control's text sends EN_CHANGE before SetWindowTextW returns, so this flag
    // keeps the label of a pasted picture from being loaded as a path.
    if (pastedText_) return;
    if (holds_ > 0) {
        pathChangedInHold_ = true;
        return;
    }
    // The arguments are evaluated before the call, so the loading mark and the new ticket are in
    // place before the loader can answer.
    loader_.request(pathNamed(), picTable_.background(), framesWanted(), beginLoad());
    applyEnablingRule();
}

bool MainWindow::framesWanted() {
    // Kept so that showAdvanced can tell whether "animate" has changed since the last load.
    framesAsked_ = frmAdvanced().hwnd() && frmAdvanced().animates();
    return framesAsked_;
}

// Raising the ticket makes every earlier load stale: with load 4 under way, a new path gets ticket
// 5, and the result of 4 is dropped when it arrives. waitingCommand_ is left alone, so a command
// pressed during load 4 runs after load 5.
std::uint64_t MainWindow::beginLoad() {
    loadProblem_.clear();
    largePageHint_.clear();
    balloon_.hide();
    // loading() tests only for a non-null value; the 1 has no other meaning.
    SetPropW(hwnd(), kLoadingProperty, reinterpret_cast<HANDLE>(1));
    return ++loadTicket_;
}

void MainWindow::pictureLoaded() {
    std::optional<win::PictureLoader::Result> result = loader_.take();
    // The loading mark stays set on this return, since the newer load is still to come.
    if (!result || result->ticket != loadTicket_) return;  // a newer path was asked for
    // Must go before the waiting command is started below: command() would otherwise see a load in
    // progress and put the command back to wait.
    RemovePropW(hwnd(), kLoadingProperty);
    if (auto* loaded = std::get_if<win::PictureTable::LoadedPicture>(&result->outcome)) {
        picTable_.show(std::move(*loaded));
        pasted_ = result->path.empty();
        picturePath_ = result->path;
        if (pasted_) {
            // The path box says what is shown, which names no file to load.
            picturePath_ = L"(pasted picture " + std::to_wstring(picTable_.width()) + L" x " +
                           std::to_wstring(picTable_.height()) + L")";
            // The label goes into both picturePath_ and the box, the two texts
            // namesThePictureShown compares. As pathChanged returns early under the flag, the
            // buttons are updated here instead.
            pastedText_ = true;
            SetWindowTextW(control(txtPathBmp), picturePath_.c_str());
            pastedText_ = false;
            applyEnablingRule();
        }
        if (picTable_.cutShort())
            balloon_.show(control(txtPathBmp), L"a picture cut short",
                          (pasted_ ? std::wstring(L"the pasted picture") : picturePath_) +
                              L" is cut short: the page shows the part that decodes.",
                          Balloon::Kind::Warning);
        else
            hintAtLargePage();
    } else if (const auto& outcome = std::get<win::PictureTable::LoadOutcome>(result->outcome);
               outcome.end == win::PictureTable::LoadEnd::Failed) {
        // Neither picTable_ nor picturePath_ is touched, so the earlier picture's path no longer
        // matches the box and namesThePictureShown turns a command down.
        tellLoadProblem(result->path.empty() ? L"the pasted picture" : result->path,
                        outcome.reason);
    }
    // Windows asks for a pointer only when the mouse moves, so the busy pointer would otherwise
    // stay under a mouse at rest.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    // The id is cleared before the command runs, so one press starts one run. The button is tested
    // again because a text box may have been emptied during the load. This step is reached after a
    // failed load too.
    if (const int id = std::exchange(waitingCommand_, 0); id != 0 && commandEnabled(id))
        command(id);
}

void MainWindow::command(int id) {
    if (loading()) {
        // Only one command can wait: a second press replaces the first.
        waitingCommand_ = id;
        balloon_.show(control(txtPathBmp), L"the picture is loading",
                      L"The page is made as soon as the picture is loaded.",
                      Balloon::Kind::Information);
        return;
    }
    if (id == cmdPreview)
        previewCommand(*this);
    else
        makeHtmlCommand(*this);
}

// Setting the text raises EN_CHANGE, so pathChanged has already run when the caret is moved. An
// equal start and end in EM_SETSEL select nothing and put the caret behind the last character.
void MainWindow::showPicturePath(const std::wstring& path) {
    const HWND box = control(txtPathBmp);
    SetWindowTextW(box, path.c_str());
    const auto end = static_cast<WPARAM>(path.size());
    SendMessageW(box, EM_SETSEL, end, static_cast<LPARAM>(end));
    SendMessageW(box, EM_SCROLLCARET, 0, 0);
}

std::wstring MainWindow::pathNamed() const {
    return win::unquotedPath(windowText(control(txtPathBmp)));
}

void MainWindow::openPictures(const std::vector<std::wstring>& pictures) {
    if (pictures.empty()) return;
    showPicturePath(win::unquotedPath(pictures.front()));
    // The balloon has to come after showPicturePath, whose load hides any balloon in beginLoad.
    if (pictures.size() > 1)
        balloon_.show(control(txtPathBmp), L"one picture at a time",
                      L"kromatex takes one picture at a time: " + pictures.front(),
                      Balloon::Kind::Information);
}

bool MainWindow::pasteKey(HWND focus) {
    if (focus == control(txtMsg)) return false;
    if (focus == control(txtPathBmp) && IsClipboardFormatAvailable(CF_UNICODETEXT)) return false;
    ClipboardPicture found = pictureOnClipboard(hwnd());
    if (found.kind == ClipboardPicture::File) {
        showPicturePath(found.path);
        return true;
    }
    if (found.kind == ClipboardPicture::Data) {
        // Bytes go straight to the loader without passing through the path box; pictureLoaded
        // knows such a result by its empty path. A picture that fails to decode is reported there,
        // not here.
        loader_.request(std::move(found.bytes), picTable_.background(), framesWanted(),
                        beginLoad());
        return true;
    }
    balloon_.show(control(txtPathBmp), L"nothing to paste",
                  found.kind == ClipboardPicture::Unreadable
                      ? L"The clipboard cannot be read now; try again."
                  : found.kind == ClipboardPicture::Damaged
                      ? L"The picture on the clipboard is damaged: its bitmap is not whole."
                      : L"The clipboard holds no picture, no copied picture file and no path.",
                  Balloon::Kind::Information);
    // The key counts as taken even when nothing could be pasted, so the control does not handle it
    // as well.
    return true;
}

void MainWindow::tellNarrowerPage(int columns) {
    balloon_.show(control(txtPathBmp), L"a page " + std::to_wstring(columns) + L" characters wide",
                  L"As chosen, the page has " + std::to_wstring(columns) +
                      L" characters a row. A width under \"advanced\" sets one for every page.",
                  Balloon::Kind::Information);
}

void MainWindow::tellCopiedPage(int columns, const std::optional<std::wstring>& problem) {
    if (problem) {
        balloon_.show(control(txtPathBmp), L"nothing copied", *problem, Balloon::Kind::Warning);
        return;
    }
    balloon_.show(control(txtPathBmp), L"the page is copied",
                  L"The page, " + std::to_wstring(columns) +
                      L" characters a row, is on the clipboard: paste it into a mail or a "
                      L"document, or as a picture or plain text.",
                  Balloon::Kind::Information);
}

void MainWindow::tellMailPage(int columns) {
    balloon_.show(control(txtPathBmp), L"a page for mail",
                  L"The page for mail is " + std::to_wstring(columns) +
                      L" characters a row, under 100 kB, which mail clients keep whole. A width "
                      L"under \"advanced\" sets another.",
                  Balloon::Kind::Information);
}

void MainWindow::tellCompactPage() {
    balloon_.show(control(txtPathBmp), L"a compact page",
                  L"As chosen, the page is compact: one character a pixel, which browsers show "
                  L"in seconds. \"compact\" under \"advanced\" makes every page so.",
                  Balloon::Kind::Information);
}

bool MainWindow::namesThePictureShown() {
    const std::wstring named = pathNamed();
    // The second test matters before the first load, when an empty path box would equal the empty
    // picturePath_.
    if (named == picturePath_ && !picturePath_.empty()) return true;
    const std::wstring why =
        !loadProblem_.empty() ? loadProblem_ : named + L": no such picture file";
    balloon_.show(control(txtPathBmp), L"no page made", why, Balloon::Kind::Warning);
    return false;
}

// A page larger than browsers show well: said once, as the picture is loaded, with where to make
// it smaller (the commands ask again before they write one).
void MainWindow::hintAtLargePage() {
    // At the width set, if any: a width that still makes a large page is told of too.
    const auto page = largePage();
    if (!page) return;
    largePageHint_ = std::to_wstring(picTable_.width()) + L" x " +
                     std::to_wstring(picTable_.height()) + L" pixels: the page will hold " +
                     std::to_wstring(page->characters) + L" characters, about " +
                     win::inMegabytes(page->bytes) +
                     L". A smaller width under \"advanced\" makes it smaller.";
    balloon_.show(control(txtPathBmp), L"a large page", largePageHint_, Balloon::Kind::Information,
                  Balloon::Place::BelowWindow);
}

// Builds a full job, so a height limit, mail or compact set under "advanced" already counts in the
// estimate. The message position is only read.
std::optional<PageEstimate> MainWindow::largePage() {
    return win::largePageOf(pageJob(frmAdvanced().pageWidth(), win::PageFormat::Html));
}

win::PageJob MainWindow::pageJob(int columns, win::PageFormat format, bool compact, bool mail) {
    win::PageJob job{picTable_, frmAdvanced().settings(), message(), messagePosition_};
    // Mail wins over compact: with both asked for, by argument or by settings, the job is a mail
    // page and compact is false.
    mail = mail || job.settings.mail;
    if (mail) job.settings = job.settings.forMail();
    job.settings.compact = !mail && (job.settings.compact || compact);
    job.columns = columns;
    // The order matters: the height step reads job.cellAspect and may change job.columns, after
    // which the rows have to be laid out again. A height of 0 sets no limit.
    win::layOutRows(job);
    // A height set: the widest page within it and the width.
    if (const int height = frmAdvanced().pageHeight(); height > 0) {
        job.columns =
            columnsWithin(picTable_.width(), picTable_.height(), columns, height, job.cellAspect);
        win::layOutRows(job);
    }
    // The flag tells whether the caller set a width, so it looks at the argument and not at
    // job.columns. With columns 0 and a height set, job.columns may have been changed above, yet
    // the flag stays false.
    if (mail) win::makeMailPage(job, columns > 0);
    job.pictureFile = picTable_.pictureFile();
    job.format = format;
    job.animation = picTable_.animation();  // loaded for "animate", every frame is on the page
    return job;
}

// Told without a modal box, so that typing goes on.
void MainWindow::tellLoadProblem(const std::wstring& path, const std::wstring& reason) {
    // Kept beyond the balloon, so that namesThePictureShown can repeat the reason until the next
    // load clears it.
    loadProblem_ = path + L": " + reason;
    balloon_.show(control(txtPathBmp), L"no picture loaded", loadProblem_, Balloon::Kind::Warning);
}

// A file dropped anywhere on the window, the path box included, goes into the path box, which
// loads it as typing does; only the first file of a drop counts, and a folder none.
void MainWindow::fileDropped(HDROP drop) {
    // The first call returns the length without the terminating null, while the second needs room
    // for it. For C:\a.png that is 8 characters, a buffer of 9, and a resize back to 8. Length 0
    // leaves the path empty.
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    path.resize(length > 0 ? DragQueryFileW(drop, 0, path.data(), length + 1) : 0);
    // The path has been copied by now, and releasing the drop before the tests below covers every
    // return.
    DragFinish(drop);
    // While a run goes on the window is disabled, and a drop posted to it changes nothing.
    if (path.empty() || !IsWindowEnabled(hwnd())) return;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    showPicturePath(path);
}

// Looks only at whether both boxes hold text; whether the path names the picture shown is for
// namesThePictureShown to settle.
void MainWindow::applyEnablingRule() {
    const bool enabled =
        GetWindowTextLengthW(control(txtMsg)) > 0 && GetWindowTextLengthW(control(txtPathBmp)) > 0;
    EnableWindow(control(cmdPreview), enabled);
    EnableWindow(control(cmdmakeHTML), enabled);
}

void MainWindow::showAdvanced() {
    frmAdvanced().showModal();
    // A picture named by its path is loaded again, with or without its frames, once "animate"
    // says otherwise than when it was loaded.
    if (hwnd() && frmAdvanced().hwnd() && frmAdvanced().animates() != framesAsked_ && !pasted_)
        pathChanged();
}

LRESULT MainWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam), code = HIWORD(wParam);
            if (code == EN_CHANGE && id == txtPathBmp)
                pathChanged();
            else if (code == EN_CHANGE && id == txtMsg)
                applyEnablingRule();
            else if (code == BN_CLICKED && id == cmdAdvanced)
                showAdvanced();
            else if (code == BN_CLICKED && id == cmdBrowseBmp)
                browseCommand(*this);
            // A disabled command cannot be started, whatever sends the click.
            else if (code == BN_CLICKED && (id == cmdPreview || id == cmdmakeHTML) &&
                     commandEnabled(id))
                command(id);
            return 0;
        }
        // IsDialogMessageW asks this to learn which button Enter presses.
        case DM_GETDEFID:
            return MAKELRESULT(cmdmakeHTML, DC_HASDEFID);
        case kPictureLoaded:
            pictureLoaded();
            return 0;
        case kPasteKey:
            // A false answer becomes 0, on which dispatchMessage lets the key go on to the
            // control.
            return pasteKey(reinterpret_cast<HWND>(wParam));
        case kCopyPageKey:
            copyPageCommand(*this);
            return TRUE;
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of wParam itself, so they are masked off: 0x0113
            // still matches 0x0110.
            if ((wParam & 0xFFF0) == kCopyPageItem) {
                copyPageCommand(*this);
                return 0;
            }
            // Moving, minimizing and closing arrive here too and need the default handling.
            return Window::onMessage(message, wParam, lParam);
        case WM_SETCURSOR:  // the pointer of work going on in the background while it loads
            // Borders and caption keep their own pointers; TRUE stops further processing, which
            // could set another one.
            if (loading() && LOWORD(lParam) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
                return TRUE;
            }
            return Window::onMessage(message, wParam, lParam);
        case WM_DROPFILES:
            fileDropped(reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_CLOSE:
            DestroyWindow(hwnd());
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);  // the whole program ends with this window
            return 0;
        default:
            return Window::onMessage(message, wParam, lParam);
    }
}

}  // namespace kromatex::ui
