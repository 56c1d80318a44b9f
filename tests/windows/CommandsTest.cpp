#include "Commands.h"
#include "CliRunner.h"
#include "LargePageQuestion.h"

#include "Decoding.h"
#include "Dialogs.h"
#include "Driving.h"
#include "Fixtures.h"
#include "HandOvers.h"
#include "MainWindow.h"
#include "PictureTable.h"
#include "ScaledSurface.h"
#include "PageRows.h"
#include "ReferencePicture.h"
#include "Folders.h"

#include <commdlg.h>
#include <dlgs.h>
#include "ProgressWindow.h"
#include "SettingsWindow.h"
#include "ShellHandOver.h"
#include "SystemText.h"
#include "WindowText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace kromatex::testing {
namespace {

using ui::MainWindow;
namespace fs = std::filesystem;

// The page's rows, between the header's lines and the footer's.
std::vector<std::string> rowsOf(const std::string& page) {
    // A page of 12 lines gives 12 - 6 - 4 = 2 rows. The count holds only with the default header
    // and footer; tests that change those compare the whole page instead.
    const std::vector<std::string> lines = linesOf(page);
    const std::size_t headerLines = 6,
                      footerLines = 4;  // the defaults end in CR LF: one empty line each
    // Without this, a short page would put the first iterator past the second. An empty result
    // then fails the caller's comparison instead.
    if (lines.size() < headerLines + footerLines) return {};
    return {lines.begin() + headerLines, lines.end() - footerLines};
}

// Counts only the files directly in `folder`. Zero after a failed or ended run shows that no
// half-written page was left beside the target.
std::size_t temporaryFilesIn(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == L".tmp") ++count;
    return count;
}

// Compares the text of the paths, without asking the disk: "." and ".." are folded away and case
// is ignored, so C:\a\.\B.bmp equals C:\a\b.bmp. A relative path does not equal the absolute one
// it stands for.
bool samePath(const std::wstring& a, const fs::path& b) {
    return _wcsicmp(fs::path(a).lexically_normal().c_str(), b.lexically_normal().c_str()) == 0;
}

// Each test gets its own window, scratch folder and record of hand-overs. Only the preview file
// outlives a test's objects, so it is removed on both sides; two of these tests running at once
// from one program folder would disturb each other.
class CommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A page left by an earlier run would satisfy the tests' checks that the preview exists,
        // and fail those that it does not.
        fs::remove(preview);
        ASSERT_TRUE(window.create());
        // Set before any command can run, so that no test opens a browser; the tests of the
        // hand-over itself put another function here.
        window.setHandOver(recordingInto(handedOver));
        ShowWindow(window.hwnd(), SW_SHOW);
        pump();
    }
    void TearDown() override { fs::remove(preview); }
    HWND control(int id) const { return window.control(id); }
    // SendMessageW returns once the button's command has been handled, dialogs and run included.
    // Code placed after a click therefore sees the finished result, and cannot answer a dialog the
    // click opened.
    void click(int id) { SendMessageW(control(id), BM_CLICK, 0, 0); }
    // Writes the pixels as a bitmap and names it in the path box, the way a user would. The file
    // name is fixed, so a second call in one test replaces the first picture's file.
    void loadPicture(const Pixels& pixels) {
        setText(control(MainWindow::txtPathBmp),
                folder.write(L"picture.bmp", bitmapFile(pixels)).wstring());
    }
    // What has to hold after a command however it ended: a main window left disabled would take no
    // more input, and a progress window left visible would cover a run that is over.
    void expectWindowsBack() {
        EXPECT_TRUE(IsWindowEnabled(window.hwnd()));
        EXPECT_FALSE(window.frmProgress().isVisible());
    }
    // "make html", answering the save dialog with `name`.
    void makeHtml(const std::wstring& name) {
        // The answer is registered first, because the click stays inside the dialog until it
        // closes.
        whenDialogShows(L"make html", [name](HWND dialog) { chooseFile(dialog, name); });
        click(MainWindow::cmdmakeHTML);
    }

    // The one place a preview is written to, next to the running program rather than in the
    // scratch folder.
    const fs::path preview = fs::path(win::programFolder()) / L"preview.html";
    // Declared before the window so that it is destroyed after it: the window and its loading are
    // gone before the folder with the pictures is.
    ScratchFolder folder;
    MainWindow window;
    std::vector<std::wstring> handedOver;
};

TEST_F(CommandsTest, PreviewStartsAtTheFirstCharacterAndMakeHtmlContinues) {
    // The four pixels are red, green, blue and white, in reading order. With a message of three
    // characters they get a, b, c and a again.
    loadPicture(quarters(2, 2));
    setText(control(MainWindow::txtMsg), L"abc");
    const std::vector<std::string> rows{
        "<font color=\"#FF0000\">a</font><font color=\"#00FF00\">b<br>",
        "</font><font color=\"#0000FF\">c</font><font color=\"#FFFFFF\">a<br>",
    };
    // The second run proves the restart: had the preview kept its place in the message, that page
    // would begin with "b".
    for (int run = 0; run < 2; ++run) {
        click(MainWindow::cmdPreview);
        EXPECT_EQ(rowsOf(contentOf(preview)), rows) << "run " << run;
        // Asserted, not expected, since back() on an empty vector is undefined.
        ASSERT_EQ(handedOver.size(), run + 1u);
        EXPECT_TRUE(samePath(handedOver.back(), preview));
        expectWindowsBack();
    }
    // The default header already ends in CR LF and the page adds another, which makes the empty
    // line that rowsOf counts as part of the header. The footer works the same way.
    EXPECT_TRUE(contentOf(preview).starts_with(ConversionSettings::defaults().header + "\r\n"));
    EXPECT_TRUE(contentOf(preview).ends_with(ConversionSettings::defaults().footer + "\r\n"));

    // The save dialog adds the extension to a name typed without one.
    makeHtml((folder.path() / L"saved").wstring());
    const fs::path saved = folder.path() / L"saved.html";
    ASSERT_TRUE(fs::exists(saved));
    // "make html" goes on where the last preview stopped: four characters were used, 4 mod 3 = 1,
    // and the character at index 1 of "abc" is "b".
    EXPECT_TRUE(rowsOf(contentOf(saved))[0].starts_with("<font color=\"#FF0000\">b"));
    EXPECT_TRUE(samePath(handedOver.back(), saved));
    expectWindowsBack();
}

// The save dialog offers the page as a PNG or a WebP picture: with one chosen, a name typed
// without an extension gets its ending, and the picture of the page is written there and handed
// to the shell.
TEST_F(CommandsTest, MakeHtmlSavesThePictureOfThePageWhenAPictureIsChosen) {
    loadPicture(quarters(40, 30));
    for (const auto& [type, kind, ending] :
         {std::tuple{1, L"PNG picture", L".png"}, {2, L"WebP picture", L".webp"}}) {
        whenDialogShows(L"make html", [this, type, kind](HWND dialog) {
            const HWND kinds = GetDlgItem(dialog, cmb1);
            ASSERT_EQ(SendMessageW(kinds, CB_GETCOUNT, 0, 0), 3);
            wchar_t shown[64]{};
            SendMessageW(kinds, CB_GETLBTEXT, type, reinterpret_cast<LPARAM>(shown));
            EXPECT_STREQ(shown, kind);
            // What picking that line of the list tells the dialog.
            SendMessageW(kinds, CB_SETCURSEL, type, 0);
            for (const WORD notification : {CBN_SELCHANGE, CBN_SELENDOK})
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, notification),
                             reinterpret_cast<LPARAM>(kinds));
            chooseFile(dialog, (folder.path() / L"shared").wstring());
        });
        click(MainWindow::cmdmakeHTML);
        const fs::path saved = folder.path() / (std::wstring(L"shared") + ending);
        ASSERT_TRUE(fs::exists(saved)) << win::toUtf8(ending);
        win::PictureTable picture(USER_DEFAULT_SCREEN_DPI, decoderProcess());
        ASSERT_EQ(picture.load(saved.wstring()).end, win::PictureTable::LoadEnd::Loaded);
        EXPECT_EQ(picture.width(), 40 * 6) << "one cell of 6 x 11 pixels a pixel";
        EXPECT_EQ(picture.height(), 30 * 11);
        ASSERT_FALSE(handedOver.empty());
        EXPECT_TRUE(samePath(handedOver.back(), saved));
        expectWindowsBack();
    }
}

// Picks the type `index` (from 0) in a file dialog's type list, as the user's pick tells it.
void pickType(HWND dialog, int index) {
    const HWND kinds = GetDlgItem(dialog, cmb1);
    SendMessageW(kinds, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    for (const WORD notification : {CBN_SELCHANGE, CBN_SELENDOK})
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, notification),
                     reinterpret_cast<LPARAM>(kinds));
}

std::wstring nameInBox(HWND dialog) {
    HWND box = GetDlgItem(dialog, cmb13);
    if (!box) box = GetDlgItem(dialog, edt1);
    return ui::windowText(box);
}

// The save dialog follows its type: picking "PNG picture" gives the suggested name .png, "html
// file" .html again, "WebP picture" .webp; the name as it stands is what is saved, in its format. A
// PNG page too large to draw is refused before the dialog closes, naming the width that would fit.
TEST_F(CommandsTest, TheSaveDialogFollowsItsType) {
    loadPicture(quarters(40, 30));
    std::vector<std::wstring> names;
    whenDialogShows(L"make html", [&](HWND dialog) {
        names.push_back(nameInBox(dialog));
        for (const int type : {1, 0, 1, 2}) {
            pickType(dialog, type);
            names.push_back(nameInBox(dialog));
        }
        SetCurrentDirectoryW(folder.path().c_str());
        SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    });
    click(MainWindow::cmdmakeHTML);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"picture.html", L"picture.png", L"picture.html",
                                                L"picture.png", L"picture.webp"}));
    const fs::path saved = folder.path() / L"picture.webp";
    ASSERT_TRUE(fs::exists(saved)) << "saved where the dialog opened, as named";
    EXPECT_EQ(contentOf(saved).substr(8, 4), "WEBP");

    loadPicture(quarters(2000, 2000));  // 12000 x 22000 pixels at one character a pixel
    std::wstring refusal;
    whenDialogShows(L"make html", [&](HWND dialog) {
        // The refusal is a box of its own in front of the dialog, which stays open behind it.
        whenDialogShows(L"make html", [&refusal, dialog](HWND shown) {
            if (shown == dialog) return;
            refusal = readAndClose(shown);
            whenDialogShows(L"make html", [](HWND stillOpen) { cancel(stillOpen); });
        });
        chooseFile(dialog, (folder.path() / L"large.png").wstring());
    });
    click(MainWindow::cmdmakeHTML);
    dropTimerActions();
    EXPECT_NE(refusal.find(L"it may have at most 100 million"), std::wstring::npos)
        << ::testing::PrintToString(refusal);
    EXPECT_NE(refusal.find(L"a page of at most 1666 characters a row fits"), std::wstring::npos)
        << ::testing::PrintToString(refusal);
    EXPECT_EQ(refusal.find(L"cant create file!"), std::wstring::npos);
    EXPECT_FALSE(fs::exists(folder.path() / L"large.png"));
    expectWindowsBack();
}

// Answers what the save dialog `dialog` puts in front of itself: the system's question whether
// to replace a file with Yes, and a refusal of ours, whose words go into `refusal`, with OK; then
// the dialog is cancelled. Without a refusal the dialog closes by itself.
void answerInFrontOf(HWND dialog, std::wstring& refusal) {
    whenDialogShows(L"make html", [dialog, &refusal](HWND shown) {
        if (shown == dialog) return answerInFrontOf(dialog, refusal);
        if (GetDlgItem(shown, IDYES)) {
            SendMessageW(shown, WM_COMMAND, IDYES, 0);
            return answerInFrontOf(dialog, refusal);
        }
        refusal = readAndClose(shown);
        whenDialogShows(L"make html", [](HWND stillOpen) { cancel(stillOpen); });
    });
}

// The save dialog keeps the user's pictures as the console program does: a picture that kromatex
// did not make is refused before the dialog closes, in words naming it, whatever the system's own
// question was answered, and so is a name of another picture kind under "html file"; a page of
// ours is replaced.
TEST_F(CommandsTest, TheSaveDialogKeepsTheUsersPictures) {
    loadPicture(quarters(4, 4));
    const auto screenshot = folder.write(L"screenshot.png", pngFile(quarters(40, 30)));
    const auto grey = folder.write(L"grey.jpg", jpegFile(quarters(8, 8)));
    const struct {
        fs::path chosen;
        std::wstring says;
    } cases[] = {
        {screenshot,
         L"screenshot.png is a picture that kromatex did not make: it is kept; choose another "
         L"name"},
        {grey, L"grey.jpg is a picture that kromatex did not make: it is kept"},
        {folder.path() / L"new.jpg",
         L"new.jpg names a picture kind: a page ends in .html, .png or .webp; choose another name"},
    };
    for (const auto& c : cases) {
        const bool existed = fs::exists(c.chosen);
        const std::string before = existed ? contentOf(c.chosen) : std::string();
        std::wstring refusal;
        whenDialogShows(L"make html", [&](HWND dialog) {
            answerInFrontOf(dialog, refusal);
            chooseFile(dialog, c.chosen.wstring());
        });
        click(MainWindow::cmdmakeHTML);
        dropTimerActions();
        EXPECT_NE(refusal.find(c.says), std::wstring::npos) << ::testing::PrintToString(refusal);
        EXPECT_EQ(fs::exists(c.chosen), existed);
        if (existed) {
            EXPECT_EQ(contentOf(c.chosen), before);
        }
        EXPECT_TRUE(handedOver.empty());
        expectWindowsBack();
    }

    const fs::path page = folder.path() / L"page.png";
    for (int run = 0; run < 2; ++run) {
        std::wstring refusal;
        whenDialogShows(L"make html", [&](HWND dialog) {
            answerInFrontOf(dialog, refusal);
            chooseFile(dialog, page.wstring());
        });
        click(MainWindow::cmdmakeHTML);
        dropTimerActions();
        EXPECT_EQ(refusal, L"") << "run " << run;
        ASSERT_EQ(handedOver.size(), run + 1u) << "a page of ours is replaced";
    }
}

// "animate" checked loads the picture again with every frame, and the preview plays them, as a
// compact page unless "compact" is cleared; before, the page is the first frame's alone.
TEST_F(CommandsTest, AnimateLoadsEveryFrameAndThePreviewPlaysThem) {
    setText(control(MainWindow::txtPathBmp),
            (fs::path(KROMATEX_FIXTURES) / L"timed.gif").wstring());
    click(MainWindow::cmdPreview);
    ASSERT_TRUE(fs::exists(preview));
    EXPECT_EQ(contentOf(preview).find("kromatex-animation"), std::string::npos);
    ui::SettingsWindow& settings = window.frmAdvanced();
    after(30, [&] {
        SendMessageW(settings.control(ui::SettingsWindow::chkAnimate), BM_CLICK, 0, 0);
        SendMessageW(settings.control(ui::SettingsWindow::cmdOk), BM_CLICK, 0, 0);
    });
    click(MainWindow::cmdAdvanced);
    EXPECT_TRUE(settings.animates());
    EXPECT_TRUE(window.loading()) << "loaded again";
    pump();
    click(MainWindow::cmdPreview);
    std::string page = contentOf(preview);
    EXPECT_NE(page.find("{animation:600ms step-end infinite forwards kromatex-frames}"),
              std::string::npos)
        << "one clock for the page";
    EXPECT_NE(page.find("<div class=\"kromatex-frames\""), std::string::npos) << "compact";
    EXPECT_NE(page.find("calc(var(--kromatex-frame) * 100% / 2)"), std::string::npos)
        << "three frames in the cells' pictures";
    // "compact" cleared: the frames as blocks of elements.
    after(30, [&] {
        SendMessageW(settings.control(ui::SettingsWindow::chkCompact), BM_CLICK, 0, 0);
        SendMessageW(settings.control(ui::SettingsWindow::cmdOk), BM_CLICK, 0, 0);
    });
    click(MainWindow::cmdAdvanced);
    click(MainWindow::cmdPreview);
    page = contentOf(preview);
    EXPECT_EQ(page.find("kromatex-frames\""), std::string::npos);
    std::size_t frames = 0;
    for (std::size_t at = 0; (at = page.find("--kromatex-shown:", at)) != std::string::npos; ++at)
        ++frames;
    EXPECT_EQ(frames, 3u);
}

TEST_F(CommandsTest, SettingsEditsReachTheNextPage) {
    // A picture of one clear pixel: the background colour from the settings is what the page has
    // to show for it.
    setText(control(MainWindow::txtPathBmp),
            folder.write(L"clear.gif", gifFile(Pixels{1, 1, {0}})).wstring());
    ui::SettingsWindow& settings = window.frmAdvanced();
    EXPECT_FALSE(settings.isVisible()) << "a conversion reads the settings without showing them";
    SetWindowTextW(settings.control(ui::SettingsWindow::txtBgcolor), L"navy");
    SetWindowTextW(settings.control(ui::SettingsWindow::txtHeader), L"<p>");
    SetWindowTextW(settings.control(ui::SettingsWindow::txtFooter), L"</p>");
    click(MainWindow::cmdPreview);
    // The new header and footer carry no line end of their own, so one CR LF follows each. The
    // page is too short for rowsOf and is compared whole.
    EXPECT_EQ(contentOf(preview), "<p>\r\n<font color=\"navy\">#<br>\r\n</p>\r\n");
    EXPECT_FALSE(settings.isVisible());
}

TEST_F(CommandsTest, AWidthMakesTheNextPreviewSmallerAndAnEmptyOneChangesNothing) {
    loadPicture(quarters(40, 30));
    click(MainWindow::cmdPreview);
    const std::string perPixel = contentOf(preview);
    ui::SettingsWindow& settings = window.frmAdvanced();
    SetWindowTextW(settings.control(ui::SettingsWindow::txtWidth), L"4");
    click(MainWindow::cmdPreview);
    EXPECT_EQ(rowsOf(contentOf(preview)),
              (std::vector<std::string>{
                  "<div style=\"line-height:11px\">",
                  "<pre style=\"font:inherit;margin:0;width:max-content;content-visibility:auto;"
                  "overflow-clip-margin:2px;contain-intrinsic-size:auto 0px auto 22px\">",
                  "<font color=\"#FF0000\">##</font><font color=\"#00FF00\">##",
                  "</font><font color=\"#0000FF\">##</font><font color=\"#FFFFFF\">##</font></pre>",
                  "</div>",
              }));  // rows of 11 px stated, in a block: 30 x 4 / 40 x 6 / 11 = 1.6 rows
    SetWindowTextW(settings.control(ui::SettingsWindow::txtWidth), L"");
    click(MainWindow::cmdPreview);
    EXPECT_EQ(contentOf(preview), perPixel) << "empty: the page of one character a pixel";
}

// "halt" pressed as the run first lets the windows run, right after its first progress report.
void haltAtTheFirstReport(MainWindow& window) {
    // Has to be called before the command starts, and `window` has to outlive the run, since it is
    // held by reference until the run pumps messages.
    atNextPump([&window] {
        EXPECT_TRUE(window.frmProgress().isVisible());
        EXPECT_EQ(window.frmProgress().fillWidth(), 0.0f) << "the first report came";
        SendMessageW(window.frmProgress().control(ui::ProgressWindow::frmHalt), BM_CLICK, 0, 0);
    });
}

TEST_F(CommandsTest, AHaltedPreviewIsAShorterCompletePage) {
    loadPicture(noise(300, 200));
    haltAtTheFirstReport(window);
    click(MainWindow::cmdPreview);
    const std::string page = contentOf(preview);
    const std::vector<std::string> rows = rowsOf(page);
    // A halt takes effect between rows, so the row being written is finished: 1 row of the 200,
    // ended by its <br>, and then the whole footer.
    EXPECT_EQ(rows.size(), 1u) << "the halt is seen as the second row begins";
    for (const std::string& row : rows) EXPECT_TRUE(row.ends_with("<br>"));
    EXPECT_TRUE(page.ends_with(ConversionSettings::defaults().footer + "\r\n"));
    ASSERT_EQ(handedOver.size(), 1u) << "a halted preview is still handed over";
    expectWindowsBack();
}

// A path set in the box while a run goes on (by a message, as a script or a drop would) is
// loaded once the run is over: the page is all of the picture it began with.
TEST_F(CommandsTest, APathSetDuringARunLoadsWhenTheRunIsOver) {
    loadPicture(noise(300, 200));
    const std::wstring other = folder.write(L"other.bmp", bitmapFile(quarters(40, 30))).wstring();
    // Runs inside the preview's run. The message is sent, not posted, so the path box already
    // holds the new path when the width is checked: 300 shows that the load was put off, not that
    // the path had yet to arrive.
    atNextPump([&] {
        SendMessageW(control(MainWindow::txtPathBmp), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(other.c_str()));
        EXPECT_EQ(window.picTable().width(), 300) << "the run's picture stays";
    });
    click(MainWindow::cmdPreview);
    // The put-off load starts after the run and needs messages pumped to finish; only then is the
    // width 40.
    pump();
    const std::vector<std::string> rows = rowsOf(contentOf(preview));
    EXPECT_EQ(rows.size(), 200u) << "every row of the picture the run began with";
    EXPECT_EQ(window.picTable().width(), 40) << "the new path is loaded after the run";
    expectWindowsBack();
}

TEST_F(CommandsTest, AHaltDuringMakeHtmlOnlyClosesTheProgressWindow) {
    loadPicture(noise(300, 200));
    const fs::path saved = folder.path() / L"whole.html";
    haltAtTheFirstReport(window);
    // Called directly, since this test is about the run and not the save dialog. The same halt
    // that cuts a preview to one row leaves all 200 here.
    ui::makeHtmlPage(window, saved.wstring());
    EXPECT_EQ(rowsOf(contentOf(saved)).size(), 200u);
    ASSERT_EQ(handedOver.size(), 1u);
    expectWindowsBack();
}

TEST_F(CommandsTest, ACommandThatThrowsLeavesTheProgramUsable) {
    loadPicture(quarters(4, 4));
    // The exception leaves from the last step of a preview, after the page is written. It has to
    // be caught inside the command: otherwise it would pass through a window procedure, and the
    // windows would not be put back.
    window.setHandOver([](HWND, const std::wstring&) -> std::wstring {
        throw std::runtime_error("the hand-over failed");
    });
    click(MainWindow::cmdPreview);
    expectWindowsBack();
    window.setHandOver(recordingInto(handedOver));
    click(MainWindow::cmdPreview);
    // The function that threw recorded nothing, so the one entry comes from the second preview.
    EXPECT_EQ(handedOver.size(), 1u) << "the next command works";
}

TEST_F(CommandsTest, ActivationReturnsToTheMainWindow) {
    loadPicture(quarters(4, 4));
    click(MainWindow::cmdPreview);
    // When the active window is hidden while its owner is still disabled, Windows activates some
    // other window. The main window therefore has to be enabled before the progress or settings
    // window goes; these checks notice if that order is turned round.
    EXPECT_EQ(GetActiveWindow(), window.hwnd()) << "after a run";
    ui::SettingsWindow& settings = window.frmAdvanced();
    EXPECT_EQ(GetWindow(settings.hwnd(), GW_OWNER), window.hwnd()) << "owned: no taskbar button";
    after(30, [&] { SendMessageW(settings.control(ui::SettingsWindow::cmdOk), BM_CLICK, 0, 0); });
    click(MainWindow::cmdAdvanced);
    EXPECT_EQ(GetActiveWindow(), window.hwnd()) << "after \"Ok\"";
}

// The shell cannot open a page when no program is associated with .html: said, and the page stays.
TEST_F(CommandsTest, APageTheShellCannotOpenIsReported) {
    struct RemovedAssociation {
        RemovedAssociation() {
            wchar_t value[64]{};
            LONG size = sizeof value;
            had = RegQueryValueW(HKEY_CLASSES_ROOT, L".html", value, &size) == ERROR_SUCCESS;
            kind = value;
            RegDeleteTreeW(HKEY_CLASSES_ROOT, L".html");
        }
        ~RemovedAssociation() {
            if (had)
                RegSetValueW(HKEY_CLASSES_ROOT, L".html", REG_SZ, kind.c_str(),
                             static_cast<DWORD>(kind.size() * sizeof(wchar_t)));
        }
        bool had = false;
        std::wstring kind;
    } removed;
    window.setHandOver(win::openWithShell);
    loadPicture(quarters(4, 4));
    std::wstring message;
    whenDialogShows(L"kromatex", [&](HWND box) { message = readAndClose(box); });
    click(MainWindow::cmdPreview);
    EXPECT_TRUE(message.starts_with(L"cant open page!")) << ::testing::PrintToString(message);
    EXPECT_NE(message.find(L"preview.html"), std::wstring::npos);
    EXPECT_NE(message.find(L"\n" + preview.wstring() + L"\n"), std::wstring::npos)
        << "the whole path, on a line of its own";
    EXPECT_NE(message.find(L"No program is set to open .html pages"), std::wstring::npos)
        << "with what to do";
    EXPECT_TRUE(fs::exists(preview)) << "the page stays where it was written";
    expectWindowsBack();
}

TEST_F(CommandsTest, CancellingTheSaveRequestDoesNothing) {
    loadPicture(quarters(4, 4));
    bool asked = false;
    whenDialogShows(L"make html", [&](HWND dialog) {
        asked = true;
        EXPECT_FALSE(window.frmProgress().isVisible());
        cancel(dialog);
    });
    click(MainWindow::cmdmakeHTML);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(handedOver.empty());
    expectWindowsBack();
}

TEST_F(CommandsTest, EnterInATextBoxStartsMakeHtmlOnlyWhenEnabled) {
    loadPicture(quarters(4, 4));
    bool asked = false;
    whenDialogShows(L"make html", [&](HWND dialog) {
        asked = true;
        cancel(dialog);
    });
    SetFocus(control(MainWindow::txtMsg));
    press(VK_RETURN);
    EXPECT_TRUE(asked);

    asked = false;
    setText(control(MainWindow::txtPathBmp), L"x");
    setText(control(MainWindow::txtPathBmp), L"");
    whenDialogShows(
        L"make html",
        [&](HWND dialog) {
            asked = true;
            cancel(dialog);
        },
        4);
    SetFocus(control(MainWindow::txtMsg));
    press(VK_RETURN);
    click(MainWindow::cmdmakeHTML);
    click(MainWindow::cmdPreview);
    for (int i = 0; i < 6; ++i, Sleep(50)) pump();
    EXPECT_FALSE(asked) << "disabled commands do not start";
    EXPECT_FALSE(fs::exists(preview));
}

TEST_F(CommandsTest, AFailedPageKeepsTheEarlierFileAndSaysWhy) {
    loadPicture(quarters(4, 4));
    {
        // The block closes the stream before the file is opened below; a share mode of 0 is
        // refused while another handle is open.
        std::ofstream earlier(preview, std::ios::binary);
        earlier << "earlier page";
    }
    // Another program holds the page open without sharing: it cannot be replaced.
    win::UniqueFile lock(
        CreateFileW(preview.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    std::wstring message;
    whenDialogShows(L"kromatex", [&](HWND box) {
        // Checked from inside the message box, because after the click the windows would be back
        // in either order.
        EXPECT_FALSE(window.frmProgress().isVisible()) << "the windows are back before the message";
        message = readAndClose(box);
    });
    click(MainWindow::cmdPreview);
    EXPECT_TRUE(message.starts_with(L"cant create file!")) << ::testing::PrintToString(message);
    EXPECT_NE(message.find(preview.filename().wstring()), std::wstring::npos);
    EXPECT_NE(message.find(L"the page is in use by another program"), std::wstring::npos);
    EXPECT_TRUE(handedOver.empty());
    // The page is prepared in the preview's own folder, so that is where a temporary file would be
    // left when the replacement fails.
    EXPECT_EQ(temporaryFilesIn(preview.parent_path()), 0u);
    expectWindowsBack();
    // While the lock is held, reading the page would be refused as well.
    lock.reset();
    EXPECT_EQ(contentOf(preview), "earlier page");
}

// "make html" onto the picture's own file, by another spelling of its name, says so and leaves
// the picture as it was.
TEST_F(CommandsTest, MakeHtmlNeverReplacesThePicture) {
    const fs::path picture = folder.write(L"Case.bmp", bitmapFile(quarters(4, 4)));
    setText(control(MainWindow::txtPathBmp), picture.wstring());
    const std::string before = contentOf(picture);
    std::wstring message;
    whenDialogShows(L"kromatex", [&](HWND box) { message = readAndClose(box); });
    // Names the same file in two other ways at once, by a "." step and by case. A plain comparison
    // of the two strings would take it for another file and write the page over the picture.
    ui::makeHtmlPage(window, (folder.path() / L"." / L"CASE.BMP").wstring());
    EXPECT_TRUE(message.starts_with(L"cant create file!")) << ::testing::PrintToString(message);
    EXPECT_NE(message.find(L"the page would replace the picture"), std::wstring::npos);
    EXPECT_EQ(contentOf(picture), before);
    EXPECT_TRUE(handedOver.empty());
    EXPECT_EQ(temporaryFilesIn(folder.path()), 0u);
    expectWindowsBack();
}

// `chosenFilter` stays empty when the dialog has no type selected, so a comparison with a filter's
// name fails rather than reading out of range.
struct FileDialogSeen {
    std::vector<std::wstring> filters;
    std::wstring chosenFilter, folder, name;
};

// What a file dialog shows as it opens; cancelled after.
FileDialogSeen seeAndCancel(HWND dialog) {
    FileDialogSeen seen;
    const HWND filters = GetDlgItem(dialog, cmb1);
    for (int i = 0; i < SendMessageW(filters, CB_GETCOUNT, 0, 0); ++i) {
        // The length reported leaves out the terminating null, and CB_GETLBTEXT writes one too. It
        // lands on the string's own terminator, so the buffer needs no extra character.
        std::wstring text(static_cast<std::size_t>(SendMessageW(filters, CB_GETLBTEXTLEN, i, 0)),
                          L'\0');
        SendMessageW(filters, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        seen.filters.push_back(text);
    }
    // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected; hence the test for >= 0
    // before the cast to an unsigned index.
    const LRESULT chosen = SendMessageW(filters, CB_GETCURSEL, 0, 0);
    if (chosen >= 0 && static_cast<std::size_t>(chosen) < seen.filters.size())
        seen.chosenFilter = seen.filters[static_cast<std::size_t>(chosen)];
    wchar_t folder[MAX_PATH]{};
    SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
    seen.folder = folder;
    // The name field is a combo box (cmb13) in some forms of the dialog and a plain edit (edt1) in
    // others.
    HWND nameBox = GetDlgItem(dialog, cmb13);
    if (!nameBox) nameBox = GetDlgItem(dialog, edt1);
    seen.name = ui::windowText(nameBox);
    // Last, because the controls read above are gone once the dialog closes.
    cancel(dialog);
    return seen;
}

// The browse dialog offers every kind the program reads and opens where the picture named is;
// the save dialog suggests the picture's name as a page, in its folder, then in the last one used.
TEST_F(CommandsTest, TheFileDialogsOpenWhereTheUserIsAndSuggestTheName) {
    const fs::path pictures = folder.path() / L"pictures", pages = folder.path() / L"pages";
    fs::create_directories(pictures);
    fs::create_directories(pages);
    const fs::path picture = pictures / L"holiday.png";
    writeFile(picture, pngFile(quarters(4, 4)));
    setText(control(MainWindow::txtPathBmp), picture.wstring());
    FileDialogSeen browse;
    whenDialogShows(L"browse for img..", [&](HWND dialog) { browse = seeAndCancel(dialog); });
    click(MainWindow::cmdBrowseBmp);
    EXPECT_EQ(browse.filters,
              (std::vector<std::wstring>{L"img file", L"every picture kromatex reads",
                                         L"All files (*.*)"}));
    // The dialog opens on the second entry of the list, not the first.
    EXPECT_EQ(browse.chosenFilter, L"every picture kromatex reads") << "what it opens on";
    EXPECT_TRUE(samePath(browse.folder, pictures)) << ::testing::PrintToString(browse.folder);

    FileDialogSeen save;
    whenDialogShows(L"make html", [&](HWND dialog) { save = seeAndCancel(dialog); });
    click(MainWindow::cmdmakeHTML);
    EXPECT_EQ(save.name, L"holiday.html");
    EXPECT_TRUE(samePath(save.folder, pictures)) << ::testing::PrintToString(save.folder);

    // A save that is carried out, unlike the cancelled one before it, moves the next suggestion to
    // its folder. The suggested name still follows the picture: holiday.html, not first.html.
    makeHtml((pages / L"first.html").wstring());
    ASSERT_TRUE(fs::exists(pages / L"first.html"));
    whenDialogShows(L"make html", [&](HWND dialog) { save = seeAndCancel(dialog); });
    click(MainWindow::cmdmakeHTML);
    EXPECT_EQ(save.name, L"holiday.html");
    EXPECT_TRUE(samePath(save.folder, pages)) << "the last folder used";

    // With no picture named, the browse dialog opens in the user's Pictures folder.
    setText(control(MainWindow::txtPathBmp), L"");
    whenDialogShows(L"browse for img..", [&](HWND dialog) { browse = seeAndCancel(dialog); });
    click(MainWindow::cmdBrowseBmp);
    EXPECT_TRUE(samePath(browse.folder, win::picturesFolder()))
        << ::testing::PrintToString(browse.folder);
}

// A command on a path that names no picture writes nothing, opens no dialog, and says why: a
// missing file, a folder (with a final separator or without), or a file that gave no picture.
TEST_F(CommandsTest, ACommandOnAPathThatNamesNoPictureWritesNothingAndSaysWhy) {
    const fs::path shown = folder.write(L"shown.bmp", bitmapFile(quarters(2, 2)));
    const fs::path text = folder.write(L"notes.jpg", {'h', 'e', 'l', 'l', 'o'});
    const fs::path inner = folder.path() / L"inner";
    fs::create_directories(inner);
    const struct {
        std::wstring path;
        std::wstring says;
    } cases[] = {
        {(folder.path() / L"missing.bmp").wstring(), L"missing.bmp: no such picture file"},
        {inner.wstring(), L"inner: is a folder, not a picture"},
        {inner.wstring() + L"\\", L"is a folder, not a picture"},
        {text.wstring(), L"notes.jpg: the file is not a picture of a known kind"},
    };
    for (const auto& c : cases) {
        setText(control(MainWindow::txtPathBmp), shown.wstring());  // a picture was shown before
        setText(control(MainWindow::txtPathBmp), c.path);
        for (const int command : {MainWindow::cmdPreview, MainWindow::cmdmakeHTML}) {
            bool dialogShown = false;
            whenDialogShows(L"make html", [&dialogShown](HWND dialog) {
                dialogShown = true;
                cancel(dialog);
            });
            click(command);
            dropTimerActions();
            EXPECT_FALSE(dialogShown) << ::testing::PrintToString(c.path);
            EXPECT_FALSE(fs::exists(preview)) << ::testing::PrintToString(c.path);
            EXPECT_TRUE(handedOver.empty()) << ::testing::PrintToString(c.path);
            ASSERT_TRUE(window.balloon().isShown()) << ::testing::PrintToString(c.path);
            EXPECT_NE(window.balloon().text().find(c.says), std::wstring::npos)
                << ::testing::PrintToString(window.balloon().text());
        }
    }
    // A folder typed is said to be one at once, before any command.
    setText(control(MainWindow::txtPathBmp), inner.wstring());
    ASSERT_TRUE(window.balloon().isShown());
    EXPECT_NE(window.balloon().text().find(L"is a folder, not a picture"), std::wstring::npos);
}

// "Copy page" in the system menu puts the page for mail on the clipboard at once: as "HTML
// Format" with its header of offsets (the page from StartHTML, its body between the fragment's
// marks), as plain text of one line a row, and as a picture of the page (CF_DIB) of 6 x 11
// pixels a cell; as narrow as keeps it under 100 kB, which a balloon says.
TEST_F(CommandsTest, CopyPagePutsThePageForMailOnTheClipboard) {
    loadPicture(noise(400, 300));
    SendMessageW(window.hwnd(), WM_SYSCOMMAND, MainWindow::kCopyPageItem, 0);
    ASSERT_TRUE(window.balloon().isShown());
    EXPECT_NE(window.balloon().text().find(L"is on the clipboard"), std::wstring::npos)
        << ::testing::PrintToString(window.balloon().text());
    ASSERT_TRUE(OpenClipboard(window.hwnd()));
    const auto bytesOf = [](UINT format) {
        const HANDLE data = GetClipboardData(format);
        const char* locked = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
        std::string bytes = locked ? std::string(locked, GlobalSize(data)) : std::string();
        if (locked) GlobalUnlock(data);
        return bytes;
    };
    const std::string html = bytesOf(RegisterClipboardFormatW(L"HTML Format"));
    const std::string text = bytesOf(CF_UNICODETEXT);
    const std::string picture = bytesOf(CF_DIB);
    const std::string png = bytesOf(RegisterClipboardFormatW(L"PNG"));
    CloseClipboard();
    EXPECT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n")) << "the picture as a PNG file too";
    const auto offset = [&html](const char* name) {
        const std::size_t at = html.find(name);
        return at == std::string::npos ? std::string::npos
                                       : std::stoul(html.substr(at + std::strlen(name), 10));
    };
    ASSERT_TRUE(html.starts_with("Version:0.9\r\n")) << html.substr(0, 200);
    EXPECT_TRUE(html.substr(offset("StartHTML:")).starts_with("<html>"));
    EXPECT_EQ(html.substr(offset("EndFragment:"), 18), "<!--EndFragment-->");
    EXPECT_EQ(html.substr(offset("StartFragment:") - 20, 20), "<!--StartFragment-->");
    EXPECT_EQ(html.find("<style"), std::string::npos) << "a page for mail";
    EXPECT_LE(html.size(), 100'000u);
    ASSERT_GE(picture.size(), sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header{};
    std::memcpy(&header, picture.data(), sizeof header);
    ASSERT_EQ(header.biWidth % 6, 0);
    const int columns = header.biWidth / 6, rows = -header.biHeight / 11;
    EXPECT_GT(columns, 40) << "as wide as 100 kB allow";
    EXPECT_NE(window.balloon().text().find(std::to_wstring(columns) + L" characters a row"),
              std::wstring::npos);
    // One line of the message's characters a row.
    std::wstring lines(reinterpret_cast<const wchar_t*>(text.data()),
                       text.size() / sizeof(wchar_t));
    lines.resize(std::wcslen(lines.c_str()));
    EXPECT_EQ(static_cast<int>(std::count(lines.begin(), lines.end(), L'\n')), rows);
    EXPECT_EQ(lines.substr(0, static_cast<std::size_t>(columns) + 2),
              std::wstring(static_cast<std::size_t>(columns), L'#') + L"\r\n");

    // A page too large for the clipboard (its picture here, 400 x 300 cells of 6 x 11 pixels) is
    // refused in words before anything is made.
    setText(window.frmAdvanced().control(ui::SettingsWindow::txtWidth), L"400");
    SendMessageW(window.hwnd(), WM_SYSCOMMAND, MainWindow::kCopyPageItem, 0);
    setText(window.frmAdvanced().control(ui::SettingsWindow::txtWidth), L"");
    EXPECT_NE(window.balloon().text().find(L"more than programs take from the clipboard well"),
              std::wstring::npos)
        << ::testing::PrintToString(window.balloon().text());
}

// "mail" under "advanced" makes the pages of both commands pages for mail: no style element, as
// wide as keeps them under 100 kB where no width is set (a balloon says how wide), no question.
TEST_F(CommandsTest, MailMakesPagesThatMailClientsKeep) {
    loadPicture(noise(800, 600));  // about 14 MB at one character a pixel
    const HWND mail = window.frmAdvanced().control(ui::SettingsWindow::chkMail);
    SendMessageW(mail, BM_CLICK, 0, 0);
    bool asked = false;
    whenDialogShows(ui::kLargePageCaption, [&asked](HWND question) {
        asked = true;
        SendMessageW(GetDlgItem(question, IDCANCEL), BM_CLICK, 0, 0);
    });
    click(MainWindow::cmdPreview);
    dropTimerActions();
    SendMessageW(mail, BM_CLICK, 0, 0);
    EXPECT_FALSE(asked);
    const std::string page = contentOf(preview);
    EXPECT_LE(page.size(), 100'000u);
    EXPECT_GT(page.size(), 50'000u);
    EXPECT_EQ(page.find("<style"), std::string::npos);
    EXPECT_NE(page.find("<div style=\"display:inline-block;background-color:#000000;"),
              std::string::npos);
    EXPECT_NE(window.balloon().text().find(L"The page for mail is "), std::wstring::npos)
        << ::testing::PrintToString(window.balloon().text());
}

// "Do not ask again" keeps the answer for every large page after it, in the user's part of the
// registry; "advanced" says which answer is kept, and its button forgets it: the question comes
// again.
TEST_F(CommandsTest, AnAnswerKeptIsGivenUntilAdvancedForgetsIt) {
    ui::forgetLargePageAnswer();
    loadPicture(noise(800, 600));
    whenDialogShows(ui::kLargePageCaption, [](HWND question) {
        HWND keep = nullptr;
        for (HWND child = GetWindow(question, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT))
            if (ui::windowText(child) == L"Do not ask again") keep = child;
        ASSERT_TRUE(keep) << "the check box";
        SendMessageW(keep, BM_CLICK, 0, 0);
        SendMessageW(GetDlgItem(question, ui::kCompactButton), BM_CLICK, 0, 0);
    });
    click(MainWindow::cmdPreview);
    dropTimerActions();
    EXPECT_EQ(ui::keptLargePageAnswer(), ui::LargePageAnswer::Compact);
    const HWND askAgain = window.frmAdvanced().control(ui::SettingsWindow::cmdAskAgain);
    int asked = 0;
    const auto countAndCancel = [&asked](HWND question) {
        ++asked;
        SendMessageW(GetDlgItem(question, IDCANCEL), BM_CLICK, 0, 0);
    };
    whenDialogShows(ui::kLargePageCaption, countAndCancel);
    fs::remove(preview);
    click(MainWindow::cmdPreview);
    dropTimerActions();
    EXPECT_EQ(asked, 0) << "the kept answer is given";
    EXPECT_NE(contentOf(preview).find("background:url(data:image/bmp;base64,"), std::string::npos)
        << "compact, as kept";
    // Shown when "advanced" opens, and forgotten by its button.
    after(30, [&] {
        EXPECT_EQ(ui::windowText(askAgain), L"ask again (kept: compact)");
        EXPECT_TRUE(IsWindowEnabled(askAgain));
        SendMessageW(askAgain, BM_CLICK, 0, 0);
        SendMessageW(window.frmAdvanced().control(ui::SettingsWindow::cmdOk), BM_CLICK, 0, 0);
    });
    window.frmAdvanced().showModal();
    EXPECT_FALSE(ui::keptLargePageAnswer());
    EXPECT_FALSE(IsWindowEnabled(askAgain));
    whenDialogShows(ui::kLargePageCaption, countAndCancel);
    click(MainWindow::cmdPreview);
    dropTimerActions();
    EXPECT_EQ(asked, 1) << "asked again";
    ui::forgetLargePageAnswer();
}

// A picture whose file ends before its pixels do is shown as far as it decodes, at its whole
// size, and the window says so; its page is made.
TEST_F(CommandsTest, APictureCutShortIsShownAsFarAsItDecodesAndSaidToBe) {
    const std::vector<std::uint8_t> whole =
        fileBytes(fs::path(KROMATEX_FIXTURES) / L"jpeg-baseline.jpg");
    const fs::path cut =
        folder.write(L"cut.jpg", {whole.begin(), whole.begin() + whole.size() / 2});
    setText(control(MainWindow::txtPathBmp), cut.wstring());
    ASSERT_TRUE(window.balloon().isShown());
    EXPECT_NE(
        window.balloon().text().find(L"cut.jpg is cut short: the page shows the part that decodes"),
        std::wstring::npos)
        << ::testing::PrintToString(window.balloon().text());
    EXPECT_EQ(window.picTable().height(), 240) << "the picture's whole size";
    click(MainWindow::cmdPreview);
    EXPECT_TRUE(fs::exists(preview));
}

// A page larger than browsers show well is asked about first, in the system's task dialog, by
// both commands and before the save dialog: a page 200 characters wide (the default), the full
// page, or nothing at all. A smaller page, or one with a width set, is not asked about.
TEST_F(CommandsTest, ALargePageIsAskedAboutFirst) {
    loadPicture(noise(800, 600));  // a colour a pixel: about 14 MB at one character a pixel
    // In a corner of the screen, where a question centred on the small window would stand
    // partly off it.
    SetWindowPos(window.hwnd(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    const struct {
        int command;
        int button;
        std::size_t rows;  // of the page made; 0: none
        bool compact = false;
    } cases[] = {
        {MainWindow::cmdPreview, ui::kNarrowerButton, 82},
        {MainWindow::cmdPreview, ui::kCompactButton, 600, true},
        {MainWindow::cmdPreview, ui::kFullButton, 600},
        {MainWindow::cmdPreview, IDCANCEL, 0},
        {MainWindow::cmdmakeHTML, ui::kNarrowerButton, 82},
        {MainWindow::cmdmakeHTML, ui::kCompactButton, 600, true},
        {MainWindow::cmdmakeHTML, ui::kFullButton, 600},
        {MainWindow::cmdmakeHTML, IDCANCEL, 0},
    };
    const fs::path saved = folder.path() / L"saved.html";
    for (const auto& c : cases) {
        fs::remove(preview);
        fs::remove(saved);
        handedOver.clear();
        std::wstring asked;
        bool saveDialogShown = false;
        whenDialogShows(ui::kLargePageCaption, [&](HWND question) {
            asked = ui::windowText(question);
            for (HWND child = GetWindow(question, GW_CHILD); child;
                 child = GetWindow(child, GW_HWNDNEXT))
                asked += L"\n" + ui::windowText(child);
            // The dialog that asks where to save comes only after the answer.
            EXPECT_FALSE(findDialog(L"make html"));
            RECT shown{};
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            GetWindowRect(question, &shown);
            GetMonitorInfoW(MonitorFromWindow(window.hwnd(), MONITOR_DEFAULTTONEAREST), &monitor);
            EXPECT_GE(shown.left, monitor.rcWork.left);
            EXPECT_GE(shown.top, monitor.rcWork.top) << "its title on the screen";
            EXPECT_LE(shown.right, monitor.rcWork.right);
            SendMessageW(GetDlgItem(question, c.button), BM_CLICK, 0, 0);
        });
        if (c.command == MainWindow::cmdmakeHTML)
            whenDialogShows(L"make html", [&](HWND dialog) {
                saveDialogShown = true;
                chooseFile(dialog, saved.wstring());
            });
        click(c.command);
        dropTimerActions();
        EXPECT_NE(asked.find(L"The page will be about 1"), std::wstring::npos) << asked;
        EXPECT_NE(asked.find(L"800 x 600 pixels"), std::wstring::npos) << asked;
        EXPECT_NE(asked.find(L"full"), std::wstring::npos) << asked;
        EXPECT_NE(asked.find(L"compact page, about "), std::wstring::npos) << asked;
        const fs::path page = c.command == MainWindow::cmdPreview ? preview : saved;
        if (c.rows == 0) {
            EXPECT_FALSE(saveDialogShown) << "cancelled: no dialog";
            EXPECT_FALSE(fs::exists(page));
            EXPECT_TRUE(handedOver.empty());
            continue;
        }
        const std::string content = contentOf(page);
        EXPECT_EQ(content.find("background:url(data:image/bmp;base64,") != std::string::npos,
                  c.compact)
            << "compact as answered";
        if (c.compact) {
            EXPECT_LT(content.size(), 10'000'000u) << "a page browsers show in seconds";
            EXPECT_NE(window.balloon().text().find(L"the page is compact"), std::wstring::npos);
            continue;
        }
        const std::vector<std::string> lines = linesOf(contentOf(page));
        // The narrower page states its rows, in blocks of 16 that open on lines of their own.
        const std::size_t framing = c.rows == 600 ? 10 : 12 + (c.rows + 15) / 16;
        EXPECT_EQ(lines.size(), c.rows + framing) << c.command << " " << c.button;
        EXPECT_EQ(handedOver.size(), 1u);
        EXPECT_EQ(window.balloon().isShown() &&
                      window.balloon().text().find(L"200 characters a row") != std::wstring::npos,
                  c.rows == 82)
            << "the narrower page is said to be so";
    }
    EXPECT_EQ(window.frmAdvanced().pageWidth(), 0) << "the settings are as they were";
    EXPECT_FALSE(window.frmAdvanced().settings().compact);

    // A width set that still makes a large page is asked about too: its full page is that width
    // (here 1200 characters a row of 491 rows, each a colour).
    std::wstring askedAtWidth;
    whenDialogShows(ui::kLargePageCaption, [&askedAtWidth](HWND question) {
        askedAtWidth = ui::windowText(question);
        for (HWND child = GetWindow(question, GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT))
            askedAtWidth += L"\n" + ui::windowText(child);
        SendMessageW(GetDlgItem(question, ui::kFullButton), BM_CLICK, 0, 0);
    });
    loadPicture(noise(1200, 900));
    setText(window.frmAdvanced().control(ui::SettingsWindow::txtWidth), L"1200");
    fs::remove(preview);
    click(MainWindow::cmdPreview);
    dropTimerActions();
    EXPECT_NE(askedAtWidth.find(L"1200 characters a row"), std::wstring::npos) << askedAtWidth;
    EXPECT_TRUE(fs::exists(preview));
    handedOver.clear();
    loadPicture(noise(800, 600));

    // A height set makes the page the widest within it: here one of 20 rows.
    setText(window.frmAdvanced().control(ui::SettingsWindow::txtHeight), L"20");
    fs::remove(preview);
    click(MainWindow::cmdPreview);
    dropTimerActions();
    // Every cell a "#" of the message: 20 rows of the columns that fit them.
    const std::string fitted = contentOf(preview);
    const int columns = columnsWithin(800, 600, 1200, 20, kStatedCellAspect);
    EXPECT_LT(columns, 100);
    int cells = 0;
    bool inTag = false;
    for (const char c : fitted) {
        inTag = c == '<' || (inTag && c != '>');
        cells += !inTag && c == '#';
    }
    EXPECT_EQ(cells, columns * 20);
    setText(window.frmAdvanced().control(ui::SettingsWindow::txtHeight), L"");
    handedOver.clear();

    // For a compact page, a smaller width, or a smaller page, nothing is asked.
    bool asked = false;
    whenDialogShows(ui::kLargePageCaption, [&asked](HWND question) {
        asked = true;
        SendMessageW(GetDlgItem(question, IDCANCEL), BM_CLICK, 0, 0);
    });
    setText(window.frmAdvanced().control(ui::SettingsWindow::txtWidth), L"300");
    click(MainWindow::cmdPreview);
    setText(window.frmAdvanced().control(ui::SettingsWindow::txtWidth), L"");
    SendMessageW(window.frmAdvanced().control(ui::SettingsWindow::chkCompact), BM_CLICK, 0, 0);
    click(MainWindow::cmdPreview);  // a compact page, which browsers draw fast at any size
    SendMessageW(window.frmAdvanced().control(ui::SettingsWindow::chkCompact), BM_CLICK, 0, 0);
    loadPicture(noise(300, 200));
    click(MainWindow::cmdPreview);
    dropTimerActions();
    EXPECT_FALSE(asked);
    EXPECT_EQ(handedOver.size(), 3u);
}

// Whether `window` is above `other` in the z-order of the desktop's windows.
bool inFrontOf(HWND window, HWND other) {
    // Walks the desktop's windows from the top down, so whichever of the two is met first is the
    // higher one. If neither is met the answer is false.
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == window) return true;
        if (w == other) return false;
    }
    return false;
}

// A balloon shown during a run, or at its end (here: that the page was made narrower, as the
// user answered), is in front of the main window once the run's windows are gone, never behind.
TEST_F(CommandsTest, ABalloonOutlivesARunInFront) {
    loadPicture(noise(800, 600));
    whenDialogShows(ui::kLargePageCaption, [](HWND question) {
        SendMessageW(GetDlgItem(question, ui::kNarrowerButton), BM_CLICK, 0, 0);
    });
    click(MainWindow::cmdPreview);
    ASSERT_EQ(handedOver.size(), 1u);
    ASSERT_TRUE(window.balloon().isShown()) << "it outlives the run";
    EXPECT_NE(window.balloon().text().find(L"200 characters a row"), std::wstring::npos);
    if (const HWND balloon = window.balloon().window()) {  // the edit's own has no handle
        EXPECT_TRUE(IsWindowVisible(balloon));
        EXPECT_TRUE(inFrontOf(balloon, window.hwnd()));
    }
}

// Pictures load on a worker: the window answers while its decoder works (here one that never
// answers), shows the pointer of work in the background, a newer path overtakes the load, and a
// preview pressed meanwhile is made once the picture last named is there.
TEST_F(CommandsTest, LoadingGoesOnBesideTheWindowAndTheNewestPathWins) {
    const std::wstring hangs =
        folder.write(L"hangs.jpg", {kHangMarker.begin(), kHangMarker.end()}).wstring();
    const std::wstring good = folder.write(L"good.bmp", bitmapFile(quarters(6, 4))).wstring();
    // Sent straight to the box with no pumping after it, so that the load is still under way at
    // the next line.
    SendMessageW(control(MainWindow::txtPathBmp), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(hangs.c_str()));
    ASSERT_TRUE(window.loading()) << "the window's thread did not wait for the decoder";
    // WM_SETCURSOR is sent by hand, as if the mouse had moved over the client area, so the test
    // does not depend on where the pointer is. TRUE means the window chose the pointer itself.
    EXPECT_TRUE(SendMessageW(window.hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window.hwnd()),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_APPSTARTING));
    click(MainWindow::cmdPreview);
    EXPECT_FALSE(fs::exists(preview)) << "the preview waits for the picture";
    EXPECT_NE(window.balloon().text().find(L"as soon as the picture is loaded"),
              std::wstring::npos);
    // The preview pressed above is still waiting. It has to be made from this picture, whose four
    // rows are counted below, and be handed over once, not once for each path.
    SendMessageW(control(MainWindow::txtPathBmp), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(good.c_str()));
    pump();
    EXPECT_FALSE(window.loading());
    EXPECT_EQ(window.picTable().width(), 6) << "the newest path's picture";
    EXPECT_TRUE(window.loadProblem().empty()) << "the overtaken load says nothing";
    EXPECT_EQ(rowsOf(contentOf(preview)).size(), 4u) << "the preview waited and made its page";
    ASSERT_EQ(handedOver.size(), 1u);
}

// However soon after a load the next path comes (while the file is read, before or while it is
// decoded), it overtakes the load at once; a hanging decoder would otherwise hold it for its
// deadline of five seconds and more. So does closing the window.
TEST_F(CommandsTest, ANewerPathOvertakesAHangingLoadAtAnyMoment) {
    // Long enough to read that a path can come meanwhile.
    std::vector<std::uint8_t> hanging(16 << 20, 0);
    std::copy(kHangMarker.begin(), kHangMarker.end(), hanging.begin());
    const std::wstring hangs = folder.write(L"hangs.jpg", hanging).wstring();
    const std::wstring good = folder.write(L"good.bmp", bitmapFile(quarters(6, 4))).wstring();
    // Half of the decoder's five-second deadline: a load that merely waited for the hanging
    // decoder to be given up could not pass.
    constexpr auto kAtOnce = std::chrono::milliseconds(2500);
    // The short delays aim at the reading of the 16 MiB file, the 50 ms one at the decoding after
    // it. Each stage has to notice a newer path by itself.
    for (const DWORD delayMs : {0, 1, 2, 50}) {
        setText(control(MainWindow::txtPathBmp), L"");
        SendMessageW(control(MainWindow::txtPathBmp), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(hangs.c_str()));
        Sleep(delayMs);
        const auto start = std::chrono::steady_clock::now();
        SendMessageW(control(MainWindow::txtPathBmp), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(good.c_str()));
        pump();
        const auto took = std::chrono::steady_clock::now() - start;
        std::printf("a newer path %lu ms after a hanging load: shown after %.0f ms\n", delayMs,
                    std::chrono::duration<double, std::milli>(took).count());
        EXPECT_LT(took, kAtOnce) << delayMs << " ms";
        EXPECT_EQ(window.picTable().width(), 6) << delayMs << " ms";
        EXPECT_TRUE(window.loadProblem().empty()) << delayMs << " ms";
    }
    // On the heap so that the destructor can be run, and timed, at a chosen moment. It has to end
    // the load under way rather than wait for it.
    auto closing = std::make_unique<MainWindow>();
    ASSERT_TRUE(closing->create());
    SendMessageW(closing->control(MainWindow::txtPathBmp), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(hangs.c_str()));
    const auto start = std::chrono::steady_clock::now();
    closing.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce) << "closing during a load";
}

TEST_F(CommandsTest, ClosingTheMainWindowDuringARunEndsItAndWritesNothing) {
    loadPicture(noise(300, 200));
    // Posted, not sent: the close is handled by the run's own pumping once this callback has
    // returned, as a user's click on the close button would be.
    atNextPump([&] { PostMessageW(window.hwnd(), WM_CLOSE, 0, 0); });
    click(MainWindow::cmdPreview);
    MSG quit;
    // Also takes WM_QUIT out of the thread's queue; left there, it would end the message loops of
    // the tests that follow.
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "the program is ending";
    EXPECT_FALSE(window.hwnd());
    EXPECT_FALSE(fs::exists(preview));
    EXPECT_EQ(temporaryFilesIn(preview.parent_path()), 0u);
    EXPECT_TRUE(handedOver.empty());
}

TEST_F(CommandsTest, BrowsingPutsThePathIntoThePathBoxAndLoadsIt) {
    const fs::path picture = folder.write(L"browsed.bmp", bitmapFile(quarters(6, 4)));
    whenDialogShows(L"browse for img..",
                    [&](HWND dialog) { chooseFile(dialog, picture.wstring()); });
    click(MainWindow::cmdBrowseBmp);
    pump();  // the picture loads while the window answers
    // Compared as a path, since the dialog may give the name back in another spelling than the one
    // typed.
    EXPECT_TRUE(samePath(ui::windowText(control(MainWindow::txtPathBmp)), picture));
    EXPECT_EQ(window.picTable().width(), 6);

    whenDialogShows(L"browse for img..", [](HWND dialog) { cancel(dialog); });
    click(MainWindow::cmdBrowseBmp);
    EXPECT_TRUE(samePath(ui::windowText(control(MainWindow::txtPathBmp)), picture))
        << "cancel changes nothing";
}

// The real hand-over: the shell opens the page with the browser of the Linux side, which a
// stand-in records; the console program's --open hands its page over the same way.
TEST(ShellHandOver, TheBrowserIsGivenThePage) {
    wchar_t log[MAX_PATH]{};
    if (!GetEnvironmentVariableW(L"KROMATEX_BROWSER_LOG", log, MAX_PATH))
        GTEST_SKIP() << "no browser stand-in";
    const fs::path record = fs::path(L"Z:" + std::wstring(log));
    fs::remove(record);
    ScratchFolder folder;
    MainWindow window;
    ASSERT_TRUE(window.create());
    setText(window.control(MainWindow::txtPathBmp),
            folder.write(L"p.bmp", bitmapFile(quarters(2, 2))).wstring());
    SendMessageW(window.control(MainWindow::cmdPreview), BM_CLICK, 0, 0);
    for (int i = 0; i < 100 && !fs::exists(record); ++i, Sleep(50)) pump();
    EXPECT_NE(contentOf(record).find("preview.html"), std::string::npos) << contentOf(record);
    fs::remove(fs::path(win::programFolder()) / L"preview.html");

    fs::remove(record);
    const fs::path page = folder.path() / L"opened.html";
    const CliRun run = runCli({L"--open", (folder.path() / L"p.bmp").wstring(), page.wstring()});
    EXPECT_EQ(run.exitCode, 0u) << run.error;
    for (int i = 0; i < 100 && !fs::exists(record); ++i) Sleep(50);
    EXPECT_NE(contentOf(record).find("opened.html"), std::string::npos) << contentOf(record);
}

}  // namespace
}  // namespace kromatex::testing
