/*
 * Feeds damaged, oversized and awkward input to the picture table, the main window and the command
 * line program, and checks that each fails in an orderly way or succeeds within set bounds of time
 * and memory. Sample files are built in memory, patched at known header offsets and written to a
 * folder before being loaded or converted. Later tests disturb the writing of a page by removing
 * its folder, killing the writer or filling the volume, then look at the message, the earlier page
 * and leftover temporary files. Memory and handle checks compare a count taken before the work
 * with one taken after it, so whatever needs to be left out must be set up before the first count.
 */
#include "Commands.h"

#include "CliRunner.h"
#include "DecoderService.h"
#include "Dialogs.h"
#include "Driving.h"
#include "Decoding.h"
#include "Fixtures.h"
#include "HandOvers.h"
#include "MainWindow.h"
#include "PictureTable.h"
#include "ProgressWindow.h"
#include "ReferencePicture.h"
#include "SystemText.h"
#include "WindowText.h"

#include <gtest/gtest.h>

#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>

namespace kromatex::testing {
namespace {

namespace fs = std::filesystem;
using win::PictureTable;

// One corpus entry. The name tells what was done, and where, so that a failed expectation
// identifies the damage: "flip12_85.png" is the good PNG with byte 12 XORed with 0x55. The
// extension stays that of the kind the bytes were made from.
struct Damaged {
    std::wstring name;
    std::vector<std::uint8_t> bytes;
};

// Overwrites four bytes in little-endian order, as BMP, ICO, WMF and EMF store their numbers. The
// vector must already reach past at + 3, as nothing is checked or grown here.
void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
// Little-endian as well, but only the low 16 bits of the value are kept, so 0x80000000 is stored
// as 0.
void put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = value & 0xFF;
    bytes[at + 1] = (value >> 8) & 0xFF;
}
// The big-endian counterpart, for PNG and HEIF fields: 60000 (0xEA60) is stored as 00 00 EA 60.
void put32be(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Damaged and hostile files made from a good file of every kind.
std::vector<Damaged> damagedCorpus() {
    Pixels pixels = quarters(16, 12);
    // Makes the first pixel fully transparent, so that the PNG, icon and cursor samples carry
    // transparency as well as colour.
    pixels.argb[0] = 0;
    const std::vector<std::pair<std::wstring, std::vector<std::uint8_t>>> good = {
        {L"bmp", bitmapFile(quarters(16, 12))},
        {L"png", pngFile(pixels)},
        {L"ico", maskedIconFile(pixels)},
        {L"cur", maskedIconFile(pixels, true)},
        {L"gif", gifFile(Pixels{4, 4, std::vector<std::uint32_t>(16, 0xFFFF0000)})},
        {L"jpg", jpegFile(quarters(32, 32))},
        {L"wmf", metafileFile(12, 10, {2, 3, 9, 7}, RGB(1, 2, 3))},
        {L"emf", enhancedMetafileFile(12, 10, {2, 3, 9, 7}, RGB(1, 2, 3))},
    };
    std::vector<Damaged> corpus;
    for (const auto& [kind, bytes] : good) {
        const std::size_t size = bytes.size();
        // Cuts at every length from 0 to 64, where the headers are, then in steps of a 24th of the
        // size. A 2400-byte file is cut at 0, 1, ... 64, 165, 266 and so on, which keeps the
        // corpus small for large files.
        for (std::size_t length = 0; length < size; length += length < 64 ? 1 : size / 24 + 1)
            corpus.push_back({L"cut" + std::to_wstring(length) + L"." + kind,
                              {bytes.begin(), bytes.begin() + length}});
        // Hits every third byte up to 66 and then about 24 more places. Each place gives two
        // files, one with all bits of the byte inverted and one with every other bit inverted.
        for (std::size_t at = 0; at < size; at += at < 64 ? 3 : size / 24 + 1)
            for (const std::uint8_t flip : {std::uint8_t{0xFF}, std::uint8_t{0x55}}) {
                // A fresh copy for each flip, so that a file has exactly one damaged byte.
                std::vector<std::uint8_t> flipped = bytes;
                flipped[at] ^= flip;
                corpus.push_back(
                    {L"flip" + std::to_wstring(at) + L"_" + std::to_wstring(flip) + L"." + kind,
                     flipped});
            }
    }
    // Headers that claim sizes far beyond the data.
    for (const std::uint32_t side : {0u, 1u, 65535u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        // In a BMP the width is at 18 and the height at 22, after the 14-byte file header and the
        // 4-byte header size. Both are signed, so 0x80000000 and 0xFFFFFFFF are read as negative
        // sides.
        std::vector<std::uint8_t> bmp = bitmapFile(quarters(16, 12));
        put32(bmp, 18, side);
        put32(bmp, 22, side);
        corpus.push_back({L"side" + std::to_wstring(side) + L".bmp", bmp});
        std::vector<std::uint8_t> png = pngFile(pixels);
        // The 8-byte signature and the length and type of the IHDR chunk come first, which puts
        // the width at 16 and the height at 20. The chunk's CRC is not recomputed.
        put32be(png, 16, side);
        put32be(png, 20, side);
        corpus.push_back({L"side" + std::to_wstring(side) + L".png", png});
        std::vector<std::uint8_t> gif =
            gifFile(Pixels{4, 4, std::vector<std::uint32_t>(16, 0xFFFF0000)});
        // The logical screen's sides are 16-bit fields, so the six values come down to three here:
        // 0, 1 and 65535. Files with the same bytes still get different names.
        put16(gif, 6, side & 0xFFFF);
        put16(gif, 8, side & 0xFFFF);
        corpus.push_back({L"side" + std::to_wstring(side) + L".gif", gif});
        std::vector<std::uint8_t> icon = maskedIconFile(pixels);
        // The directory entry begins after the 6-byte icon header; its data size is 8 bytes in, at
        // 14, and its data offset 12 bytes in, at 18.
        put32(icon, 18, side);  // the image's offset
        corpus.push_back({L"offset" + std::to_wstring(side) + L".ico", icon});
        // The same vector is patched again, so the "size" file has both a false offset and a false
        // size, while the "offset" file has only the first.
        put32(icon, 14, side);  // and its size
        corpus.push_back({L"size" + std::to_wstring(side) + L".ico", icon});
        std::vector<std::uint8_t> metafile = metafileFile(12, 10, {2, 3, 9, 7}, RGB(1, 2, 3));
        // The placeable header takes 22 bytes and the standard metafile header 18, so the first
        // record starts at 40 with its length, which a WMF counts in 16-bit words.
        put32(metafile, 22 + 18, side);  // the first record's length
        corpus.push_back({L"record" + std::to_wstring(side) + L".wmf", metafile});
        std::vector<std::uint8_t> enhanced =
            enhancedMetafileFile(12, 10, {2, 3, 9, 7}, RGB(1, 2, 3));
        put32(enhanced, 48, side);  // the declared size in bytes
        corpus.push_back({L"bytes" + std::to_wstring(side) + L".emf", enhanced});
    }
    // Two files that are wrong from the first byte: readable text under a picture's extension, and
    // a file of no bytes at all.
    const std::string text = "this is not a picture\r\n";
    corpus.push_back({L"text.jpg", {text.begin(), text.end()}});
    corpus.push_back({L"empty.bmp", {}});
    return corpus;
}

// The process's committed private memory, region by region: every bitmap, decoded picture and
// heap block that is not freed again stays in it.
std::size_t committedBytes() {
    std::size_t total = 0;
    MEMORY_BASIC_INFORMATION region{};
    // Walks the address space from null upwards, each query starting where the last region ended,
    // until VirtualQuery fails past the top of the process's range.
    for (auto* at = static_cast<const char*>(nullptr);
         VirtualQuery(at, &region, sizeof region) == sizeof region;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
        // Reserved but uncommitted ranges, mapped files and loaded modules are left out, so a
        // library loaded during a test adds only the private memory it takes.
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        // An empty region would leave the next address where it was, and the walk would never end.
        if (region.RegionSize == 0) break;
    }
    return total;
}

TEST(Robustness, DamagedPicturesNeverCrashHangOrReplaceThePicture) {
    ScratchFolder folder;
    // One table serves the whole corpus, so anything a damaged file leaves wrong in it can also
    // show up in the next load of the good picture.
    PictureTable table(USER_DEFAULT_SCREEN_DPI, decoderProcess());
    table.captureReferenceColor();
    const auto corpus = damagedCorpus();
    int refused = 0, slowest = 0;
    // Counted only after the corpus has been built, because its own bytes would otherwise hide
    // part of the room allowed for growth.
    const std::size_t committedBefore = committedBytes();
    for (const Damaged& file : corpus) {
        // Puts a known 5 x 3 picture back before each damaged file. Without it, the size check
        // after a refusal could not tell a kept picture from one left by an earlier file.
        ASSERT_EQ(table.load(folder.write(L"good.bmp", bitmapFile(quarters(5, 3))).wstring()).end,
                  PictureTable::LoadEnd::Loaded);
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = table.load(folder.write(file.name, file.bytes).wstring());
        const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - start)
                                            .count());
        slowest = std::max(slowest, ms);
        EXPECT_LT(ms, 2000) << ::testing::PrintToString(file.name);
        // The file has just been written, so a bad file reported as missing would be the wrong
        // answer.
        EXPECT_NE(outcome.end, PictureTable::LoadEnd::NotFound);
        // Being refused is not required, since a flipped pixel byte may still decode. A refusal
        // must give a reason and keep the old picture; any other end must leave a size between one
        // pixel and kMostPixels.
        if (outcome.end == PictureTable::LoadEnd::Failed) {
            ++refused;
            EXPECT_FALSE(outcome.reason.empty());
            EXPECT_EQ(table.width(), 5) << ::testing::PrintToString(file.name);
            EXPECT_EQ(table.height(), 3);
        } else {
            EXPECT_GT(std::int64_t{table.width()} * table.height(), 0);
            EXPECT_LE(std::int64_t{table.width()} * table.height(), win::kMostPixels);
        }
        fs::remove(folder.path() / file.name);
    }
    // A decoder that believed a header would have taken, and kept, gigabytes.
    EXPECT_LT(committedBytes(), committedBefore + (64u << 20));
    std::printf("%zu damaged files: %d refused, the rest decoded; slowest load %d ms\n",
                corpus.size(), refused, slowest);
}

TEST(Robustness, TheCommandLineProgramRefusesDamagedPicturesCleanly) {
    ScratchFolder folder;
    const auto corpus = damagedCorpus();
    int refused = 0;
    // Each run starts a process, so only about forty evenly spaced files are tried. The step
    // cannot be 0: the false headers alone give 42 files and the last two make 44, so the division
    // yields at least 1.
    for (std::size_t i = 0; i < corpus.size(); i += corpus.size() / 40) {
        const fs::path picture = folder.write(corpus[i].name, corpus[i].bytes);
        const fs::path page = folder.path() / L"page.html";
        const CliRun run = runCli({L"--quiet", picture.wstring(), page.wstring()});
        if (run.exitCode == 1) {
            ++refused;
            EXPECT_TRUE(run.error.starts_with("kromatex-cli: ")) << run.error;
            EXPECT_FALSE(fs::exists(page)) << "no page is written";
        } else {
            EXPECT_EQ(run.exitCode, 0u) << ::testing::PrintToString(corpus[i].name) << run.error;
        }
        // Removes what the run was allowed to leave, the page of a successful run and the input.
        // The folder must then be empty, so a forgotten temporary file is caught by its presence,
        // whatever its name.
        fs::remove(page);
        fs::remove(picture);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 0)
            << "nothing left";
    }
    EXPECT_GT(refused, 0);
}

// Each failure is one line that says what is wrong in words: a damaged file is damaged (not too
// large), the system's codes and a library's line breaks never reach the user, a page's folder
// that does not exist is named, and a picture page too large to draw is refused from the header.
TEST(Robustness, EveryFailureIsOneLineOfWhatIsWrong) {
    ScratchFolder folder;
    const auto fixture = [](const wchar_t* name) {
        return fileBytes(fs::path(KROMATEX_FIXTURES) / name);
    };
    // A correct PNG signature followed by bytes that form no chunk. They begin 07 9E 35 CC, where
    // the length of the IHDR chunk belongs, so the file is recognised as a PNG and then fails at
    // its header.
    std::vector<std::uint8_t> noisyPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (int i = 0; i < 200; ++i) noisyPng.push_back(static_cast<std::uint8_t>(i * 151 + 7));
    // The first image extent (ispe) of a HEIF says another size: photo.avif's, its picture's;
    // photo.heic's, the tile of its grid, where 40000 x 64 is refused by libheif in two lines.
    const auto withExtent = [&](const wchar_t* name, std::uint32_t width, std::uint32_t height) {
        std::vector<std::uint8_t> bytes = fixture(name);
        const auto ispe =
            std::search(bytes.begin(), bytes.end(), std::begin("ispe"), std::end("ispe") - 1);
        // Skips the four letters of the type and four bytes of version and flags, to reach the
        // width; the height follows it directly.
        const std::size_t at = static_cast<std::size_t>(ispe - bytes.begin()) + 8;
        put32be(bytes, at, width);
        put32be(bytes, at + 4, height);
        return bytes;
    };
    // A TIFF whose directory comes after its pixels, as many writers put it, cut at half.
    const std::vector<std::uint8_t> tiff = greyTiffFile(64, 64 * 64, 64 * 64);
    std::vector<std::uint8_t> cutTiff(tiff.begin(), tiff.begin() + tiff.size() / 2);
    // An offset 20 bytes before the end of the full file, which lies beyond the half that is kept.
    const auto pastTheCut = static_cast<std::uint32_t>(tiff.size() - 20);
    // Bytes 4 to 7 of a little-endian TIFF hold the offset of its first directory. A reader that
    // follows it finds the file already ended.
    for (int i = 0; i < 4; ++i) cutTiff[4 + i] = static_cast<std::uint8_t>(pastTheCut >> (8 * i));
    // The screen claims 11584 x 11584 = 134189056 pixels, above the 100 million named in the
    // expected message, while the only frame is 2 x 2. Only the header makes this file large.
    GifScreen screen{11584, 11584, 0, 0};
    const std::vector<std::uint8_t> hugeScreen =
        gifFile({2, 2, {0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF}}, screen);
    const fs::path picture = folder.write(L"p.bmp", bitmapFile(quarters(4, 4)));
    const std::wstring page = (folder.path() / L"page.html").wstring();
    const struct {
        const wchar_t* name;
        std::vector<std::uint8_t> bytes;  // none: the picture p.bmp
        std::wstring page;
        std::string says;
    } cases[] = {
        {L"noise.png", noisyPng, page, "is damaged: its header is not a PNG header"},
        {L"empty.avif", withExtent(L"photo.avif", 0, 0), page, "is damaged: it has no pixels"},
        {L"wide.heic", withExtent(L"photo.heic", 40000, 64), page,
         "exceeds the maximum image size"},
        {L"cut.tif", cutTiff, page, "damaged or cut short"},
        {L"screen.gif", hugeScreen, (folder.path() / L"page.png").wstring(),
         "it may have at most 100 million"},
        {nullptr,
         {},
         (folder.path() / L"nofolder").wstring() + L"\\",
         "the folder " + win::toUtf8(folder.path().wstring()) + "\\nofolder does not exist"},
    };
    for (const auto& c : cases) {
        const fs::path file = c.name ? folder.write(c.name, c.bytes) : picture;
        // Run without --quiet, so the single line break counted below covers all that the program
        // normally writes to its error stream.
        const CliRun run = runCli({file.wstring(), c.page});
        // The input's name is put in front of each failure text, as the cases share one loop and
        // the error alone need not tell them apart.
        const std::string said = win::toUtf8(file.filename().wstring()) + ": " + run.error;
        EXPECT_EQ(run.exitCode, 1u) << said;
        EXPECT_NE(run.error.find(c.says), std::string::npos) << said;
        EXPECT_EQ(std::count(run.error.begin(), run.error.end(), '\n'), 1) << said;
        for (const char* never : {"too large (0 x 0", "error 0x", "decoder stopped"})
            EXPECT_EQ(run.error.find(never), std::string::npos) << said;
        // The shared p.bmp must stay for the cases that have no file of their own.
        if (c.name) fs::remove(file);
    }
}

// Under Wine the Linux side can take the target's folder away while a page is being written,
// as a removed medium would on Windows.
TEST(Robustness, AFolderRemovedDuringTheRunLeavesTheWindowsBackAndSaysWhy) {
    // The process id in the name keeps runs at the same time from removing each other's folder.
    const fs::path folder =
        fs::path(L"Z:\\tmp") / (L"kromatex-gone-" + std::to_wstring(GetCurrentProcessId()));
    std::error_code ignored;
    // The result is false when nothing was created, as where there is no drive Z:, and the test
    // then has nothing to work on.
    if (!fs::create_directories(folder, ignored))
        GTEST_SKIP() << "no Linux side to remove the folder from";
    // The picture lies beside the folder, not in it, so that only the target of the page
    // disappears.
    const fs::path picture = fs::path(L"Z:\\tmp") /
                             (L"kromatex-gone-" + std::to_wstring(GetCurrentProcessId()) + L".bmp");
    writeFile(picture, bitmapFile(noise(300, 200)));
    ui::MainWindow window;
    ASSERT_TRUE(window.create());
    std::vector<std::wstring> handedOver;
    window.setHandOver(recordingInto(handedOver));
    setText(window.control(ui::MainWindow::txtPathBmp), picture.wstring());
    bool removed = false;
    // Must be arranged before makeHtmlPage is called, since the removal has to happen inside that
    // call.
    atNextPump([&] {  // while the page is being written
        // Drops the drive letter and turns the slashes: Z:\tmp\kromatex-gone-12 becomes
        // /tmp/kromatex-gone-12. The string is not const because CreateProcessW may write to its
        // command line.
        std::wstring command = L"/bin/rm -rf " + folder.wstring().substr(2);
        std::replace(command.begin(), command.end(), L'\\', L'/');
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        removed = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process);
        const win::UniqueHandle processHandle(process.hProcess), thread(process.hThread);
        // Waits until the folder is really gone before the page's writing goes on; otherwise the
        // write could finish first.
        if (removed) WaitForSingleObject(process.hProcess, 5000);
    });
    std::wstring message;
    // The answer to the dialog is also prepared in advance, and the message is filled in while
    // makeHtmlPage runs.
    whenDialogShows(L"kromatex", [&](HWND box) { message = readAndClose(box); });
    ui::makeHtmlPage(window, (folder / L"page.html").wstring());
    // Done before the skip below, so that the picture is cleaned up on either way out.
    fs::remove(picture, ignored);
    if (!removed) GTEST_SKIP() << "Linux programs cannot be started here";
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(message.starts_with(L"cant create file!")) << ::testing::PrintToString(message);
    // A page that failed must not be handed over, and the window must be usable again with its
    // progress window hidden.
    EXPECT_TRUE(handedOver.empty());
    EXPECT_TRUE(IsWindowEnabled(window.hwnd()));
    EXPECT_FALSE(window.frmProgress().isVisible());
}

// The temporary page files in a folder.
std::vector<fs::path> temporaryPagesIn(const fs::path& folder) {
    std::vector<fs::path> found;
    // Pages under construction are known by the prefix "krx" of their names. The folder must
    // exist, as the iterator throws otherwise.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().wstring().starts_with(L"krx")) found.push_back(entry.path());
    return found;
}

// Acts the moment the console program has begun to write its page; fails when it never does.
bool whenThePageIsBegun(const CliProcess& cli, const fs::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!temporaryPagesIn(folder).empty()) return true;
        // Serves both as the one-millisecond pause between looks and as the check that the program
        // still runs. If it has ended, no page can begin any more and waiting out the 20 seconds
        // is pointless.
        if (WaitForSingleObject(cli.handle(), 1) == WAIT_OBJECT_0) return false;
    }
    return false;
}

// A kill that no handler sees during a long write leaves no temporary file and the earlier page
// as it was (Ctrl+C is tested from a terminal, by ctrl_c_test.py).
TEST(Robustness, AKilledWriteLeavesTheEarlierPageAndNoTemporaryFile) {
    ScratchFolder folder;
    // Three million pixels of noise make the write long enough to be caught in the middle.
    const fs::path picture = folder.write(L"noise.bmp", bitmapFile(noise(2000, 1500)));
    const fs::path page = folder.path() / L"page.html";
    writeFile(page, {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    CliProcess cli({L"--quiet", picture.wstring(), page.wstring()});
    ASSERT_TRUE(whenThePageIsBegun(cli, folder.path())) << cli.finish().error;
    // The program gets no chance to run cleanup of its own after this. The exit code 9 also proves
    // that it was stopped, as a finished run would have returned 0 or 1.
    TerminateProcess(cli.handle(), 9);
    // Also waits for the end, which TerminateProcess only requests; looking in the folder earlier
    // could still find the temporary file.
    EXPECT_EQ(cli.finish().exitCode, 9u);
    EXPECT_EQ(temporaryPagesIn(folder.path()), std::vector<fs::path>{});
    EXPECT_EQ(contentOf(page), "earlier");
}

// A page in a folder whose path is longer than the old limit of 260 characters.
TEST(Robustness, APageInALongFolderIsWritten) {
    ScratchFolder folder;
    const fs::path picture = folder.write(L"p.bmp", bitmapFile(quarters(2, 2)));
    // Adds folders of 40 letters, 41 characters with the separator, until the path has at least
    // 320: one of 50 characters ends at 337 after seven rounds. Each name stays short, so only the
    // whole path is over the limit.
    fs::path deep = folder.path();
    while (deep.wstring().size() < 320) deep /= std::wstring(40, L'd');
    std::error_code made;
    fs::create_directories(L"\\\\?\\" + deep.wstring(), made);
    ASSERT_FALSE(made) << made.message();
    const std::wstring page = (deep / L"page.html").wstring();
    const CliRun run = runCli({L"--quiet", picture.wstring(), page});
    EXPECT_EQ(run.exitCode, 0u) << run.error;
    EXPECT_TRUE(fs::exists(L"\\\\?\\" + page));
    EXPECT_EQ(temporaryPagesIn(L"\\\\?\\" + deep.wstring()), std::vector<fs::path>{});
}

// A volume with no room for the page: scripts/test mounts a 1 MiB one as a Wine drive where the
// machine lets it, and names the drive in KROMATEX_FULL_DRIVE.
TEST(Robustness, AFullVolumeFailsWithTheSystemsReasonAndKeepsTheEarlierPage) {
    wchar_t drive[8]{};
    if (!GetEnvironmentVariableW(L"KROMATEX_FULL_DRIVE", drive, 8))
        GTEST_SKIP() << "no small volume to fill here (it needs a tmpfs mounted as root)";
    const fs::path root = std::wstring(drive) + L"\\";
    const fs::path page = root / L"page.html", other = root / L"other.html";
    writeFile(page, {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    ScratchFolder folder;
    // 120000 pixels at some 30 bytes of page each, more than three times what the volume holds.
    const fs::path picture =
        folder.write(L"noise.bmp", bitmapFile(noise(400, 300)));  // 3.6 MB of page
    // Counts by extension, so that temporary files are found whatever their names begin with.
    const auto temporaryFiles = [&] {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(root))
            if (entry.path().extension() == L".tmp") ++count;
        return count;
    };

    ui::MainWindow window;
    ASSERT_TRUE(window.create());
    std::vector<std::wstring> handedOver;
    window.setHandOver(recordingInto(handedOver));
    setText(window.control(ui::MainWindow::txtPathBmp), picture.wstring());
    std::wstring message;
    whenDialogShows(L"kromatex", [&](HWND box) { message = readAndClose(box); });
    ui::makeHtmlPage(window, page.wstring());
    EXPECT_TRUE(message.starts_with(L"cant create file!")) << ::testing::PrintToString(message);
    // The expected words are asked from the system, so the check holds in whatever language it
    // answers.
    const std::wstring full = win::systemMessage(static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_NE(message.find(full), std::wstring::npos) << ::testing::PrintToString(message);
    EXPECT_EQ(contentOf(page), "earlier");
    EXPECT_EQ(temporaryFiles(), 0u);
    EXPECT_TRUE(handedOver.empty());
    EXPECT_TRUE(IsWindowEnabled(window.hwnd()));
    EXPECT_FALSE(window.frmProgress().isVisible());

    // The same full volume through the command line program. That the earlier page survived the
    // window's attempt is already checked, so a loss here belongs to this run.
    const CliRun run = runCli({picture.wstring(), page.wstring()});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(win::fromUtf8(run.error).find(full), std::wstring::npos) << run.error;
    EXPECT_EQ(contentOf(page), "earlier");
    EXPECT_EQ(temporaryFiles(), 0u);
    EXPECT_FALSE(fs::exists(other));
    fs::remove(page);

    // The same for a page saved as a picture, which its encoder writes as it goes.
    const fs::path picturePage = root / L"page.png";
    writeFile(picturePage, {'e', 'a', 'r', 'l', 'i', 'e', 'r'});
    const CliRun drawn = runCli({picture.wstring(), picturePage.wstring()});
    EXPECT_EQ(drawn.exitCode, 1u);
    EXPECT_NE(win::fromUtf8(drawn.error).find(full), std::wstring::npos) << drawn.error;
    EXPECT_EQ(contentOf(picturePage), "earlier");
    EXPECT_EQ(temporaryFiles(), 0u);
    // The volume is not a scratch folder, so the test has to remove its own pages from it.
    fs::remove(picturePage);
}

// A TIFF header whose first image claims the largest size a TIFF can state.
std::vector<std::uint8_t> hugeTiff() {
    // The header, then a directory of two entries: ImageWidth (256) and ImageLength (257), each a
    // LONG of 4294967295.
    return {'I',  'I',  42,   0,    8, 0, 0, 0, 2, 0, 0x00, 1,    4,    0,    1,    0, 0, 0, 0xFF,
            0xFF, 0xFF, 0xFF, 0x01, 1, 4, 0, 1, 0, 0, 0,    0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
}

// Sizes from the header are refused before anything is decoded, also where the product of two
// sides would wrap past any limit, in both programs.
TEST(Robustness, HugePicturesAreRefusedBeforeTheyAreDecodedInBothPrograms) {
    ScratchFolder folder;
    PictureTable table(USER_DEFAULT_SCREEN_DPI, decoderProcess());
    std::vector<std::uint8_t> huge = pngFile(quarters(4, 4)), wide = huge;
    // Only the stated sides change and the CRC stays as it was; the refusal must still speak of
    // the size. In signed 32-bit arithmetic 60000 x 60000 would wrap to -694967296, below any
    // limit.
    put32be(huge, 16, 60000);
    put32be(huge, 20, 60000);
    // Multiplied in 32 bits these sides give 1, as do the two of the TIFF, so a check on such a
    // product would let them through.
    put32be(wide, 16, 0x7FFFFFFF);  // the most a PNG may state
    put32be(wide, 20, 0x7FFFFFFF);
    const struct {
        const wchar_t* name;
        std::vector<std::uint8_t> bytes;
        const wchar_t* size;
    } cases[] = {
        {L"huge.png", huge, L"60000 x 60000"},
        {L"wide.png", wide, L"2147483647 x 2147483647"},
        {L"huge.tif", hugeTiff(), L"4294967295 x 4294967295"},
    };
    for (const auto& c : cases) {
        const fs::path file = folder.write(c.name, c.bytes);
        PROCESS_MEMORY_COUNTERS before{};
        GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
        const auto outcome = table.load(file.wstring());
        PROCESS_MEMORY_COUNTERS after{};
        GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
        EXPECT_EQ(outcome.end, PictureTable::LoadEnd::Failed);
        EXPECT_NE(outcome.reason.find(L"too large (" + std::wstring(c.size)), std::wstring::npos)
            << ::testing::PrintToString(outcome.reason);
        // PeakPagefileUsage is the highest value since the process began and does not fall, so a
        // large block that was allocated and freed again during the load can still show up here.
        EXPECT_LT(after.PeakPagefileUsage - before.PeakPagefileUsage, 64u << 20)
            << "nothing large was allocated";
        const CliRun run = runCli({file.wstring(), (folder.path() / L"page.html").wstring()});
        EXPECT_EQ(run.exitCode, 1u) << run.error;
        EXPECT_EQ(std::count(run.error.begin(), run.error.end(), '\n'), 1) << run.error;
        EXPECT_NE(run.error.find("too large"), std::string::npos) << run.error;
    }
}

// Loading holds the cells and a band of rows, not copies of the whole picture (decoded in this
// process, so that its memory is what is measured).
TEST(Robustness, ALargeJpegIsLoadedInTheMemoryOfItsCells) {
    ScratchFolder folder;
    // The file is made before the first measurement, which keeps the picture and the encoder's
    // work out of the difference.
    const fs::path file = folder.write(L"large.jpg", jpegFile(quarters(8000, 6000)));
    // Declared before the table that uses it and therefore destroyed after it.
    InProcessDecoding decoding;
    PictureTable table(USER_DEFAULT_SCREEN_DPI, decoding);
    PROCESS_MEMORY_COUNTERS before{};
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
    const std::size_t committedBefore = committedBytes();
    ASSERT_EQ(table.load(file.wstring()).end, PictureTable::LoadEnd::Loaded);
    const std::size_t grown = committedBytes() - committedBefore;
    PROCESS_MEMORY_COUNTERS after{};
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    // One ColorValue for each of the 48 million pixels. The bound is on what remains after the
    // load, with 64 MiB to spare; the peak is printed but not checked.
    const std::size_t cells = std::size_t{8000} * 6000 * sizeof(ColorValue);
    EXPECT_LE(grown, cells + (64u << 20));
    std::printf(
        "8000 x 6000 JPEG: committed memory grew %.1f MiB (cells %.1f MiB), peak %.1f MiB\n",
        grown / 1048576.0, cells / 1048576.0,
        (after.PeakPagefileUsage - before.PeakPagefileUsage) / 1048576.0);
}

// A snapshot of what a leak would make grow. Two of them are compared, so the single values mean
// little by themselves.
struct Counts {
    DWORD gdi, user, handles;
    std::size_t committed;
};

Counts countsNow() {
    // The handle count starts at 0 because its function returns it through a pointer, and it stays
    // 0 if that call fails.
    Counts counts{GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS),
                  GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), 0, committedBytes()};
    GetProcessHandleCount(GetCurrentProcess(), &counts.handles);
    return counts;
}

TEST(Robustness, ManyLoadsAndConversionsLeakNothing) {
    ScratchFolder folder;
    Pixels pixels = quarters(200, 150);
    pixels.argb[0] = 0;
    const std::vector<fs::path> pictures = {
        folder.write(L"a.bmp", bitmapFile(quarters(200, 150))),
        folder.write(L"a.png", pngFile(pixels)),
        folder.write(L"a.ico", maskedIconFile(quarters(32, 32))),
        folder.write(L"a.cur", maskedIconFile(pixels, true)),
        folder.write(L"a.jpg", jpegFile(quarters(256, 160))),
        folder.write(L"a.gif", gifFile(Pixels{4, 4, std::vector<std::uint32_t>(16, 0xFF00FF00)})),
        folder.write(L"a.wmf", metafileFile(300, 200, {1, 1, 80, 80}, RGB(9, 8, 7))),
        folder.write(L"a.emf", enhancedMetafileFile(300, 200, {1, 1, 80, 80}, RGB(9, 8, 7))),
        folder.write(L"bad.jpg", {'n', 'o'}),
    };
    ui::MainWindow window;
    ASSERT_TRUE(window.create());
    // Takes each finished page in place of the real hand-over, so the conversions pass nothing to
    // the world outside the test.
    window.setHandOver([](HWND, const std::wstring&) { return std::wstring(); });
    const fs::path page = folder.path() / L"page.html";
    // Goes round the nine pictures by index and converts on every tenth load while conversions
    // remain. As 10 and 9 share no factor, the conversions move one picture further each time
    // instead of always meeting the same one.
    const auto cycle = [&](int loads, int conversions) {
        for (int i = 0; i < loads; ++i) {
            const fs::path& picture = pictures[i % pictures.size()];
            // Setting the path is what makes the window load the picture; the next line expects a
            // problem for bad.jpg alone.
            setText(window.control(ui::MainWindow::txtPathBmp), picture.wstring());
            EXPECT_EQ(window.loadProblem().empty(), picture.filename() != L"bad.jpg")
                << picture.string();
            // The counter goes down only on a tenth load, because && stops before it otherwise.
            if (i % 10 == 0 && conversions-- > 0) ui::makeHtmlPage(window, page.wstring());
            pump();
        }
    };
    cycle(45, 5);  // the first few make what stays: window classes, caches, the progress window
    const Counts start = countsNow();
    // Index 450 is the 46th multiple of ten, so all 45 conversions are used up before it, five for
    // each picture.
    cycle(455, 45);
    const Counts end = countsNow();
    std::printf(
        "GDI objects %lu -> %lu, USER objects %lu -> %lu, handles %lu -> %lu, committed memory "
        "%.1f -> "
        "%.1f MiB\n",
        start.gdi, end.gdi, start.user, end.user, start.handles, end.handles,
        start.committed / 1048576.0, end.committed / 1048576.0);
    // A leak of one bitmap a load would be some 50 MiB over the loads.
    EXPECT_LE(end.committed, start.committed + (8u << 20));
    if (start.gdi != 0 || start.handles != 0) {  // Wine counts neither and answers 0
        // The small allowances absorb chance changes, while one object lost per load would add 455
        // and one per conversion 45.
        EXPECT_LE(end.gdi, start.gdi + 5);
        EXPECT_LE(end.user, start.user + 5);
        EXPECT_LE(end.handles, start.handles + 10);
    }
}

}  // namespace
}  // namespace kromatex::testing
