#include "Commands.h"

#include "CliRunner.h"
#include "Driving.h"
#include "Decoding.h"
#include "Dialogs.h"
#include "FillColors.h"
#include "Fixtures.h"
#include "Handles.h"
#include "MainWindow.h"
#include "PageReader.h"
#include "ReferencePicture.h"
#include "Folders.h"
#include "PictureTable.h"
#include "SettingsWindow.h"
#include "SystemText.h"
#include "WindowText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "version.h"
#include <filesystem>
#include <memory>

namespace kromatex::testing {
namespace {

namespace fs = std::filesystem;

// Writes one small picture of each kind, converts it and compares every cell with the pixel that
// PictureTable reads from the same file. Because both sides start from the file, the colours that
// JPEG changes in coding need no allowance. A covered pixel must show its own colour and an
// uncovered one the name given with --bgcolor.
TEST(Cli, EveryPictureKindBecomesItsPixelsInThePage) {
    ScratchFolder folder;
    Pixels pixels = quarters(8, 6);
    // The first pixel becomes fully transparent, and index 9, which is x 1, y 1 in a picture 8
    // wide, a half-transparent red.
    pixels.argb[0] = 0;
    pixels.argb[9] = 0x80FF0000;
    // A mask can only show or hide a pixel, so for the two masked files the half-transparent red
    // is made opaque.
    Pixels masked = pixels;
    masked.argb[9] = 0xFFFF0000;
    Pixels gifPixels = quarters(8, 6);
    // GIF has no partial transparency either, so here the white pixels become the transparent
    // ones.
    for (auto& p : gifPixels.argb) p = p == 0xFFFFFFFF ? 0 : p;
    const struct {
        const wchar_t* name;
        std::vector<std::uint8_t> bytes;
    } pictures[] = {
        {L"a.bmp", bitmapFile(quarters(7, 5))},
        {L"a.png", pngFile(pixels)},
        {L"a.ico", maskedIconFile(masked)},
        {L"a.cur", maskedIconFile(masked, true)},
        {L"alpha.ico", alphaIconFile(pixels)},
        {L"a.gif", gifFile(gifPixels)},
        {L"a.jpg", jpegFile(quarters(32, 32))},
        {L"a.wmf", metafileFile(12, 10, {2, 3, 9, 7}, RGB(0xC0, 0x80, 0x20))},
        {L"a.emf", enhancedMetafileFile(12, 10, {2, 3, 9, 7}, RGB(0xC0, 0x80, 0x20))},
    };
    for (const auto& picture : pictures) {
        const fs::path file = folder.write(picture.name, picture.bytes);
        const fs::path page = folder.path() / L"page.html";
        const CliRun run = runCli({L"--quiet", L"--message", L"ab", L"--bgcolor", L"Navy",
                                   file.wstring(), page.wstring()});
        ASSERT_EQ(run.exitCode, 0u) << run.error;
        // The test decodes the file itself, at 96 dpi, to know what the page must show.
        win::PictureTable surface(USER_DEFAULT_SCREEN_DPI, decoderProcess());
        surface.captureReferenceColor();
        ASSERT_EQ(surface.load(file.wstring()).end, win::PictureTable::LoadEnd::Loaded);
        const std::vector<std::string> lines = linesOf(contentOf(page));
        // The default page has 6 lines before its rows and 4 after them, with one line for each
        // row of pixels: a picture 6 high gives 16 lines. The same 6 and 4 are cut off below to
        // leave the rows alone.
        ASSERT_EQ(lines.size(), 10u + surface.height())
            << ::testing::PrintToString(std::wstring(picture.name));
        const PageGrid grid = readPageGrid({lines.begin() + 6, lines.end() - 4});
        ASSERT_EQ(grid.problem, "");
        // The index runs on from row to row, since the message does not start again at a line's
        // end. In the bitmap 7 wide the first row ends with "a" at index 6 and the second starts
        // with "b" at index 7.
        int wrong = 0, index = 0;
        for (int y = 0; y < surface.height(); ++y) {
            ASSERT_EQ(grid.rows[y].size(), static_cast<std::size_t>(surface.width()));
            for (int x = 0; x < surface.width(); ++x, ++index) {
                const PageCell& cell = grid.rows[y][x];
                const std::string want =
                    surface.covers(x, y) ? colorAttribute(surface.point(x, y)) : "Navy";
                if (cell.attribute != want || cell.character != (index % 2 ? "b" : "a")) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << ::testing::PrintToString(std::wstring(picture.name));
        // Without this the next kind could be judged by the page of this one.
        fs::remove(page);
    }
}

// A picture with a transparent pixel, shown in a main window that hands its pages to nobody.
struct PictureInWindow {
    // The window has to be created before its path box can be filled, and the picture written
    // before its name is known.
    PictureInWindow() {
        Pixels pixels = quarters(9, 7);
        pixels.argb[3] = 0;
        picture = folder.write(L"p.png", pngFile(pixels));
        EXPECT_TRUE(window.create());
        window.setHandOver([](HWND, const std::wstring&) { return std::wstring(); });
        setText(window.control(ui::MainWindow::txtPathBmp), picture.wstring());
    }
    // The tests unpack these members by position, so their order matters to them. The folder,
    // declared first, is also destroyed last, after the window that was using a file in it.
    ScratchFolder folder;
    fs::path picture;
    ui::MainWindow window;
};

// Takes the window's page as the standard for the console program, once written to a file and once
// to standard output. The message holds a letter beyond ASCII, a space and the characters that
// HTML gives a meaning, so both programs must turn them into the same text.
TEST(Cli, WritesTheSamePageAsMakeHtml) {
    PictureInWindow shown;
    auto& [folder, picture, window] = shown;
    setText(window.control(ui::MainWindow::txtMsg), L"h\u00E9 <&>");
    const fs::path fromWindow = folder.path() / L"window.html",
                   fromCli = folder.path() / L"cli.html";
    ui::makeHtmlPage(window, fromWindow.wstring());
    const CliRun run = runCli({L"--message", L"h\u00E9 <&>", picture.wstring(), fromCli.wstring()});
    ASSERT_EQ(run.exitCode, 0u) << run.error;
    EXPECT_EQ(contentOf(fromCli), contentOf(fromWindow));
    const CliRun toOutput =
        runCli({L"--quiet", L"--message", L"h\u00E9 <&>", picture.wstring(), L"-"});
    EXPECT_EQ(toOutput.out, contentOf(fromWindow)) << "the page on standard output";
    // The run looked at here is the first one, which had no --quiet, so it is the redirected
    // stream that keeps the progress line away.
    EXPECT_TRUE(run.error.empty()) << "no progress line when standard error is a file";
}

// The check boxes of the settings window and --fill and --bold make the same page, for preview
// and make html alike; without them the page is the default one.
TEST(Cli, TheLooksReachThePageFromEitherProgram) {
    PictureInWindow shown;
    auto& [folder, picture, window] = shown;
    for (const int box : {ui::SettingsWindow::chkFill, ui::SettingsWindow::chkBold})
        SendMessageW(window.frmAdvanced().control(box), BM_CLICK, 0, 0);
    ui::previewCommand(window);
    const fs::path saved = folder.path() / L"saved.html";
    ui::makeHtmlPage(window, saved.wstring());
    const CliRun run = runCli({L"--fill", L"--bold", L"--quiet", picture.wstring(), L"-"});
    ASSERT_EQ(run.exitCode, 0u) << run.error;
    EXPECT_EQ(contentOf(fs::path(win::programFolder()) / L"preview.html"), run.out);
    for (const std::string& page : {run.out, contentOf(saved)}) {
        EXPECT_NE(page.find("\r\n<b><span style=color:"), std::string::npos) << page;
        EXPECT_NE(page.find("<span style=background:#"), std::string::npos);
    }
    const std::string plain = runCli({L"--quiet", picture.wstring(), L"-"}).out;
    EXPECT_EQ(plain.find("<span"), std::string::npos);
    EXPECT_EQ(plain.find("<b>"), std::string::npos);

    // The compact page too, with its looks.
    SendMessageW(window.frmAdvanced().control(ui::SettingsWindow::chkCompact), BM_CLICK, 0, 0);
    ui::previewCommand(window);
    const CliRun compact =
        runCli({L"--fill", L"--bold", L"--compact", L"--quiet", picture.wstring(), L"-"});
    ASSERT_EQ(compact.exitCode, 0u) << compact.error;
    EXPECT_EQ(contentOf(fs::path(win::programFolder()) / L"preview.html"), compact.out);
    EXPECT_NE(compact.out.find("font-weight:bold;background:url(data:image/bmp;base64,"),
              std::string::npos)
        << compact.out;
    EXPECT_EQ(compact.out.find("<span"), std::string::npos) << "no element a colour";
    EXPECT_EQ(plain.find("base64"), std::string::npos);
}

// Header and footer files in UTF-8, with or without its mark, or in UTF-16 of either byte order
// with its mark (as Notepad saves "Unicode"); characters beyond ASCII go in as references, so that
// a header that declares UTF-8 shows them. A file that is none of these is refused.
TEST(Cli, HeaderAndFooterFilesAreReadInTheirEncodings) {
    ScratchFolder folder;
    // One pixel gives a page of a single cell, short enough to be compared below as one whole
    // string.
    const fs::path picture = folder.write(L"p.gif", gifFile(Pixels{1, 1, {0}}));
    // Encodes text as UTF-16 with its mark in front: FF FE for little-endian, FE FF for
    // big-endian. The letter U+00E9 becomes E9 00 in the first and 00 E9 in the second. On Windows
    // a wchar_t is already one UTF-16 unit, so no pairs have to be built.
    const auto utf16 = [](std::wstring_view text, bool bigEndian) {
        std::vector<std::uint8_t> bytes{bigEndian ? std::uint8_t{0xFE} : std::uint8_t{0xFF},
                                        bigEndian ? std::uint8_t{0xFF} : std::uint8_t{0xFE}};
        for (const wchar_t c : text) {
            const std::uint8_t low = c & 0xFF, high = c >> 8;
            bytes.push_back(bigEndian ? high : low);
            bytes.push_back(bigEndian ? low : high);
        }
        return bytes;
    };
    // The first three bytes are the UTF-8 mark; the second case starts after them to get the same
    // text without it. The only line end inside is a bare line feed.
    const std::string utf8 =
        "\xEF\xBB\xBF<meta charset=\"utf-8\"><h1>Caf\xC3\xA9 \xE2\x82\xAC</h1>\n<p>";
    const struct {
        const char* name;
        std::vector<std::uint8_t> header, footer;
    } cases[] = {
        {"UTF-8 with its mark, UTF-16 LE",
         {utf8.begin(), utf8.end()},
         utf16(L"</p> \u00E9\r\n", false)},
        {"plain UTF-8, UTF-16 BE", {utf8.begin() + 3, utf8.end()}, utf16(L"</p> \u00E9\r\n", true)},
    };
    for (const auto& c : cases) {
        const fs::path header = folder.write(L"header.txt", c.header);
        const fs::path footer = folder.write(L"footer.txt", c.footer);
        const fs::path page = folder.path() / L"page.html";
        const CliRun run = runCli({L"--header-file", header.wstring(), L"--footer-file",
                                   footer.wstring(), picture.wstring(), page.wstring()});
        ASSERT_EQ(run.exitCode, 0u) << c.name << run.error;
        // Three things are checked at once: the mark is gone, U+00E9 and U+20AC have become the
        // decimal references 233 and 8364, and the line ends are CR LF. Header and footer each get
        // a further line end after their last text, which is why the footer, having one of its
        // own, is followed by two.
        EXPECT_EQ(contentOf(page),
                  "<meta charset=\"utf-8\"><h1>Caf&#233; &#8364;</h1>\r\n<p>\r\n"
                  "<font color=\"#000000\">#<br>\r\n</p> &#233;\r\n\r\n")
            << c.name;
    }
    // In UTF-8 the byte E9 announces two more bytes, and here the file ends after it. With no
    // UTF-16 mark in front either, neither reading is possible.
    const fs::path ansi = folder.write(L"ansi.txt", {'<', 'p', '>', 0xE9});
    const fs::path page = folder.path() / L"refused.html";
    const CliRun refused =
        runCli({L"--footer-file", ansi.wstring(), picture.wstring(), page.wstring()});
    EXPECT_EQ(refused.exitCode, 2u);
    EXPECT_NE(refused.error.find(win::toUtf8(ansi.wstring()) + ": is neither UTF-8 nor UTF-16"),
              std::string::npos)
        << refused.error;
    EXPECT_FALSE(fs::exists(page));
}

TEST(Cli, ErrorsSayWhatAndLeaveNoFile) {
    ScratchFolder folder;
    const fs::path picture = folder.write(L"p.bmp", bitmapFile(quarters(2, 2)));
    const fs::path notAPicture = folder.write(L"text.jpg", {'h', 'e', 'l', 'l', 'o'});
    const fs::path page = folder.path() / L"page.html";
    const std::wstring missingFolder = (folder.path() / L"no such folder" / L"page.html").wstring();
    // "<", a lone high surrogate, ">": UTF-16 that no text can be made of.
    const fs::path loneSurrogate =
        folder.write(L"lone.txt", {0xFF, 0xFE, '<', 0, 0x00, 0xD8, '>', 0});
    // "hi" as UTF-16 without its byte-order mark, which would read as UTF-8 with NULs.
    const fs::path unmarked = folder.write(L"unmarked.txt", {'h', 0, 'i', 0});
    const fs::path largeHeader =
        folder.write(L"large.txt", std::vector<std::uint8_t>((1 << 20) + 1, 'x'));
    fs::create_directory(folder.path() / L"texts");
    const std::wstring texts = (folder.path() / L"texts").wstring(),
                       missingText = (folder.path() / L"missing.txt").wstring();
    const struct {
        std::vector<std::wstring> arguments;
        DWORD exitCode;
        std::wstring names;  // what the message names
    } cases[] = {
        {{(folder.path() / L"missing.bmp").wstring(), page.wstring()}, 1, L"missing.bmp"},
        {{notAPicture.wstring(), page.wstring()}, 1, L"text.jpg"},
        {{picture.wstring(), missingFolder}, 1, L"no such folder"},
        {{L"--colour", L"red", picture.wstring(), page.wstring()}, 2, L"usage: kromatex-cli"},
        {{L"-"}, 2, L"a picture from standard input (-) needs a page"},
        {{L"--message", L"", picture.wstring(), page.wstring()}, 2, L"usage: kromatex-cli"},
        {{picture.wstring(), page.wstring(), L"--message"}, 2, L"usage: kromatex-cli"},
        {{L"--compact", L"--elements", picture.wstring(), page.wstring()},
         2,
         L"--compact and --elements name two forms of page: choose one"},
        {{L"--width", L"0", picture.wstring(), page.wstring()}, 2, L"--width"},
        {{L"--width", L"x", picture.wstring(), page.wstring()}, 2, L"--width"},
        {{L"--width", L"-3", picture.wstring(), page.wstring()}, 2, L"--width"},
        {{L"--cell-aspect", L"0", picture.wstring(), page.wstring()}, 2, L"--cell-aspect"},
        {{L"--cell-aspect", L"11", picture.wstring(), page.wstring()}, 2, L"--cell-aspect"},
        {{L"--cell-aspect", L"1e0", picture.wstring(), page.wstring()}, 2, L"--cell-aspect"},
        {{L"--jobs", L"1000000000", L"--out-dir", folder.path().wstring(), picture.wstring()},
         2,
         L"--jobs 1000000000 is too large: it takes at most 64"},
        {{L"--jobs", L"65", L"--out-dir", folder.path().wstring(), picture.wstring()},
         2,
         L"--jobs 65 is too large: it takes at most 64"},
        {{L"--width", L"99999999999", picture.wstring(), page.wstring()}, 2, L"is too large"},
        {{L"--header-file", L"nul.txt", picture.wstring(), page.wstring()},
         2,
         L"nul.txt: is a device, not a file"},
        {{L"--footer-file", L"CON", picture.wstring(), page.wstring()},
         2,
         L"CON: is a device, not a file"},
        {{L"--header-file", loneSurrogate.wstring(), picture.wstring(), page.wstring()},
         2,
         L"lone.txt: is neither UTF-8 nor UTF-16"},
        {{L"--message-file", unmarked.wstring(), picture.wstring(), page.wstring()},
         2,
         L"unmarked.txt: holds NUL characters, as UTF-16 without its byte-order mark does"},
        {{L"--header-file", largeHeader.wstring(), picture.wstring(), page.wstring()},
         2,
         L"large.txt: is larger than a header or footer may be (1 MiB)"},
        {{L"--message-file", missingText, picture.wstring(), page.wstring()},
         1,
         L"missing.txt: no such file"},
        {{L"--footer-file", texts, picture.wstring(), page.wstring()},
         1,
         L"texts: is a folder, not a text file"},
        {{L"--out-dir", picture.wstring(), picture.wstring()},
         2,
         L"p.bmp: is a file, not a folder for the pages"},
    };
    const std::size_t before = filesIn(folder.path());
    for (const auto& c : cases) {
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.error;
        EXPECT_TRUE(run.error.starts_with("kromatex-cli: ")) << run.error;
        EXPECT_NE(win::fromUtf8(run.error).find(c.names), std::wstring::npos) << run.error;
        EXPECT_EQ(filesIn(folder.path()), before) << "no file is left behind";
    }
    const CliRun help = runCli({L"--help"});
    EXPECT_EQ(help.exitCode, 0u);
    EXPECT_TRUE(help.out.starts_with("usage: kromatex-cli")) << help.out;
    std::size_t helpLines = 0;
    for (std::size_t at = 0, end; (end = help.out.find('\n', at)) != std::string::npos;
         at = end + 1, ++helpLines)
        EXPECT_LE(end - at, 95u) << "the help keeps its wrap: " << help.out.substr(at, end - at);
    EXPECT_GT(helpLines, 50u);
    const CliRun version = runCli({L"--version"});
    EXPECT_EQ(version.exitCode, 0u);
    EXPECT_EQ(version.out, "kromatex-cli " KROMATEX_VERSION_TEXT "\n");
}

// What a careful user or a script meets: each failure names the file and says in words what is
// wrong; nothing is lost and nothing left behind.
TEST(Cli, FaultsAreToldInWordsAndLoseNothing) {
    ScratchFolder folder;
    const fs::path picture = folder.write(L"Case.png", pngFile(quarters(4, 4)));
    const std::string pictureBytes = contentOf(picture);
    const auto cut = [](std::vector<std::uint8_t> bytes) {
        bytes.resize(bytes.size() * 2 / 3);
        return bytes;
    };
    const fs::path jpeg = folder.write(L"cut.jpg", cut(jpegFile(noise(64, 64))));
    Pixels threeColours = quarters(64, 64);
    for (auto& p : threeColours.argb) p = p == 0xFFFFFFFF ? 0 : p;
    std::vector<std::uint8_t> beforeItsFrame = gifFile(threeColours);
    beforeItsFrame.resize(30);  // inside the frame's control extension
    const fs::path gif = folder.write(L"cut.gif", beforeItsFrame);
    const fs::path png = folder.write(L"cut.png", cut(pngFile(noise(64, 64))));
    const fs::path tiff = folder.write(L"cut.tif", greyTiffFile(600, 4096, 600 * 600));
    const fs::path held = folder.write(L"held.html", {'o', 'l', 'd'});
    const fs::path readOnly = folder.write(L"kept.html", {'o', 'l', 'd'});
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    fs::create_directory(folder.path() / L"pages");
    const win::UniqueFile holder(
        CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    const std::wstring page = (folder.path() / L"page.html").wstring();
    const struct {
        std::vector<std::wstring> arguments;
        std::wstring says;
    } cases[] = {
        {{picture.wstring(), (folder.path() / L"." / L"Case.png").wstring()},
         L"Case.png: the page would replace the picture"},
        {{picture.wstring(), (folder.path() / L"CASE.PNG").wstring()},
         L"CASE.PNG: the page would replace the picture"},
        {{gif.wstring(), page}, L"cut.gif: the picture is damaged or cut short"},
        {{tiff.wstring(), page}, L"cut.tif: the picture is damaged or cut short"},
        {{L"CON", page}, L"CON: is a device, not a file"},
        {{L"con.jpg", page}, L"con.jpg: is a device, not a file"},
        {{L"LPT1", page}, L"LPT1: is a device, not a file"},
        {{picture.wstring(), L"con.html"}, L"con.html: is a device, not a file"},
        {{picture.wstring(), readOnly.wstring()}, L"kept.html: is read-only"},
        {{folder.path().wstring(), page}, L": is a folder, not a picture"},
        {{picture.wstring(), (folder.path() / L"pages").wstring()},
         L"pages: is a folder, not a page"},
        {{picture.wstring(), L"NUL"}, L"NUL: is a device, not a file"},
        {{picture.wstring(), (folder.path() / L"none" / L"page.html").wstring()},
         L"the folder " + (folder.path() / L"none").wstring() + L" does not exist"},
        {{picture.wstring(), held.wstring()},
         L"held.html: the page is in use by another program ("},
    };
    for (const auto& c : cases) {
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.exitCode, 1u) << run.error;
        EXPECT_NE(win::fromUtf8(run.error).find(c.says), std::wstring::npos)
            << run.error << " instead of " << ::testing::PrintToString(c.says);
        EXPECT_EQ(std::count(run.error.begin(), run.error.end(), '\n'), 1) << "one line";
        for (const char* saysNothing : {"Call failed", "Unspecified error"})
            EXPECT_EQ(run.error.find(saysNothing), std::string::npos) << run.error;
    }
    EXPECT_EQ(contentOf(readOnly), "old");
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(contentOf(picture), pictureBytes) << "the picture is as it was";
    EXPECT_FALSE(fs::exists(page));
    std::size_t temporary = 0;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        temporary += entry.path().extension() == L".tmp";
    EXPECT_EQ(temporary, 0u);
    // A JPEG or PNG cut short gives the page of the part that decodes, and says so in one line.
    for (const fs::path& cutShort : {jpeg, png}) {
        const fs::path partial = folder.path() / (cutShort.filename().wstring() + L".html");
        const CliRun run = runCli({cutShort.wstring(), partial.wstring()});
        EXPECT_EQ(run.exitCode, 0u) << run.error;
        EXPECT_NE(win::fromUtf8(run.error).find(cutShort.filename().wstring() +
                                                L" is cut short: the page shows the part that "
                                                L"decodes"),
                  std::wstring::npos)
            << run.error;
        EXPECT_EQ(std::count(run.error.begin(), run.error.end(), '\n'), 1) << "one line";
        EXPECT_TRUE(fs::exists(partial));
    }
}

// --mail writes a page that mail clients keep: its colours on its elements and in inline styles
// only, no style element, picture or script, and without a width as wide as keeps it under
// 100 kB, which it says; a compact page is no page for mail.
TEST(Cli, APageForMailKeepsUnderWhatMailClientsKeep) {
    ScratchFolder folder;
    const fs::path picture = folder.write(L"photo.bmp", bitmapFile(noise(400, 300)));
    for (const bool wide : {false, true}) {
        const fs::path page = folder.path() / (wide ? L"wide.html" : L"mail.html");
        std::vector<std::wstring> arguments = {L"--mail", L"--fill", picture.wstring(),
                                               page.wstring()};
        if (wide) arguments.insert(arguments.begin(), {L"--message", L"\u4F60\U0001F431"});
        const CliRun run = runCli(arguments);
        ASSERT_EQ(run.exitCode, 0u) << run.error;
        EXPECT_NE(run.error.find("photo.bmp: the page for mail is "), std::string::npos)
            << run.error;
        const std::string content = contentOf(page);
        EXPECT_LE(content.size(), 100'000u);
        EXPECT_GT(content.size(), 50'000u) << "as wide as the size allows";
        for (const char* dropped : {"<style", "data:", "<script", "bgcolor="})
            EXPECT_EQ(content.find(dropped), std::string::npos) << dropped;
        EXPECT_NE(content.find("<div style=\"display:inline-block;background-color:#000000;"),
                  std::string::npos);
    }
    // --copy puts that page on the clipboard, and writes no file.
    const std::size_t files =
        std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator());
    const CliRun copied = runCli({L"--copy", picture.wstring()});
    ASSERT_EQ(copied.exitCode, 0u) << copied.error;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(files));
    ASSERT_TRUE(OpenClipboard(nullptr));
    const HANDLE html = GetClipboardData(RegisterClipboardFormatW(L"HTML Format"));
    const char* held = html ? static_cast<const char*>(GlobalLock(html)) : nullptr;
    const std::string formatted = held ? std::string(held) : std::string();
    if (held) GlobalUnlock(html);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    CloseClipboard();
    EXPECT_TRUE(formatted.starts_with("Version:0.9")) << formatted.substr(0, 100);
    EXPECT_NE(formatted.find("<!--StartFragment-->"), std::string::npos);
    const CliRun compact = runCli({L"--mail", L"--compact", picture.wstring(), L"-"});
    EXPECT_EQ(compact.exitCode, 2u);
    EXPECT_NE(compact.error.find("--mail makes a page of elements"), std::string::npos)
        << compact.error;
}

// --terminal writes the cells to standard output in a terminal's 24-bit colours, one row a line
// that ends with the terminal's own colours again: the message's characters in their cells'
// colours, a filled cell on a background of its colour; a wide character is "#". It writes no
// page file, and goes with nothing that writes one.
TEST(Cli, TheTerminalShowsTheCellsInTheirColours) {
    ScratchFolder folder;
    const fs::path picture = folder.write(L"four.bmp", bitmapFile(quarters(2, 2)));
    const std::vector<std::wstring> cells = {L"--terminal", L"-w", L"2", L"--cell-aspect", L"1"};
    const auto run = [&](std::vector<std::wstring> more) {
        std::vector<std::wstring> arguments = cells;
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.push_back(picture.wstring());
        return runCli(arguments);
    };
    const CliRun plain = run({L"--message", L"ab"});
    ASSERT_EQ(plain.exitCode, 0u) << plain.error;
    EXPECT_EQ(plain.out,
              "\x1b[38;2;255;0;0ma\x1b[38;2;0;255;0mb\x1b[0m\r\n"
              "\x1b[38;2;0;0;255ma\x1b[38;2;255;255;255mb\x1b[0m\r\n");
    const CliRun wide = run({L"--message", L"\u4F60"});
    EXPECT_EQ(std::count(wide.out.begin(), wide.out.end(), '#'), 4) << wide.out;
    const CliRun filled = run({L"--fill"});
    ASSERT_EQ(filled.exitCode, 0u) << filled.error;
    EXPECT_TRUE(filled.out.starts_with("\x1b[48;2;255;0;0m\x1b[38;2;")) << filled.out;
    EXPECT_EQ(std::count(filled.out.begin(), filled.out.end(), '\n'), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "no page file";
    const CliRun refused = run({L"--png"});
    EXPECT_EQ(refused.exitCode, 2u);
    EXPECT_NE(refused.error.find("--terminal writes to standard output"), std::string::npos)
        << refused.error;
}

// "--" ends the options; a hidden or system picture loads as any other.
TEST(Cli, NamesAfterTheOptionsAndHiddenPicturesAreTaken) {
    ScratchFolder folder;
    const fs::path dashed = folder.write(L"-x.bmp", bitmapFile(quarters(2, 2)));
    const fs::path hidden = folder.write(L"hidden.bmp", bitmapFile(quarters(2, 2)));
    // Hidden and system together are the attributes under which Windows keeps its own files out of
    // sight. The dotted name below is merely a convention from other systems and sets no
    // attribute.
    ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    const fs::path dotted = folder.write(L".dotted.bmp", bitmapFile(quarters(2, 2)));
    // The names must begin with a dash to test "--", which a full path would not do. The program
    // inherits this current directory and so finds the bare names in the scratch folder.
    SetCurrentDirectoryW(folder.path().c_str());
    const CliRun run = runCli({L"--quiet", L"--", L"-x.bmp", L"-x.html"});
    EXPECT_EQ(run.exitCode, 0u) << run.error;
    EXPECT_TRUE(fs::exists(folder.path() / L"-x.html"));
    for (const fs::path& picture : {hidden, dotted}) {
        const CliRun loaded = runCli({picture.wstring(), L"-"});
        EXPECT_EQ(loaded.exitCode, 0u) << loaded.error;
        // The red of the picture's first quarter in the output shows that the pixels were read,
        // beyond the exit code being 0.
        EXPECT_NE(loaded.out.find("<font color=\"#FF0000\">"), std::string::npos);
    }
    // Windows does not remove a folder that is a process's current directory, so the test moves
    // out before the scratch folder goes.
    wchar_t temporary[MAX_PATH]{};
    GetTempPathW(MAX_PATH, temporary);
    SetCurrentDirectoryW(temporary);
}

// The console program's conventions: -h and /? for help, --option=value, a page beside the
// picture when none is named, names in the quotes of "Copy as path", and a PAGE that is a picture
// never replaced.
TEST(Cli, TheFormsOfACommandLine) {
    ScratchFolder folder;
    const fs::path picture = folder.write(L"garden.bmp", bitmapFile(quarters(6, 4)));
    const fs::path victim = folder.write(L"victim.jpg", jpegFile(noise(8, 8)));
    const std::string victimBytes = contentOf(victim);
    const std::wstring page = (folder.path() / L"page.html").wstring();
    const std::wstring quoted = L"\"" + picture.wstring() + L"\"";
    const fs::path messageFile = folder.write(L"message.txt", {'#'});
    // A message file longer than any message: read only as far as a message may go.
    const fs::path longMessage = folder.write(L"long.txt", std::vector<std::uint8_t>(5 << 20, '#'));
    const fs::path timed = fs::path(KROMATEX_FIXTURES) / L"timed.gif";
    const std::string widthThree = runCli({L"--width", L"3", picture.wstring(), L"-"}).out;
    const struct {
        std::vector<std::wstring> arguments;
        DWORD exitCode;
        std::string says;      // in what it prints on either stream
        std::wstring written;  // the page it writes, with widthThree in it, or none
    } cases[] = {
        {{L"-h"}, 0, "usage: kromatex-cli", {}},
        {{L"/?"}, 0, "usage: kromatex-cli", {}},
        {{L"--help"}, 0, "--option=value is --option value", {}},
        {{L"--width=3", picture.wstring(), page}, 0, "", page},
        {{L"-w", L"3", picture.wstring(), page}, 0, "", page},
        // The largest page within a width and a height: here the width holds it, or the height.
        {{L"--fit", L"3x9", picture.wstring(), page}, 0, "", page},
        {{L"--fit=3X1", picture.wstring(), page}, 0, "", page},
        {{L"--height", L"1", L"--width", L"3", picture.wstring(), page}, 0, "", page},
        {{L"--fit", L"3", picture.wstring(), page}, 2, "--fit takes a width and a height", {}},
        {{L"--height", L"0", picture.wstring(), page}, 2, "--height takes a whole number", {}},
        {{L"--open", picture.wstring(), L"-"}, 2, "--open opens a page file", {}},
        {{L"--width=3", quoted, L"\"" + page + L"\""}, 0, "", page},
        {{L"--width=3", picture.wstring()}, 0, "", (folder.path() / L"garden.html").wstring()},
        {{L"--width=3", L"--out-dir=\"" + folder.path().wstring() + L"\"", quoted},
         0,
         "1 page written",
         (folder.path() / L"garden.html").wstring()},
        {{L"--width=", picture.wstring(), page}, 2, "--width takes a whole number", {}},
        {{L"--fill=yes", picture.wstring(), page}, 2, "unknown option --fill=yes", {}},
        {{L"--width=3", L"--message-file", messageFile.wstring(), picture.wstring(), page},
         0,
         "",
         page},
        {{L"--width=3", L"--message-file", longMessage.wstring(), picture.wstring(), page},
         0,
         "long.txt: the message is its first 1048576 characters, the most a message may have",
         page},
        {{L"--message", L"#", L"--message-file", messageFile.wstring(), picture.wstring(), page},
         2,
         "--message and --message-file: give the message once",
         {}},
        {{picture.wstring(), (folder.path() / L"slip.JPG").wstring()},
         2,
         "slip.JPG names a picture kind: a page ends in .html, .png or .webp",
         {}},
        {{L"--animate", timed.wstring(), (folder.path() / L"first.png").wstring()},
         0,
         "first.png: a PNG page holds the first frame of the animation",
         {}},
        {{L"--width", L"80", picture.wstring(), victim.wstring()},
         2,
         "victim.jpg is a picture that kromatex did not make: it is kept: name another page",
         {}},
    };
    for (const auto& c : cases) {
        fs::remove(page);
        fs::remove(folder.path() / L"garden.html");
        const CliRun run = runCli(c.arguments);
        const std::string said = run.out + run.error;
        EXPECT_EQ(run.exitCode, c.exitCode) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        if (!c.written.empty())
            EXPECT_EQ(contentOf(c.written), widthThree) << win::toUtf8(c.written);
        else
            EXPECT_FALSE(fs::exists(page));
    }
    EXPECT_EQ(contentOf(victim), victimBytes) << "the picture named as a page is kept";

    // A height alone: the widest page of the picture's proportions within it (4 of 6 columns for
    // the one row of cells 0.545 as wide as high).
    const std::string oneRow = runCli({L"--height", L"1", picture.wstring(), L"-"}).out;
    EXPECT_EQ(std::count(oneRow.begin(), oneRow.end(), '\n') -
                  std::count(widthThree.begin(), widthThree.end(), '\n'),
              0)
        << "one row, as the page of 3";
    EXPECT_EQ(oneRow, runCli({L"--width", L"4", picture.wstring(), L"-"}).out);

    // A message file's line breaks are blanks, its last one too: the message runs on from its end
    // to its start with a blank between.
    const std::string twoLines = "line one\r\nline two\n";
    const fs::path lines = folder.write(L"lines.txt", {twoLines.begin(), twoLines.end()});
    const std::string fromFile =
        runCli({L"--message-file", lines.wstring(), picture.wstring(), L"-"}).out;
    EXPECT_EQ(fromFile, runCli({L"--message", L"line one line two ", picture.wstring(), L"-"}).out);
}

// No page replaces a picture that the program did not make, however the page is named: as PAGE,
// beside the picture with --png, in the batch's folder, through a name whose ending dots and
// spaces the system drops, or a page's name holding a picture's bytes, nor from the window. A page
// of ours is replaced.
TEST(Cli, NoPictureIsEverReplacedByAPage) {
    ScratchFolder folder;
    const fs::path picture = folder.write(L"photo.jpg", jpegFile(quarters(16, 16)));
    const fs::path pages = folder.path() / L"out";
    fs::create_directories(pages);
    const std::vector<std::uint8_t> png = pngFile(quarters(4, 4));
    const std::vector<std::uint8_t> webp = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'};
    const std::wstring in = folder.path().wstring() + L"\\";
    const struct {
        std::wstring kept;  // the user's picture
        std::vector<std::uint8_t> bytes;
        std::vector<std::wstring> arguments;
        DWORD exitCode;
        std::string says;
    } cases[] = {
        {in + L"victim.png", png, {picture.wstring(), in + L"victim.png"}, 2, "victim.png is a"},
        {in + L"photo.png", png, {L"--png", picture.wstring()}, 2, "photo.png is a"},
        {pages.wstring() + L"\\photo.png",
         png,
         {L"--png", L"--out-dir", pages.wstring(), picture.wstring()},
         1,
         "0 pages written, 1 picture failed"},
        {in + L"photo.png", png, {picture.wstring(), in + L"photo.png."}, 2, "is a picture"},
        {in + L"photo.png", png, {picture.wstring(), in + L"photo.png.."}, 2, "is a picture"},
        {in + L"other.jpg",
         jpegFile(noise(8, 8)),
         {picture.wstring(), in + L"other.jpg "},
         2,
         "is a picture"},
        {in + L"photo.webp", webp, {picture.wstring(), in + L"photo.webp "}, 2, "is a picture"},
        {in + L"photo.webp", webp, {L"--webp", picture.wstring()}, 2, "photo.webp is a"},
        {pages.wstring() + L"\\photo.webp",
         webp,
         {L"--webp", L"--out-dir", pages.wstring(), picture.wstring()},
         1,
         "0 pages written, 1 picture failed"},
        {in + L"bytes.html",
         png,
         {picture.wstring(), in + L"bytes.html"},
         2,
         "bytes.html is a picture that kromatex did not make"},
    };
    for (const auto& c : cases) {
        writeFile(c.kept, c.bytes);
        const std::size_t before = filesIn(folder.path()) + filesIn(pages);
        const CliRun run = runCli(c.arguments);
        const std::string said = win::toUtf8(c.kept) + ": " + run.error;
        EXPECT_EQ(run.exitCode, c.exitCode) << said;
        EXPECT_NE(run.error.find(c.says), std::string::npos) << said;
        EXPECT_NE(run.error.find("kromatex did not make: it is kept"), std::string::npos) << said;
        EXPECT_EQ(contentOf(c.kept), std::string(c.bytes.begin(), c.bytes.end())) << said;
        EXPECT_EQ(filesIn(folder.path()) + filesIn(pages), before) << said;
        fs::remove(c.kept);
    }

    // A PNG or WebP page of ours is replaced by the next page, also a WebP whose mark (after its
    // pixels) lies beyond the first bytes read.
    const fs::path noisy = folder.write(L"noisy.bmp", bitmapFile(noise(160, 90)));
    for (const auto& [name, from] :
         {std::pair{L"page.webp", picture}, {L"page.png", picture}, {L"noisy.webp", noisy}})
        for (const wchar_t* width : {L"160", L"100"}) {
            const CliRun run =
                runCli({L"--width", width, from.wstring(), (folder.path() / name).wstring()});
            EXPECT_EQ(run.exitCode, 0u) << win::toUtf8(name) << ": " << run.error;
            if (std::wstring(name) == L"noisy.webp" && std::wstring(width) == L"160") {
                EXPECT_GT(fs::file_size(folder.path() / name), 1u << 16);
            }
        }
    const fs::path page = folder.path() / L"page.png";
    EXPECT_EQ(runCli({picture.wstring(), page.wstring() + L"."}).exitCode, 0u)
        << "page.png. is the page page.png";
    EXPECT_EQ(contentOf(page).substr(1, 3), "PNG");

    // The window keeps them too, whatever the system's own question was answered.
    PictureInWindow shown;
    const fs::path chosen = shown.folder.write(L"chosen.png", png);
    std::wstring message;
    whenDialogShows(L"kromatex", [&](HWND box) { message = readAndClose(box); });
    ui::makeHtmlPage(shown.window, chosen.wstring());
    dropTimerActions();
    EXPECT_NE(message.find(L"kromatex did not make: it is kept"), std::wstring::npos)
        << win::toUtf8(message);
    EXPECT_EQ(contentOf(chosen), std::string(png.begin(), png.end()));
}

// A name that ends in a dot or a space (made on a shared or Linux-made folder) is read as it is
// named, by the one-picture form and by a wildcard of the batch form.
TEST(Cli, NamesThatEndInADotOrASpaceAreRead) {
    ScratchFolder folder;
    fs::create_directories(folder.path() / L"pages");
    for (const wchar_t* name : {L"dot.bmp.", L"space.bmp "}) {
        const std::wstring extended = L"\\\\?\\" + (folder.path() / name).wstring();
        writeFile(extended, bitmapFile(quarters(2, 2)));
        const CliRun one = runCli({(folder.path() / name).wstring(), L"-"});
        EXPECT_EQ(one.exitCode, 0u) << one.error;
        EXPECT_NE(one.out.find("<font color=\"#FF0000\">"), std::string::npos);
    }
    // The second star lets the pattern take in whatever follows ".bmp", so it covers both names.
    const CliRun batch = runCli({L"--out-dir", (folder.path() / L"pages").wstring(),
                                 (folder.path() / L"*.bmp*").wstring()});
    EXPECT_EQ(batch.exitCode, 0u) << batch.error;
    EXPECT_NE(batch.error.find("2 pages written, 0 pictures failed"), std::string::npos)
        << batch.error;
}

// A folder of pictures in one call: a page for each good one, named after it, the others named
// as they fail; the exit code says that some failed.
TEST(Cli, ABatchWritesAPageForEveryGoodPictureAndNamesTheRest) {
    ScratchFolder folder;
    const fs::path pictures = folder.path() / L"pictures", pages = folder.path() / L"pages";
    fs::create_directories(pictures);
    fs::create_directories(pages);
    std::vector<std::uint8_t> damaged = jpegFile(noise(40, 40));
    damaged.resize(damaged.size() / 2);
    writeFile(pictures / L"b.bmp", bitmapFile(quarters(4, 3)));
    writeFile(pictures / L"A.png", pngFile(quarters(5, 2)));
    writeFile(pictures / L"c.gif", gifFile(Pixels{2, 2, {0xFFFF0000, 0, 0, 0xFFFF0000}}));
    writeFile(pictures / L"damaged.jpg", damaged);
    writeFile(pages / L"b.html", {'o', 'l', 'd'});
    const CliRun run = runCli({L"--message", L"ab", L"--out-dir", pages.wstring(),
                               (pictures / L"*").wstring(), (pictures / L"*.tif").wstring()});
    EXPECT_EQ(run.exitCode, 1u) << run.error;
    EXPECT_NE(run.error.find("damaged.jpg: the picture is damaged or cut short"), std::string::npos)
        << run.error;
    EXPECT_NE(run.error.find("*.tif: no picture matches"), std::string::npos) << run.error;
    EXPECT_NE(run.error.find("3 pages written, 2 pictures failed"), std::string::npos) << run.error;
    EXPECT_NE(run.error.find("5/5 pictures, 2 failed"), std::string::npos)
        << "plain progress lines when standard error is a file";
    for (const wchar_t* picture : {L"A.png", L"b.bmp", L"c.gif"}) {
        const fs::path page = pages / fs::path(picture).replace_extension(L".html");
        ASSERT_TRUE(fs::exists(page)) << page;
        EXPECT_EQ(contentOf(page),
                  runCli({L"--message", L"ab", (pictures / picture).wstring(), L"-"}).out)
            << "the page the one-picture form makes";
    }
    EXPECT_EQ(filesIn(pages), 3u) << "no temporary files left, none for the failures";

    // Pictures whose header gives no size each take the whole budget while the jobs keep memory
    // of the good ones between them: every job still gets its turn, and the batch ends.
    fs::create_directories(folder.path() / L"mixed");
    std::vector<std::uint8_t> sizeless = pngFile(quarters(4, 4));
    sizeless[16] = sizeless[17] = sizeless[18] = sizeless[19] = 0;  // IHDR's width 0
    for (int k = 0; k < 12; ++k) {
        writeFile(folder.path() / L"mixed" / (L"good" + std::to_wstring(k) + L".bmp"),
                  bitmapFile(noise(300, 200)));
        writeFile(folder.path() / L"mixed" / (L"sizeless" + std::to_wstring(k) + L".png"),
                  sizeless);
    }
    const CliRun mixed = runCli({L"--jobs", L"8", L"--out-dir", pages.wstring(),
                                 (folder.path() / L"mixed" / L"*").wstring()});
    EXPECT_EQ(mixed.exitCode, 1u) << mixed.error;
    EXPECT_NE(mixed.error.find("12 pages written, 12 pictures failed"), std::string::npos)
        << mixed.error;
}

// What the batch form cannot do as asked is said before anything is written.
TEST(Cli, BatchUsageErrorsWriteNothing) {
    ScratchFolder folder;
    const fs::path a = folder.write(L"a.bmp", bitmapFile(quarters(2, 2)));
    const fs::path otherA = folder.write(L"A.png", pngFile(quarters(2, 2)));
    folder.write(L"b.bmp", bitmapFile(quarters(2, 2)));
    const fs::path pages = folder.path() / L"pages";
    fs::create_directory(pages);
    const struct {
        std::vector<std::wstring> arguments;
        const char* says;
    } cases[] = {
        {{L"--out-dir", pages.wstring(), a.wstring(), (folder.path() / L"." / L"a.bmp").wstring()},
         "would both make the page a.bmp.html"},
        {{L"--out-dir", (folder.path() / L"none" / L"deeper").wstring(), a.wstring()},
         "does not exist, nor the folder it would be made in"},
        {{L"--out-dir", (folder.path() / L"made").wstring(), a.wstring(), a.wstring()},
         "would both make the page"},
        {{L"--out-dir", pages.wstring(), L"-"}, "standard input (-) is for one picture"},
        {{L"--out-dir", pages.wstring()}, "at least one picture"},
        {{(folder.path() / L"*.bmp").wstring(), L"page.html"}, "matches 2 files"},
        {{a.wstring(), L"x.html", L"y.html"}, "one name too many: y.html"},
        {{L"--jobs", L"2", a.wstring(), L"x.html"}, "--jobs goes with --out-dir"},
    };
    for (const auto& c : cases) {
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.exitCode, 2u) << run.error;
        EXPECT_NE(run.error.find(c.says), std::string::npos) << run.error;
    }
    EXPECT_EQ(filesIn(pages), 0u);
    EXPECT_FALSE(fs::exists(folder.path() / L"made")) << "nothing made for a call refused";
    // A folder for the pages that does not exist is made where its parent is.
    const CliRun made = runCli({L"--out-dir", (folder.path() / L"made").wstring(), a.wstring()});
    EXPECT_EQ(made.exitCode, 0u) << made.error;
    EXPECT_TRUE(fs::exists(folder.path() / L"made" / L"a.html"));
    // Pictures whose pages would have one name, as a phone exports IMG_0001.HEIC beside
    // IMG_0001.JPG, each get a page named after the whole name; the others keep theirs.
    const fs::path phone = folder.path() / L"phone";
    fs::create_directories(phone);
    writeFile(phone / L"IMG_0001.HEIC", fileBytes(fs::path(KROMATEX_FIXTURES) / L"photo.heic"));
    writeFile(phone / L"IMG_0001.JPG", jpegFile(quarters(16, 16)));
    writeFile(phone / L"IMG_0002.JPG", jpegFile(quarters(8, 8)));
    const fs::path phonePages = folder.path() / L"phone pages";
    const CliRun pair = runCli({L"--out-dir", phonePages.wstring(), (phone / L"*").wstring()});
    EXPECT_EQ(pair.exitCode, 0u) << pair.error;
    for (const wchar_t* page : {L"IMG_0001.HEIC.html", L"IMG_0001.JPG.html", L"IMG_0002.html"})
        EXPECT_TRUE(fs::exists(phonePages / page)) << win::toUtf8(page) << ": " << pair.error;
    EXPECT_EQ(filesIn(phonePages), 3u);
    // A pattern of many pictures and no page: each page beside its picture, as one picture's is.
    const CliRun beside = runCli({L"--width", L"2", (folder.path() / L"*.bmp").wstring()});
    EXPECT_EQ(beside.exitCode, 0u) << beside.error;
    EXPECT_NE(beside.error.find("2 pages written"), std::string::npos) << beside.error;
    for (const wchar_t* page : {L"a.html", L"b.html"})
        EXPECT_TRUE(fs::exists(folder.path() / page)) << win::toUtf8(page);
    // A pattern that matches one file is that file.
    const CliRun one = runCli({(folder.path() / L"?.png").wstring(), L"-"});
    EXPECT_EQ(one.exitCode, 0u) << one.error;
    EXPECT_EQ(one.out, runCli({otherA.wstring(), L"-"}).out);
}

// A picture piped in on standard input, of any kind: the page of its bytes.
TEST(Cli, StandardInputGivesThePageOfThePicturePipedIn) {
    ScratchFolder folder;
    for (const auto& [name, bytes] :
         {std::pair{L"p.png", pngFile(quarters(6, 4))}, {L"p.jpg", jpegFile(quarters(32, 32))}}) {
        const fs::path picture = folder.write(name, bytes);
        // The first "-" stands for the picture and the second for the page. The program sees no
        // file name this way and has to tell PNG from JPEG by the bytes, yet the page must equal
        // the one made from the named file.
        const CliRun piped = runCli({L"--width", L"8", L"-", L"-"}, picture);
        EXPECT_EQ(piped.exitCode, 0u) << piped.error;
        EXPECT_EQ(piped.out, runCli({L"--width", L"8", picture.wstring(), L"-"}).out);
    }
    const fs::path text = folder.write(L"text.txt", {'h', 'i'});
    const CliRun refused = runCli({L"-", L"-"}, text);
    EXPECT_EQ(refused.exitCode, 1u);
    // With no name to give, the message says "standard input" where a file's name would otherwise
    // stand.
    EXPECT_NE(refused.error.find("standard input: the file is not a picture of a known kind"),
              std::string::npos)
        << refused.error;
}

// A reader of standard output that goes away ends the program quietly, as console tools end
// (kromatex-cli p.jpg - | head).
TEST(Cli, AClosedPipeEndsTheProgramQuietly) {
    ScratchFolder folder;
    const fs::path picture = folder.write(L"p.bmp", bitmapFile(noise(300, 300)));
    // The program can write to the pipe only if it inherits the handle, so the pipe is created
    // inheritable.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, &inherited, 0));
    win::UniqueHandle reader(read), writer(write);
    // Closing the reading end before the program starts also keeps the program from inheriting it.
    // A reader still open anywhere would let the writes go through until the pipe was full and
    // then block them.
    reader.reset();  // the reader is gone before the first line
    CliProcess cli({L"--quiet", picture.wstring(), L"-"}, CREATE_NO_WINDOW, {}, writer.get());
    // The program has its own copy of the writing end by now, so the test gives up the one it
    // holds.
    writer.reset();
    const CliRun run = cli.finish();
    // The failure shows in the exit code alone, and the error stream stays empty.
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.error, "");
}

// A page larger than browsers show well (10 MB) is told of before it is written, whatever its
// width, with the option that makes it smaller; a smaller page is not, and --quiet keeps quiet.
TEST(Cli, ALargePageIsToldOfFirst) {
    ScratchFolder folder;
    const auto flat = [&](const wchar_t* name, int width, int height) {
        Pixels pixels{
            width, height,
            std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0xFF336699)};
        return folder.write(name, bitmapFile(pixels)).wstring();
    };
    const std::wstring nowhere = (folder.path() / L"none" / L"page.html").wstring();
    const std::wstring wide = L"\U0010FFFF";  // ten bytes a character in the page
    const std::wstring large = flat(L"large.bmp", 1100, 1000),
                       small = flat(L"small.bmp", 900, 1000), huge = flat(L"huge.bmp", 3000, 3000);
    const struct {
        std::vector<std::wstring> arguments;
        std::string says;  // empty: nothing said of the page's size
    } cases[] = {
        {{large, nowhere}, "large.bmp: the page will be about 11 MB of 1100000 characters"},
        {{L"--width", L"1500", huge, nowhere}, "the page will be about 12 MB"},
        {{L"--width", L"3000", huge, nowhere}, "the page will be about 49 MB"},
        {{small, nowhere}, ""},
        {{L"--quiet", large, nowhere}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> arguments{L"--message", wide};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 1u) << "the folder for the page does not exist";
        if (c.says.empty()) {
            EXPECT_EQ(run.error.find("the page will be"), std::string::npos) << run.error;
            continue;
        }
        EXPECT_NE(run.error.find(c.says), std::string::npos) << run.error;
        EXPECT_NE(run.error.find("more than browsers show well; --width 200"), std::string::npos)
            << run.error;
    }
}

// A page with a width, in the default font, states rows of 11 px and measures its width in cells
// of 6 x 11 px; a header of another font keeps the browser's rows and the font's own cells.
TEST(Cli, AWidthKeepsThePicturesProportions) {
    ScratchFolder folder;
    const fs::path picture = folder.write(L"p.bmp", bitmapFile(quarters(400, 300)));
    const std::string consolas = "<body><font face=\"Consolas\" size=\"2\">";
    const fs::path otherFont = folder.write(L"consolas.html", {consolas.begin(), consolas.end()});
    const fs::path page = folder.path() / L"page.html";
    const struct {
        std::vector<std::wstring> options;
        std::size_t columns, rows;
        bool statesRows;
    } cases[] = {
        {{}, 400, 300, false},
        {{L"--width", L"100"}, 100, 41, true},  // 300 x 100 / 400 x 6 / 11 = 40.9
        {{L"--width", L"100", L"--cell-aspect", L"1"}, 100, 75, true},
        {{L"--width", L"1000"}, 400, 164, true},  // no more columns than pixels
        {{L"--width", L"100", L"--header-file", otherFont.wstring()}, 100, 40, false},  // 0.530
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> arguments = c.options;
        arguments.insert(arguments.end(), {picture.wstring(), page.wstring()});
        const CliRun run = runCli(arguments);
        ASSERT_EQ(run.exitCode, 0u) << run.error;
        const std::vector<std::string> lines = linesOf(contentOf(page));
        // The rows: within the element that states them, or ending in <br> where none does.
        const auto stated =
            std::find(lines.begin(), lines.end(), "<div style=\"line-height:11px\">");
        EXPECT_EQ(stated != lines.end(), c.statesRows);
        const auto firstRow =
            c.statesRows ? stated + 1
                         : std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
                               return line.ends_with("<br>");
                           });
        const auto pastRows =
            c.statesRows ? std::find(firstRow, lines.end(), "</div>")
                         : std::find_if(firstRow, lines.end(), [](const std::string& line) {
                               return !line.ends_with("<br>");
                           });
        const PageGrid grid = readPageGrid({firstRow, pastRows});
        ASSERT_EQ(grid.problem, "");
        ASSERT_EQ(grid.rows.size(), c.rows) << c.columns;
        EXPECT_EQ(grid.rows[0].size(), c.columns);
        EXPECT_EQ(grid.rows[0][0].attribute, "#FF0000") << "red at the top left";
        EXPECT_EQ(grid.rows.back().back().attribute, "#FFFFFF") << "white at the bottom right";
    }
}

// The page as a picture: PNG for a PAGE ending in .png and for the pages the program names with
// --png, in cells of 6 x 11 pixels with the look's colours; what cannot be drawn is refused in
// words before anything is written.
TEST(Cli, APageEndingInPngIsThePictureOfThePage) {
    ScratchFolder folder;
    const fs::path picture = folder.write(L"p.bmp", bitmapFile(quarters(40, 30)));
    const fs::path page = folder.path() / L"page.png";
    // Reads a PNG back through the program's own picture table. It uses EXPECT because a
    // GoogleTest ASSERT returns without a value and so cannot stand in a function that has to
    // return one.
    const auto loaded = [](const fs::path& file) {
        auto surface =
            std::make_unique<win::PictureTable>(USER_DEFAULT_SCREEN_DPI, decoderProcess());
        EXPECT_EQ(surface->load(file.wstring()).end, win::PictureTable::LoadEnd::Loaded) << file;
        return surface;
    };
    for (const bool fill : {false, true}) {
        std::vector<std::wstring> arguments{L"--width", L"20", picture.wstring(), page.wstring()};
        if (fill) arguments.insert(arguments.begin(), L"--fill");
        // Twice: a PNG already there is replaced, not taken for a picture the page must keep.
        for (int run = 0; run < 2; ++run) {
            const CliRun made = runCli(arguments);
            ASSERT_EQ(made.exitCode, 0u) << made.error;
        }
        const auto shown = loaded(page);
        // 40 x 30 pixels at 20 columns give 30 x 20 / 40 x 6 / 11 = 8.2, so 8 rows, and the
        // picture must measure 120 x 88.
        ASSERT_EQ(shown->width(), 20 * 6) << "20 cells of 6 pixels";
        ASSERT_EQ(shown->height(), 8 * 11) << "8 rows of 11 pixels";
        // A corner pixel of a cell, which no character reaches: the cell's background.
        const ColorValue red = fill ? FillColors(false).of(0x0000FF).background : 0x000000;
        // Colours here have red in the lowest byte, so red is 0x0000FF although the page writes it
        // as #FF0000. Without --fill the cells stand on black.
        const ColorValue white = fill ? FillColors(false).of(0xFFFFFF).background : 0x000000;
        // The two points are the first and the last pixel of the 120 x 88 picture, inside the red
        // and the white quarter.
        EXPECT_EQ(shown->point(0, 0), red) << fill;
        EXPECT_EQ(shown->point(119, 87), white) << fill;
        if (fill) continue;
        // In the default look the first cell's character is drawn in the cell's colour.
        int reddest = 0;
        // Thin strokes need not reach the full colour, so the search covers the whole 6 x 11 cell
        // and keeps the highest value of channel 1 among pixels with little in channel 2. More
        // than half of 255 is enough.
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 6; ++x)
                if (channelOf(shown->point(x, y), 2) < 40)
                    reddest = std::max(reddest, channelOf(shown->point(x, y), 1));
        EXPECT_GT(reddest, 128) << "red strokes";
    }

    const fs::path pages = folder.path() / L"pages";
    fs::create_directories(pages);
    // With no width given the picture keeps its 40 columns, so the page is 240 pixels wide, and it
    // takes the name p.png in place of p.html.
    ASSERT_EQ(runCli({L"--png", L"--out-dir", pages.wstring(), picture.wstring()}).exitCode, 0u);
    EXPECT_EQ(loaded(pages / L"p.png")->width(), 40 * 6);
    EXPECT_FALSE(fs::exists(pages / L"p.html"));
    ASSERT_EQ(runCli({L"--png", L"--width", L"10", picture.wstring()}).exitCode, 0u);
    EXPECT_EQ(loaded(folder.path() / L"p.png")->width(), 10 * 6) << "beside the picture";

    // One cell for each pixel makes 2000 x 6 by 2000 x 11, which is 12000 x 22000 or 264 million
    // pixels and well above the limit.
    const fs::path large = folder.write(L"large.bmp", bitmapFile(quarters(2000, 2000)));
    // A PNG that is both the picture and the page. The runs above replace an older PNG without
    // complaint, but the picture being read must be kept.
    const fs::path own = folder.write(L"own.png", pngFile(quarters(4, 4)));
    const fs::path refused = folder.path() / L"refused.png";
    const struct {
        std::vector<std::wstring> arguments;
        DWORD exitCode;
        std::string says;
    } failures[] = {
        {{large.wstring(), refused.wstring()},
         1,
         "the picture would be 12000 x 22000 pixels; it may have at most 100 million"},
        {{L"--bgcolor", L"Navy", picture.wstring(), refused.wstring()},
         1,
         "must then be written #RRGGBB"},
        {{own.wstring(), own.wstring()}, 1, "the page would replace the picture"},
        {{L"--png", picture.wstring(), refused.wstring()}, 2, "--png names pictures"},
    };
    // Taken after the last input has been written, so that any change in the loop is the program's
    // doing.
    const std::size_t before = filesIn(folder.path());
    for (const auto& c : failures) {
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.error;
        EXPECT_NE(run.error.find(c.says), std::string::npos) << run.error;
        EXPECT_EQ(filesIn(folder.path()), before) << "no file is left behind";
    }
    // Loading it again shows that the refused run left a readable picture of the same width.
    EXPECT_EQ(loaded(own)->width(), 4) << "the picture is kept";
}

}  // namespace
}  // namespace kromatex::testing
