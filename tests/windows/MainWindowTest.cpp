/*
 * Tests the main window by driving a real one: a fixture creates and shows it for each test, the
 * test sends messages, keys, drops or pastes, and then reads back the controls, the loaded picture
 * and the balloon. Most results can be read as soon as the message returns; where messages are
 * posted, pump() has to run before anything is checked. The last tests start the built program
 * instead and watch it from outside through window handles and its process handle. The clipboard
 * and the focus are shared with the whole desktop, so what was on the clipboard is lost.
 */
#include "MainWindow.h"

#include "CliRunner.h"
#include "Driving.h"
#include "Fixtures.h"
#include "Handles.h"
#include "SettingsWindow.h"
#include "SystemText.h"
#include "WindowText.h"

#include <commctrl.h>
#include <shlobj.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace kromatex::testing {
namespace {

using ui::MainWindow;

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the test framework skip the test's body, so no test runs
        // against a window that was not created.
        ASSERT_TRUE(window.create());
        ShowWindow(window.hwnd(), SW_SHOW);
        // Handles what creating and showing the window has queued, so that each test starts from a
        // settled window.
        pump();
    }
    HWND control(int id) const { return window.control(id); }
    bool enabled(int id) const { return IsWindowEnabled(control(id)) != FALSE; }
    // The two commands must be enabled or disabled together, so their states are compared on every
    // call and either one can stand for both. The check is an EXPECT because an ASSERT needs a
    // function that returns void.
    bool commandsEnabled() const {
        EXPECT_EQ(enabled(MainWindow::cmdPreview), enabled(MainWindow::cmdmakeHTML));
        return enabled(MainWindow::cmdPreview);
    }

    // Members are destroyed in reverse order, so the window goes before the folder whose files it
    // may have loaded. Keep this order.
    ScratchFolder folder;
    MainWindow window;
};

// At the system's dpi: the tests run once at 96 and once at 144 dpi.
TEST_F(MainWindowTest, LayoutAndAttributesAtTheSystemDpi) {
    const UINT dpi = ui::dpiOf(window.hwnd());
    ASSERT_TRUE(dpi == 96 || dpi == 144) << dpi;
    std::printf("the system runs at %u dpi\n", dpi);
    RECT client{};
    GetClientRect(window.hwnd(), &client);
    // The layout scales by dpi / 96: 232 x 94 pixels at 96 dpi become 348 x 141 at 144, one and a
    // half times each.
    EXPECT_EQ(client.right, dpi == 96 ? 232 : 348);
    EXPECT_EQ(client.bottom, dpi == 96 ? 94 : 141);
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control(MainWindow::txtMsg), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    // A negative height asks for the height of the characters without the internal leading. 8.25
    // points are 8.25 * 96 / 72 = 11 pixels at 96 dpi and 16.5 at 144, which rounds to 17.
    EXPECT_EQ(font.lfHeight, dpi == 96 ? -11 : -17) << "8.25 points";
    EXPECT_EQ(ui::windowText(window.hwnd()), L"kromatex.. [by morvelin..!");
    const LONG_PTR style = GetWindowLongPtrW(window.hwnd(), GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);

    // Places are in twips, 1440 to the inch: 15 to a pixel at 96 dpi, 10 at 144. The path box at
    // left 630 is thus expected at pixel 42 or 63. The texts are the ones the window starts with:
    // an empty path and "#" as the message.
    const struct {
        int id;
        const wchar_t* windowClass;
        const wchar_t* text;
        Twips place;
    } controls[] = {
        {MainWindow::label1, L"Static", L"img:", {180, 180, 405, 195}},
        {MainWindow::txtPathBmp, L"Edit", L"", {630, 90, 2385, 315}},
        {MainWindow::cmdBrowseBmp, L"Button", L"...", {3060, 120, 285, 300}},
        {MainWindow::Label2, L"Static", L"msg:", {180, 570, 405, 195}},
        {MainWindow::txtMsg, L"Edit", L"#", {630, 480, 2715, 315}},
        {MainWindow::cmdAdvanced, L"Button", L"advanced", {180, 960, 1005, 315}},
        {MainWindow::cmdPreview, L"Button", L"preview", {1200, 960, 1005, 315}},
        {MainWindow::cmdmakeHTML, L"Button", L"make html", {2220, 960, 1125, 315}},
    };
    for (const auto& c : controls) {
        const HWND child = control(c.id);
        ASSERT_TRUE(child) << c.id;
        wchar_t windowClass[32]{};
        GetClassNameW(child, windowClass, 32);
        // Window class names do not depend on case, so the comparison ignores it too.
        EXPECT_EQ(_wcsicmp(windowClass, c.windowClass), 0) << c.id;
        EXPECT_EQ(ui::windowText(child), c.text);
        const RECT place = clientRectOf(child);
        EXPECT_EQ(place.left, toPixels(c.place.left, dpi)) << c.id;
        EXPECT_EQ(place.top, toPixels(c.place.top, dpi)) << c.id;
        EXPECT_EQ(place.right - place.left, toPixels(c.place.width, dpi)) << c.id;
        EXPECT_EQ(place.bottom - place.top, toPixels(c.place.height, dpi)) << c.id;
        EXPECT_TRUE(IsWindowVisible(child));
        EXPECT_TRUE(IsWindowEnabled(child)) << "every control starts enabled";
    }
    // The default button shows in two places, the button's own style and the id the window answers
    // with. Enter goes by the id and the heavy border by the style, so both must name the same
    // button.
    EXPECT_EQ(GetWindowLongPtrW(control(MainWindow::cmdmakeHTML), GWL_STYLE) & BS_TYPEMASK,
              BS_DEFPUSHBUTTON);
    // The id is in the low word of the answer; the high word only flags that there is one.
    EXPECT_EQ(LOWORD(SendMessageW(window.hwnd(), DM_GETDEFID, 0, 0)), MainWindow::cmdmakeHTML);
}

TEST_F(MainWindowTest, ANewDpiLaysTheWindowOutAgain) {
    // Sends the message Windows sends when a window comes to a monitor of another dpi, then
    // returns the client size, the path box's place and the font height. The suggested rectangle
    // is the window's present one, so the new client size cannot simply be copied from it.
    const auto moveTo = [&](UINT dpi) {
        RECT suggested{};
        GetWindowRect(window.hwnd(), &suggested);
        SendMessageW(window.hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        RECT client{};
        GetClientRect(window.hwnd(), &client);
        LOGFONTW font{};
        GetObjectW(
            reinterpret_cast<HFONT>(SendMessageW(control(MainWindow::txtMsg), WM_GETFONT, 0, 0)),
            sizeof font, &font);
        return std::tuple{client.right, client.bottom,
                          clientRectOf(control(MainWindow::txtPathBmp)), font.lfHeight};
    };
    const auto [width, height, path, fontHeight] = moveTo(144);
    EXPECT_EQ(width, 348);
    EXPECT_EQ(height, 141);
    EXPECT_EQ(path.left, 63);
    EXPECT_EQ(path.top, 9);
    // 2385 twips at 10 to a pixel are 238.5 pixels, so this also pins the rounding up to 239.
    EXPECT_EQ(path.right - path.left, 239);
    EXPECT_EQ(fontHeight, -17) << "8.25 points at 144 dpi";
    // Going back must give the first numbers again exactly; sizes scaled from the previous pixels
    // instead of from the twips would drift by the rounding.
    const auto [backWidth, backHeight, backPath, backFont] = moveTo(96);
    EXPECT_EQ(backWidth, 232);
    EXPECT_EQ(backHeight, 94);
    EXPECT_EQ(backPath.left, 42);
    EXPECT_EQ(backFont, -11);
}

TEST_F(MainWindowTest, FocusStartsInThePathAndTabFollowsTheTabOrder) {
    EXPECT_EQ(GetFocus(), control(MainWindow::txtPathBmp));
    // Six presses go once round and end in the path box where the focus began. The order is not
    // the one the controls have on the window: "advanced" comes after "make html", and the message
    // box last before the path.
    const int order[] = {MainWindow::cmdBrowseBmp, MainWindow::cmdPreview, MainWindow::cmdmakeHTML,
                         MainWindow::cmdAdvanced,  MainWindow::txtMsg,     MainWindow::txtPathBmp};
    for (const int id : order) {
        press(VK_TAB);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
    }
}

TEST_F(MainWindowTest, EnablingRuleFollowsBothTexts) {
    // Only emptiness counts: a single space is text enough in either box, and a path that names no
    // file still leaves the commands enabled. Each step sets both texts and the rule is read after
    // the second, so the steps do not depend on one another.
    const struct {
        const wchar_t* path;
        const wchar_t* message;
        bool enabled;
    } steps[] = {
        {L"x", L"#", true},
        {L"", L"#", false},
        {L"x", L"", false},
        {L"x", L" ", true},
        {L"no such file", L"ab", true},
        {L"", L"", false},
        {L" ", L"#", true},
    };
    for (const auto& step : steps) {
        setText(control(MainWindow::txtPathBmp), step.path);
        setText(control(MainWindow::txtMsg), step.message);
        EXPECT_EQ(commandsEnabled(), step.enabled)
            << ::testing::PrintToString(std::wstring(step.path)) << " "
            << ::testing::PrintToString(std::wstring(step.message));
        // Browsing and the settings stay available whatever the texts are, since they are the way
        // to fill in what is missing.
        EXPECT_TRUE(enabled(MainWindow::cmdBrowseBmp));
        EXPECT_TRUE(enabled(MainWindow::cmdAdvanced));
    }
}

TEST_F(MainWindowTest, TypingAndDeletingAppliesTheRule) {
    // The path is still empty here, which the rule would answer with disabled commands. It runs
    // only when a text changes.
    EXPECT_TRUE(commandsEnabled()) << "the rule is not applied at start";
    SetFocus(control(MainWindow::txtPathBmp));
    type(control(MainWindow::txtPathBmp), L"a");
    EXPECT_TRUE(commandsEnabled());
    EXPECT_EQ(ui::windowText(control(MainWindow::txtPathBmp)), L"a");
    type(control(MainWindow::txtPathBmp), L"\b");
    EXPECT_EQ(ui::windowText(control(MainWindow::txtPathBmp)), L"");
    EXPECT_FALSE(commandsEnabled());
    type(control(MainWindow::txtPathBmp), L"a");
    SetFocus(control(MainWindow::txtMsg));
    // The caret has to stand behind the "#" for the backspace to delete it; at the start of the
    // text the key would remove nothing and the commands would stay enabled.
    press(VK_END);
    type(control(MainWindow::txtMsg), L"\b");
    EXPECT_FALSE(commandsEnabled());
}

TEST_F(MainWindowTest, TypingAPathLoadsThePictureOnceTheTextNamesTheFile) {
    const std::wstring path = folder.write(L"pic.bmp", bitmapFile(quarters(6, 4))).wstring();
    // A second file whose name begins with the picture's whole name: the picture must still load
    // at "pic.bmp", without waiting for a longer name.
    folder.write(L"pic.bmp.txt", {'x'});
    const int blank = window.picTable().width();
    SetFocus(control(MainWindow::txtPathBmp));
    // Types one character at a time and checks after each. The shorter texts name no picture,
    // though some name a drive or a folder, so the width must stay that of the blank table until
    // the last character makes it 6.
    for (std::size_t length = 1; length <= path.size(); ++length) {
        type(control(MainWindow::txtPathBmp), path.substr(length - 1, 1));
        const bool complete = length == path.size();
        EXPECT_EQ(window.picTable().width(), complete ? 6 : blank) << length;
    }
    EXPECT_EQ(window.picTable().point(0, 0), 0x0000FF);
    setText(control(MainWindow::txtPathBmp), L"");
    EXPECT_EQ(window.picTable().width(), 6) << "emptying the path keeps the picture";
}

TEST_F(MainWindowTest, AFileWithNoPictureKeepsThePictureAndSaysWhy) {
    const std::wstring good = folder.write(L"good.bmp", bitmapFile(quarters(6, 4))).wstring();
    const std::wstring bad =
        folder.write(L"bad.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'g'}).wstring();
    setText(control(MainWindow::txtPathBmp), good);
    // Kept to compare at the end: neither the failed load nor the typing after it may touch what
    // was taken from the good picture.
    const std::string reference = window.picTable().referenceColor();
    setText(control(MainWindow::txtPathBmp), bad);
    EXPECT_EQ(window.picTable().width(), 6);
    EXPECT_EQ(ui::windowText(control(MainWindow::txtPathBmp)), bad);
    EXPECT_NE(window.loadProblem().find(bad), std::wstring::npos) << "names the file";
    // Looks through the top-level tooltip windows of the whole desktop and counts only a visible
    // one of this process, since other programs have tooltips as well. It goes by window class
    // because the edit control's own balloon gives no handle to ask for.
    const auto balloonShown = [] {
        for (HWND tip = FindWindowW(TOOLTIPS_CLASSW, nullptr); tip;
             tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) {
            DWORD process = 0;
            GetWindowThreadProcessId(tip, &process);
            if (process == GetCurrentProcessId() && IsWindowVisible(tip)) return true;
        }
        return false;
    };
    EXPECT_TRUE(balloonShown()) << "a balloon on the path box tells the user";
    EXPECT_TRUE(commandsEnabled());
    // Typing goes on: the balloon takes neither the focus nor the keys.
    SetFocus(control(MainWindow::txtPathBmp));
    // End puts the caret behind the path, so the typed "x" is appended. The text then names a file
    // that does not exist, which is no load problem, and the message clears.
    press(VK_END);
    type(control(MainWindow::txtPathBmp), L"x");
    EXPECT_EQ(GetFocus(), control(MainWindow::txtPathBmp));
    EXPECT_EQ(ui::windowText(control(MainWindow::txtPathBmp)), bad + L"x");
    EXPECT_TRUE(window.loadProblem().empty()) << "gone on the next change";
    EXPECT_FALSE(balloonShown());
    EXPECT_EQ(window.picTable().referenceColor(), reference);
}

// A picture whose page would be larger than browsers show well says so as it loads; one whose
// page is smaller (a million characters of four flat quarters are few bytes) does not.
TEST_F(MainWindowTest, APictureOfALargePageHintsAtAWidth) {
    const std::wstring large = folder.write(L"large.bmp", bitmapFile(noise(800, 600))).wstring();
    // 1200 x 900 are 1,080,000 characters, more than twice the 480,000 of the large picture, and
    // yet no hint may come: the hint goes by the bytes of the page, not by the number of
    // characters.
    const std::wstring small =
        folder.write(L"small.bmp", bitmapFile(quarters(1200, 900))).wstring();
    setText(control(MainWindow::txtPathBmp), small);
    EXPECT_TRUE(window.largePageHint().empty()) << "few bytes a character";
    setText(control(MainWindow::txtPathBmp), large);
    const std::wstring& hint = window.largePageHint();
    EXPECT_NE(hint.find(L"800 x 600 pixels"), std::wstring::npos) << ::testing::PrintToString(hint);
    EXPECT_NE(hint.find(L"480000 characters"), std::wstring::npos);
    // 14 MB over 480,000 characters is about 30 bytes for each, as nearly every pixel of noise
    // needs a colour of its own.
    EXPECT_NE(hint.find(L"about 14 MB"), std::wstring::npos) << "a colour a pixel";
    // The hint covers none of the window's buttons.
    ASSERT_TRUE(window.balloon().isShown());
    if (const HWND balloon = window.balloon().window()) {  // the edit's own has no handle
        RECT shown{}, button{}, both{};
        GetWindowRect(balloon, &shown);
        for (const int id : {MainWindow::cmdAdvanced, MainWindow::cmdPreview,
                             MainWindow::cmdmakeHTML, MainWindow::cmdBrowseBmp}) {
            GetWindowRect(control(id), &button);
            // IntersectRect returns zero when the rectangles share no area, so false means that
            // the button stays free to click.
            EXPECT_FALSE(IntersectRect(&both, &shown, &button)) << "button " << id;
        }
    }
    EXPECT_NE(hint.find(L"\"advanced\""), std::wstring::npos);
    EXPECT_TRUE(window.loadProblem().empty());
    EXPECT_TRUE(commandsEnabled());
    SetWindowTextW(window.frmAdvanced().control(ui::SettingsWindow::txtWidth), L"120");
    // The path is changed and set back once the width is in place, so that the hint read below
    // belongs to the new width and not to the load before it.
    setText(control(MainWindow::txtPathBmp), large + L" ");
    setText(control(MainWindow::txtPathBmp), large);
    EXPECT_TRUE(window.largePageHint().empty()) << "no hint with a width set";
}

// The files of a drop, as the shell hands them over: a DROPFILES block in global memory.
TEST_F(MainWindowTest, ADroppedPictureIsLoadedAsATypedPathIs) {
    const std::wstring first = folder.write(L"first.bmp", bitmapFile(quarters(6, 4))).wstring();
    const std::wstring second = folder.write(L"second.bmp", bitmapFile(quarters(9, 3))).wstring();
    const std::wstring text = folder.write(L"text.jpg", {'n', 'o'}).wstring();
    EXPECT_TRUE(GetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    setText(control(MainWindow::txtPathBmp), L"");
    EXPECT_FALSE(commandsEnabled());
    // Dropped on the path box, the drop reaches the main window, which takes files.
    SendMessageW(window.hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf({first, second})), 0);
    pump();
    EXPECT_EQ(ui::windowText(control(MainWindow::txtPathBmp)), first) << "only the first file";
    EXPECT_EQ(window.picTable().width(), 6);
    EXPECT_TRUE(commandsEnabled()) << "the enabling rule follows";
    // A real picture follows the folder and is still not taken: a drop is judged by its first name
    // alone. Pasting a list of files differs, as it searches the list for the first picture.
    SendMessageW(window.hwnd(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(dropOf({folder.path().wstring(), second})), 0);
    pump();
    EXPECT_EQ(ui::windowText(control(MainWindow::txtPathBmp)), first) << "a folder is ignored";
    SendMessageW(window.hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf({text})), 0);
    pump();
    EXPECT_EQ(ui::windowText(control(MainWindow::txtPathBmp)), text);
    EXPECT_FALSE(window.loadProblem().empty()) << "the balloon tells of a file with no picture";
    // SendMessage reaches a disabled window all the same, so the handler itself has to turn the
    // drop away.
    EnableWindow(window.hwnd(), FALSE);  // as during a run
    SendMessageW(window.hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(dropOf({second})), 0);
    pump();
    EXPECT_EQ(ui::windowText(control(MainWindow::txtPathBmp)), text) << "no drop during a run";
    EnableWindow(window.hwnd(), TRUE);
}

// A balloon goes as the edit control's own do: at a key press or a click in the window, when the
// window moves or is deactivated, and when its time is up.
TEST_F(MainWindowTest, ABalloonGoesAtTheNextKeyOrClickOrMoveOrItsTime) {
    const HWND path = window.control(MainWindow::txtPathBmp);
    // Brings up a fresh balloon by naming a file that holds no picture. An ASSERT inside a lambda
    // leaves only the lambda, so a missing balloon is reported and the case goes on.
    const auto withBalloon = [&] {
        setText(path, folder.write(L"not-a-picture.bmp", {'n', 'o'}).wstring());
        ASSERT_TRUE(window.balloon().isShown());
    };
    const HWND message = window.control(MainWindow::txtMsg);
    // The key and the click go to the message box although the balloon belongs to the path box,
    // for use of any control should dismiss it. The right arrow changes no text, which shows that
    // the key itself is enough. The timer message is sent directly, to spare the wait.
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"a key", [&] { SendMessageW(message, WM_KEYDOWN, VK_RIGHT, 1); }},
        {"a click", [&] { SendMessageW(message, WM_LBUTTONDOWN, MK_LBUTTON, 0); }},
        {"a move",
         [&] { SetWindowPos(window.hwnd(), nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }},
        {"deactivation", [&] { SendMessageW(window.hwnd(), WM_ACTIVATE, WA_INACTIVE, 0); }},
        {"its time", [&] { SendMessageW(window.hwnd(), WM_TIMER, ui::Balloon::kTimer, 0); }},
    };
    for (const auto& c : cases) {
        withBalloon();
        c.act();
        EXPECT_FALSE(window.balloon().isShown()) << c.what;
    }
    // Completes the click case, which sent only the press; an edit control holds the mouse capture
    // until the button is released.
    SendMessageW(message, WM_LBUTTONUP, 0, 0);
}

// A path chosen with "..." or dropped shows its end, the file's name.
TEST_F(MainWindowTest, AChosenPathShowsTheFilesName) {
    namespace fs = std::filesystem;
    // Two folder names of 60 characters make a path of over 130, far more than the narrow path box
    // can show at once.
    const fs::path deep = folder.path() / std::wstring(60, L'f') / std::wstring(60, L'g');
    fs::create_directories(deep);
    const std::wstring picture = folder.write(L"x.bmp", bitmapFile(quarters(2, 2))).wstring();
    const fs::path chosen = deep / L"chosen.bmp";
    fs::copy_file(picture, chosen);
    window.showPicturePath(chosen.wstring());
    pump();
    const HWND path = window.control(MainWindow::txtPathBmp);
    // For a single-line edit control this message gives the index of the first visible character.
    // Left at its start the box would answer 0; above 60 it has scrolled well towards the file's
    // name.
    const auto first = static_cast<std::size_t>(SendMessageW(path, EM_GETFIRSTVISIBLELINE, 0, 0));
    EXPECT_GT(first, 60u) << "the box shows the path from its end";
    EXPECT_EQ(window.picTable().width(), 2) << "loaded as typing does";
}

// Text pasted into the message and the header is taken whole, however long.
TEST_F(MainWindowTest, PastedTextIsNotCutShort) {
    // 40,000 characters are more than an edit control accepts by default. That limit holds for
    // typing and pasting but not for text set by a program, so the texts have to be pasted for the
    // test to mean anything.
    std::wstring message(40000, L'a');
    message.back() = L'z';
    const std::wstring header = L"<html><!-- " + std::wstring(40000, L'-') + L" --><body>";
    const HWND messageBox = window.control(MainWindow::txtMsg);
    const HWND headerBox = window.frmAdvanced().control(ui::SettingsWindow::txtHeader);
    ASSERT_TRUE(paste(messageBox, message));
    ASSERT_TRUE(paste(headerBox, header));
    EXPECT_EQ(ui::windowText(messageBox), message);
    EXPECT_EQ(ui::windowText(headerBox), header);
    // Reads the header back through the settings as well, so a buffer too short on that way would
    // show.
    EXPECT_EQ(window.frmAdvanced().settings().header, win::toUtf8(header));
}

TEST_F(MainWindowTest, NowcharCyclesThroughTheMessageBox) {
    // The last character lies outside the 16-bit range and takes two wchar_t in the box, four
    // units for three characters. nowchar must hand it out whole; the fourth call starts again at
    // "a", which leaves the position at 1.
    setText(control(MainWindow::txtMsg), L"a\u00E9\U0001F600");
    std::u32string handedOut;
    for (int i = 0; i < 4; ++i) handedOut += window.nowchar().value();
    EXPECT_EQ(handedOut, U"a\u00E9\U0001F600a");
    EXPECT_EQ(window.messagePosition(), 1u);
}

TEST_F(MainWindowTest, AdvancedShowsTheSettingsModallyUntilOk) {
    bool checked = false;
    // Has to be set up before the click: BM_CLICK is sent and returns only once the settings are
    // closed, so this callback, run from inside the modal loop, is what presses OK. Without it the
    // test would hang.
    after(50, [&] {
        ui::SettingsWindow& settings = window.frmAdvanced();
        EXPECT_TRUE(settings.isVisible());
        EXPECT_FALSE(IsWindowEnabled(window.hwnd())) << "the main window takes no input";
        SendMessageW(settings.control(ui::SettingsWindow::cmdOk), BM_CLICK, 0, 0);
        checked = true;
    });
    SendMessageW(control(MainWindow::cmdAdvanced), BM_CLICK, 0, 0);
    // Proves that the callback ran, since its checks would otherwise be missed in silence.
    EXPECT_TRUE(checked);
    EXPECT_FALSE(window.frmAdvanced().isVisible());
    EXPECT_TRUE(IsWindowEnabled(window.hwnd()));
}

// Closing the window ends the real program, hidden windows and all.
// The window program of the build started with `arguments`, and its main window once it shows
// (none after 10 seconds).
struct StartedProgram {
    // Lets a test wait for the program's end and read its exit code. Closing the handle does not
    // end the program; the test has to close its window for that.
    win::UniqueHandle process;
    HWND main = nullptr;
};

StartedProgram startWindowProgram(const std::wstring& arguments) {
    const std::filesystem::path program = programFile(L"kromatex.exe");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets a buffer of its own. The quotes
    // keep a program path with spaces together as the first argument.
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return {};
    StartedProgram started{win::UniqueHandle(process.hProcess), nullptr};
    const win::UniqueHandle thread(process.hThread);
    // Tries 200 times with 50 ms between, 10 seconds in all. Another copy of the program may have
    // a window of the same class, so the process id decides which one is taken.
    for (int i = 0; i < 200 && !started.main; ++i, Sleep(50))
        for (HWND w = FindWindowW(L"frmKROMATEX", nullptr); w;
             w = FindWindowExW(nullptr, w, L"frmKROMATEX", nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == process.dwProcessId) started.main = w;
        }
    return started;
}

// Pictures come the ways Windows hands them over: pasted from the clipboard (the real one), in
// the quotes of "Copy as path", named on the command line.
// Puts each format's memory on the clipboard in place of what was there.
void putOnClipboard(const std::vector<std::pair<UINT, std::vector<std::uint8_t>>>& formats) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    for (const auto& [format, bytes] : formats) {
        // At least one byte, because a movable block of size zero has no memory to lock.
        const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, std::max<std::size_t>(bytes.size(), 1));
        std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
        GlobalUnlock(memory);
        // Once the clipboard accepts the block it belongs to the system and must not be freed
        // here; only a refused one is still ours.
        if (!SetClipboardData(format, memory)) GlobalFree(memory);
    }
    CloseClipboard();
}

std::vector<std::uint8_t> textBytes(const std::wstring& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.c_str());
    // Counts the closing null, which this clipboard format needs to mark the end: "hi" gives three
    // characters, 6 bytes.
    return {bytes, bytes + (text.size() + 1) * sizeof(wchar_t)};
}

// Ctrl+V as the keyboard gives it to the control that has the focus.
void pressCtrlV(HWND focus) {
    SetFocus(focus);
    BYTE keys[256]{};
    GetKeyboardState(keys);
    // The high bit marks a key as down. The state is set by hand because posted key messages do
    // not change it, and whoever handles the V asks it whether Ctrl is held.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    // Posted rather than sent, so that the keys pass through the message loop, where a shortcut
    // can be caught before the control sees it.
    PostMessageW(focus, WM_KEYDOWN, 'V', 1);
    PostMessageW(focus, WM_KEYUP, 'V', 0xC0000001);
    pump();
    // Only after the pump, which handles the V; if Ctrl were left down, later key presses of this
    // thread would count as shortcuts.
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

// Ctrl+V anywhere but in the message box takes, in this order, a file copied in Explorer, a
// picture's data ("PNG", then a DIB), or text that names a file; picture data is decoded as any
// file is, and the path box says what is shown.
TEST_F(MainWindowTest, PastingTakesACopiedFilePictureDataOrAPath) {
    const std::wstring copied = folder.write(L"copied.bmp", bitmapFile(quarters(6, 4))).wstring();
    const std::wstring second = folder.write(L"second.bmp", bitmapFile(quarters(3, 3))).wstring();
    const std::wstring notes = folder.write(L"notes.txt", {'h', 'i'}).wstring();
    // 29,999 names of text files that are never created, then the one real picture, so the search
    // has to reach the very end of a long list.
    std::vector<std::wstring> manyNames;
    for (int i = 0; i < 29'999; ++i)
        manyNames.push_back(folder.path().wstring() + L"\\document " + std::to_wstring(i) +
                            L".txt");
    manyNames.push_back(copied);
    const std::vector<std::uint8_t> bitmap = bitmapFile(quarters(5, 3));
    // A DIB on the clipboard is a bitmap file without its 14-byte file header; it begins at the
    // info header.
    const std::vector<std::uint8_t> dib(bitmap.begin() + 14, bitmap.end());
    const HWND button = control(MainWindow::cmdPreview);
    const UINT png = RegisterClipboardFormatW(L"PNG");
    // Copies a drop's block into plain bytes for putOnClipboard. The block is locked twice and so
    // unlocked twice, and it is freed here because no window receives it.
    const auto files = [&](const std::vector<std::wstring>& names) {
        const HDROP drop = dropOf(names);
        const std::vector<std::uint8_t> bytes(
            static_cast<std::uint8_t*>(GlobalLock(drop)),
            static_cast<std::uint8_t*>(GlobalLock(drop)) + GlobalSize(drop));
        GlobalUnlock(drop);
        GlobalUnlock(drop);
        GlobalFree(drop);
        return bytes;
    };
    // Each source has its own width, so the width tells which one was taken: 6 is the copied file,
    // 3 the second file, 7 the PNG and 5 the DIB. The first case offers a file and a PNG together
    // and expects 6, the file; the fourth offers a PNG and a DIB and expects 7.
    const struct {
        const char* what;
        std::vector<std::pair<UINT, std::vector<std::uint8_t>>> clipboard;
        int width;
        std::wstring shown;
    } cases[] = {
        {"a file copied in Explorer (a folder first)",
         {{CF_HDROP, files({folder.path().wstring(), copied})}, {png, pngFile(quarters(7, 2))}},
         6,
         copied},
        {"the first picture of a list (a text file first)",
         {{CF_HDROP, files({notes, copied, second})}},
         6,
         copied},
        {"a list of 30,000 names, the picture last", {{CF_HDROP, files(manyNames)}}, 6, copied},
        {"PNG data", {{png, pngFile(quarters(7, 2))}, {CF_DIB, dib}}, 7, L"(pasted picture 7 x 2)"},
        {"a DIB", {{CF_DIB, dib}}, 5, L"(pasted picture 5 x 3)"},
        {"a path in quotes", {{CF_UNICODETEXT, textBytes(L"\"" + copied + L"\"\r\n")}}, 6, copied},
    };
    for (const auto& c : cases) {
        // An empty path disables the commands, so finding the button enabled after the paste shows
        // that the rule ran on the new text.
        setText(control(MainWindow::txtPathBmp), L"");
        putOnClipboard(c.clipboard);
        pressCtrlV(button);
        EXPECT_EQ(window.picTable().width(), c.width) << c.what;
        EXPECT_EQ(ui::windowText(control(MainWindow::txtPathBmp)), c.shown) << c.what;
        // Only picture data counts as pasted. A copied file or a path in text is loaded from disk,
        // and the box shows its real path.
        EXPECT_EQ(window.pictureWasPasted(), c.shown.starts_with(L"(pasted")) << c.what;
        EXPECT_TRUE(IsWindowEnabled(button)) << c.what << ": the enabling rule applies";
        EXPECT_TRUE(window.loadProblem().empty()) << c.what;
    }
    EXPECT_EQ(window.picTable().point(0, 0), 0x0000FF) << "the pasted bitmap's colours";

    // In the message box, Ctrl+V is the box's own; with nothing to paste, a balloon says so.
    putOnClipboard({{CF_UNICODETEXT, textBytes(L"hello")}});
    setText(control(MainWindow::txtPathBmp), copied);
    pressCtrlV(control(MainWindow::txtMsg));
    EXPECT_EQ(ui::windowText(control(MainWindow::txtPathBmp)), copied)
        << "the message box pastes for itself";
    // A bitmap that claims colours it does not hold is damaged, and said so.
    std::vector<std::uint8_t> cutDib(dib.begin(), dib.begin() + 40);
    cutDib[14] = 8;  // 8 bits a pixel: a table of 256 colours, which is not there
    // The first entry spells out its pair type, from which the list takes the type of its
    // elements; the second is converted to it.
    for (const auto& [clipboard, says] :
         {std::pair{std::vector<std::pair<UINT, std::vector<std::uint8_t>>>{}, L"no picture"},
          {{{CF_DIB, cutDib}}, L"is damaged"}}) {
        putOnClipboard(clipboard);
        pressCtrlV(button);
        ASSERT_TRUE(window.balloon().isShown());
        EXPECT_NE(window.balloon().text().find(says), std::wstring::npos)
            << ui::windowText(control(MainWindow::txtPathBmp));
        // Still the 6 of the copied file set above: neither an empty clipboard nor a damaged
        // picture replaces it.
        EXPECT_EQ(window.picTable().width(), 6) << "nothing changes";
    }
}

// A path in the quotes of "Copy as path", typed or pasted into the path box, names the file
// inside them: the picture loads, and the page is of it.
TEST_F(MainWindowTest, AQuotedPathNamesTheFileInside) {
    const std::wstring picture =
        folder.write(L"with space.bmp", bitmapFile(quarters(6, 4))).wstring();
    setText(control(MainWindow::txtPathBmp), L"\"" + picture + L"\"");
    EXPECT_EQ(window.picTable().width(), 6);
    // The name is expected without the quotes, exactly as the file was written, so code that opens
    // the file can use it as it is.
    EXPECT_EQ(window.pathNamed(), picture);
    EXPECT_TRUE(window.namesThePictureShown());
    EXPECT_FALSE(window.balloon().isShown()) << "the path box names the picture shown";
}

// The pictures a program is started with: the first is loaded as if typed, and of more a balloon
// says that one picture at a time is taken; the real program with its command line, plain and
// quoted.
TEST_F(MainWindowTest, PicturesOnTheCommandLineAreLoadedAtStart) {
    const std::wstring first = folder.write(L"first one.bmp", bitmapFile(quarters(6, 4))).wstring();
    const std::wstring second = folder.write(L"second.bmp", bitmapFile(quarters(9, 3))).wstring();
    window.openPictures({first, second});
    pump();
    EXPECT_EQ(ui::windowText(control(MainWindow::txtPathBmp)), first);
    // The second picture is 9 wide, so 6 shows that the first was loaded and not replaced by the
    // last.
    EXPECT_EQ(window.picTable().width(), 6);
    ASSERT_TRUE(window.balloon().isShown());
    EXPECT_NE(window.balloon().text().find(L"one picture at a time"), std::wstring::npos);

    // Explorer quotes the path of Open with and Send to; one without spaces may come plain.
    const std::pair<std::wstring, std::wstring> starts[] = {{L"\"" + first + L"\"", first},
                                                            {second, second}};
    for (const auto& [argument, expected] : starts) {
        const StartedProgram started = startWindowProgram(argument);
        const HWND main = started.main;
        ASSERT_TRUE(main) << "the program shows its main window";
        const HWND box = GetDlgItem(main, MainWindow::txtPathBmp);
        std::wstring shown;
        // The window can be found before the path is in its box, so the text is asked for again
        // for up to 10 seconds.
        for (int i = 0; i < 200 && shown != expected; ++i, Sleep(50)) {
            wchar_t text[MAX_PATH]{};
            // WM_GETTEXT is sent outright because GetWindowTextW does not read a control of
            // another process; the system carries the text across. A path longer than the buffer
            // would come back cut and never match.
            SendMessageW(box, WM_GETTEXT, MAX_PATH, reinterpret_cast<LPARAM>(text));
            shown = text;
        }
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, MainWindow::cmdPreview)))
            << "the enabling rule applies";
        // Each round ends the program it started and waits for it, so that none is left running
        // for the next.
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitForSingleObject(started.process.get(), 10000), WAIT_OBJECT_0);
    }
}

TEST(Program, ClosingTheMainWindowEndsTheProcess) {
    ASSERT_TRUE(std::filesystem::exists(programFile(L"kromatex.exe")));
    const StartedProgram started = startWindowProgram(L"");
    const HWND main = started.main;
    ASSERT_TRUE(main) << "the program shows its main window";
    EXPECT_TRUE(IsWindowVisible(main));
    // The settings window, opened and hidden again, stays behind as a hidden window.
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 100 && !done(); ++i) Sleep(50);
        return done();
    };
    // Posted, not sent: the click opens a modal window, and a sent message would return only after
    // OK, which this test has yet to press.
    PostMessageW(GetDlgItem(main, MainWindow::cmdAdvanced), BM_CLICK, 0, 0);
    HWND settings = nullptr;
    EXPECT_TRUE(waitFor([&] {
        // Stores the handle as it looks, so that the steps below can use the window that was
        // found.
        return (settings = FindWindowW(L"frmAdvanced", L"advanced")) && IsWindowVisible(settings);
    }));
    PostMessageW(GetDlgItem(settings, ui::SettingsWindow::cmdOk), BM_CLICK, 0, 0);
    EXPECT_TRUE(waitFor([&] { return !IsWindowVisible(settings); }));
    // The settings window must be hidden and not destroyed, or the test would no longer show that
    // a leftover window does not keep the program alive.
    EXPECT_TRUE(IsWindow(settings));
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(started.process.get(), 10000), WAIT_OBJECT_0);
    // Starts at 1 so that a failed query cannot pass for success. The code is final only after the
    // wait above has seen the process end.
    DWORD exitCode = 1;
    GetExitCodeProcess(started.process.get(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
}

}  // namespace
}  // namespace kromatex::testing
