#include "DecodeMemory.h"
#include "DecoderProcess.h"

#include "DecoderService.h"
#include "Decoding.h"
#include "Driving.h"
#include "Fixtures.h"
#include "MainWindow.h"
#include "PictureTable.h"
#include "SystemText.h"
#include "WindowText.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace kromatex::testing {

void injectDecoderFaults(std::span<const std::uint8_t> bytes,
                         const codecs::FrameProgress& progress) {
    const auto marked = [&](std::string_view marker) {
        return bytes.size() >= marker.size() &&
               std::memcmp(bytes.data(), marker.data(), marker.size()) == 0;
    };
    if (marked(kFaultMarker)) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    if (marked(kMemoryMarker)) {
        // Past the job's limit; where the system does not hold the process to it, the
        // allocations stop a little beyond and the process hangs instead.
        std::vector<std::unique_ptr<char[]>> taken;
        for (std::uint64_t total = 0; total < codecs::kMostDecoderBytes + (256u << 20);
             total += 64u << 20) {
            taken.push_back(std::make_unique<char[]>(64u << 20));
            std::memset(taken.back().get(), 1, 64u << 20);
        }
    }
    if (marked(kNoMemoryMarker)) throw std::bad_alloc();
    if (marked(kProgressMarker))
        for (int frame = 0; frame < 8; ++frame) {  // 7.2 s in all, a frame every 0.9 s
            Sleep(900);
            progress();
        }
    if (marked(kHangMarker) || marked(kMemoryMarker)) Sleep(INFINITE);
}

namespace {

bool processRuns(DWORD id) {
    const win::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry))
        if (entry.th32ProcessID == id) return true;
    return false;
}

TEST(DecoderProcess, AFaultAHangOrAMemoryOverrunCostsOneClearFailure) {
    ScratchFolder folder;
    win::DecoderProcess decoder;
    win::PictureTable table(USER_DEFAULT_SCREEN_DPI, decoder);
    table.captureReferenceColor();
    const std::wstring good = folder.write(L"good.bmp", bitmapFile(quarters(6, 4))).wstring();
    for (const std::string_view marker :
         {kFaultMarker, kHangMarker, kMemoryMarker, kNoMemoryMarker}) {
        ASSERT_EQ(table.load(good).end, win::PictureTable::LoadEnd::Loaded) << marker;
        const DWORD child = decoder.processId();
        ASSERT_NE(child, 0u) << "a healthy decoder process is kept";
        const std::wstring bad = folder.write(L"bad.jpg", {marker.begin(), marker.end()}).wstring();
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = table.load(bad);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(outcome.end, win::PictureTable::LoadEnd::Failed) << marker;
        EXPECT_EQ(outcome.reason, win::decoder::kStoppedReason)
            << marker << ": the same words, whichever way the decoder failed";
        EXPECT_LT(seconds, 12.0) << marker << ": the failure comes within the decoder's limits";
        EXPECT_EQ(table.width(), 6) << "the previous picture stays";
        if (marker == kNoMemoryMarker) {
            EXPECT_EQ(decoder.processId(), child) << "a decoder that says so is kept";
            continue;
        }
        EXPECT_EQ(decoder.processId(), 0u);
        EXPECT_FALSE(processRuns(child)) << marker << ": no process is left behind";
        std::printf("%.*s: failed after %.2f s\n", static_cast<int>(marker.size()), marker.data(),
                    seconds);
    }
    ASSERT_EQ(table.load(good).end, win::PictureTable::LoadEnd::Loaded) << "a fresh one serves";
    EXPECT_NE(decoder.processId(), 0u);
}

// A decode that tells of progress (an animation's frames as they are decoded) is given more time
// as it goes, past the deadline that its first frame set; one that tells of none is stopped
// there (the hang above).
TEST(DecoderProcess, ADecodeThatGoesOnIsGivenTimeAsItGoes) {
    ScratchFolder folder;
    win::DecoderProcess decoder;
    win::PictureTable table(USER_DEFAULT_SCREEN_DPI, decoder);
    const std::wstring slow =
        folder.write(L"slow.jpg", {kProgressMarker.begin(), kProgressMarker.end()}).wstring();
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = table.load(slow);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(seconds, 6.0) << "past the first deadline of 5 s";
    EXPECT_EQ(outcome.end, win::PictureTable::LoadEnd::Failed) << "its bytes are no picture";
    EXPECT_NE(outcome.reason, win::decoder::kStoppedReason) << "the decoder went on to the end";
    EXPECT_NE(decoder.processId(), 0u) << "and is kept";
}

// The names of the modules a process has loaded, in lower case.
std::vector<std::wstring> modulesOf(DWORD id) {
    const win::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, id));
    std::vector<std::wstring> names;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot.get(), &entry); more;
         more = Module32NextW(snapshot.get(), &entry)) {
        std::wstring name = entry.szModule;
        CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
        names.push_back(name);
    }
    return names;
}

TEST(DecoderProcess, OneProcessServesLoadAfterLoad) {
    ScratchFolder folder;
    win::DecoderProcess decoder;
    win::PictureTable table(USER_DEFAULT_SCREEN_DPI, decoder);
    ASSERT_EQ(table.load(folder.write(L"a.bmp", bitmapFile(quarters(6, 4))).wstring()).end,
              win::PictureTable::LoadEnd::Loaded);
    const DWORD child = decoder.processId();
    // Its own decoders need none of the system's windows, graphics or COM, whose loading would
    // cost every decoder process's start.
    const std::vector<std::wstring> loaded = modulesOf(child);
    ASSERT_FALSE(loaded.empty());
    for (const wchar_t* system : {L"user32.dll", L"gdi32.dll", L"ole32.dll", L"windowscodecs.dll"})
        EXPECT_EQ(std::count(loaded.begin(), loaded.end(), system), 0) << system;
    const std::string text = "not a picture";
    EXPECT_EQ(table.load(folder.write(L"b.jpg", {text.begin(), text.end()}).wstring()).end,
              win::PictureTable::LoadEnd::Failed);
    ASSERT_EQ(table
                  .load(folder
                            .write(L"c.gif",
                                   gifFile(Pixels{3, 2, std::vector<std::uint32_t>(6, 0xFF00FF00)}))
                            .wstring())
                  .end,
              win::PictureTable::LoadEnd::Loaded);
    EXPECT_EQ(table.width(), 3);
    EXPECT_EQ(table.point(0, 0), 0x00FF00);
    EXPECT_EQ(decoder.processId(), child) << "a file that is no picture is no fault of the decoder";
}

// Cells too large for either side to keep are taken from the decoder's section as they are, once
// the decoder has ended and nothing can write into them: every cell as decoded, and the next
// picture gets a decoder of its own.
TEST(DecoderProcess, CellsTooLargeToKeepAreTakenOnceTheDecoderHasEnded) {
    ScratchFolder folder;
    constexpr int kSide = 6000;  // 144 MB of cells
    Pixels pattern{kSide, kSide, {}};
    pattern.argb.reserve(std::size_t{kSide} * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            pattern.argb.push_back(0xFF000000u | (x & 0xFF) << 16 | (y & 0xFF) << 8 |
                                   ((x >> 8) * 7 + (y >> 8) * 3));
    static_assert(std::uint64_t{kSide} * kSide * 4 > win::decoder::kKeptCellBytes);
    win::DecoderProcess decoder;
    win::PictureTable table(USER_DEFAULT_SCREEN_DPI, decoder);
    ASSERT_EQ(table.load(folder.write(L"large.png", pngFile(pattern)).wstring()).end,
              win::PictureTable::LoadEnd::Loaded);
    EXPECT_EQ(decoder.processId(), 0u) << "the decoder has ended";
    ASSERT_EQ(table.width(), kSide);
    ASSERT_EQ(table.height(), kSide);
    std::size_t wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const std::uint32_t argb = pattern.at(x, y);
            wrong += table.point(x, y) !=
                     static_cast<ColorValue>(RGB(argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF));
        }
    EXPECT_EQ(wrong, 0u);
    ASSERT_EQ(table.load(folder.write(L"small.bmp", bitmapFile(quarters(6, 4))).wstring()).end,
              win::PictureTable::LoadEnd::Loaded);
    EXPECT_NE(decoder.processId(), 0u);
    EXPECT_EQ(table.point(5, 3), 0xFFFFFF);
}

// A decoder process that ended while it waited (killed by the user, say) costs nothing: the next
// picture gets a fresh one.
TEST(DecoderProcess, AChildThatDiedWhileIdleIsReplacedBeforeTheNextLoad) {
    ScratchFolder folder;
    win::DecoderProcess decoder;
    win::PictureTable table(USER_DEFAULT_SCREEN_DPI, decoder);
    const std::wstring good = folder.write(L"good.bmp", bitmapFile(quarters(6, 4))).wstring();
    ASSERT_EQ(table.load(good).end, win::PictureTable::LoadEnd::Loaded);
    const DWORD child = decoder.processId();
    const win::UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, child));
    ASSERT_TRUE(process);
    ASSERT_TRUE(TerminateProcess(process.get(), 9));
    ASSERT_EQ(WaitForSingleObject(process.get(), 5000), WAIT_OBJECT_0);
    const auto outcome = table.load(good);
    EXPECT_EQ(outcome.end, win::PictureTable::LoadEnd::Loaded) << win::toUtf8(outcome.reason);
    EXPECT_NE(decoder.processId(), child);
}

// A stop set before or during a decode ends it at once, with the decoder process it hung in, and
// says so; the next decode is not affected.
TEST(DecoderProcess, AStopEndsTheDecodeWhereverItIs) {
    ScratchFolder folder;
    win::DecoderProcess decoder;
    win::PictureTable table(USER_DEFAULT_SCREEN_DPI, decoder);
    const std::wstring hangs =
        folder.write(L"hangs.jpg", {kHangMarker.begin(), kHangMarker.end()}).wstring();
    const std::wstring good = folder.write(L"good.bmp", bitmapFile(quarters(6, 4))).wstring();
    const win::UniqueHandle stop(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    EXPECT_EQ(table.load(good, {0, {}, stop.get()}).end, win::PictureTable::LoadEnd::Stopped)
        << "a stop set before the load";
    ResetEvent(stop.get());
    // Whenever the stop comes (as a rule while the decoder hangs), the load ends stopped; without
    // it, the hang would fail when its deadline passes.
    std::thread stopper([&] {
        Sleep(200);
        SetEvent(stop.get());
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(table.load(hangs, {0, {}, stop.get()}).end, win::PictureTable::LoadEnd::Stopped);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4))
        << "before the decoder's deadline of five seconds";
    EXPECT_EQ(table.load(good).end, win::PictureTable::LoadEnd::Loaded);
    EXPECT_EQ(table.width(), 6);
}

// A picture that fails once its large cells are handed over leaves nothing behind: the next
// pictures load as they would have.
TEST(DecoderProcess, AFailureWithLargeCellsLeavesTheNextLoadsAlone) {
    ScratchFolder folder;
    win::DecoderProcess decoder;
    win::PictureTable table(USER_DEFAULT_SCREEN_DPI, decoder);
    // Its one strip says it holds 4 KiB of the 36 MB the picture needs: the decoder knows the
    // size, asks for 144 MB of cells and then fails.
    const auto outcome =
        table.load(folder.write(L"cut.tif", greyTiffFile(6000, 4096, 4096)).wstring());
    ASSERT_EQ(outcome.end, win::PictureTable::LoadEnd::Failed);
    for (const int side : {3, 700}) {
        const auto next =
            table.load(folder.write(L"next.bmp", bitmapFile(quarters(side, side))).wstring());
        EXPECT_EQ(next.end, win::PictureTable::LoadEnd::Loaded)
            << side << ": " << ::testing::PrintToString(next.reason);
        EXPECT_EQ(table.width(), side);
    }
}

// The handles of this process that a child started with inheritance would get.
int inheritableHandles() {
    int count = 0;
    for (std::uintptr_t value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) &&
            (flags & HANDLE_FLAG_INHERIT))
            ++count;
    }
    return count;
}

// What the program makes for its decoder process is handed to that process alone: no other child
// of the program (the browser, another decoder) inherits it.
TEST(DecoderProcess, ItsHandlesGoToItAlone) {
    const int before = inheritableHandles();
    win::DecoderProcess decoder;
    ASSERT_EQ(decoder.start(), std::nullopt);
    EXPECT_NE(decoder.processId(), 0u);
    EXPECT_EQ(inheritableHandles(), before);
}

// Through the process boundary every kind of picture gives the cells it gives in this process.
TEST(DecoderProcess, EveryKindGivesTheCellsItGivesInProcess) {
    Pixels pixels = quarters(8, 6);
    pixels.argb[0] = 0;
    pixels.argb[9] = 0x80FF0000;
    Pixels gifPixels = quarters(8, 6);
    for (auto& p : gifPixels.argb) p = p == 0xFFFFFFFF ? 0 : p;
    const RECT filled{2, 3, 9, 7};
    const std::vector<std::uint8_t> files[] = {
        bitmapFile(noise(13, 7)),
        alphaBitmapFile(pixels),
        pngFile(pixels),
        maskedIconFile(pixels),
        maskedIconFile(pixels, true),
        alphaIconFile(pixels),
        gifFile(gifPixels),
        jpegFile(noise(40, 24), 6),
        metafileFile(12, 10, filled, RGB(0xC0, 0x80, 0x20)),
        standardMetafileFile(12, 10, filled, RGB(0xC0, 0x80, 0x20)),
        enhancedMetafileFile(12, 10, filled, RGB(0xC0, 0x80, 0x20)),
    };
    const ColorValue face = static_cast<ColorValue>(GetSysColor(COLOR_BTNFACE));
    int kind = 0;
    for (const auto& bytes : files) {
        const auto there = decoderProcess().decode(bytes, {face, {}, nullptr});
        const auto here = win::decodePicture(bytes, face);
        ASSERT_TRUE(std::holds_alternative<win::Picture>(there)) << kind;
        ASSERT_TRUE(std::holds_alternative<win::Picture>(here)) << kind;
        const auto a = std::get<win::Picture>(there).cells.span();
        const auto b = std::get<win::Picture>(here).cells.span();
        EXPECT_EQ(std::get<win::Picture>(there).width, std::get<win::Picture>(here).width) << kind;
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "kind " << kind;
        ++kind;
    }
}

// The window program tells of a decoder that stopped as of any other load problem, and goes on.
TEST(DecoderProcess, TheMainWindowSaysWhyAndTypingGoesOn) {
    ScratchFolder folder;
    ui::MainWindow window;
    ASSERT_TRUE(window.create());
    const std::wstring good = folder.write(L"good.bmp", bitmapFile(quarters(6, 4))).wstring();
    const std::wstring bad =
        folder.write(L"bad.gif", {kFaultMarker.begin(), kFaultMarker.end()}).wstring();
    setText(window.control(ui::MainWindow::txtPathBmp), good);
    setText(window.control(ui::MainWindow::txtPathBmp), bad);
    EXPECT_NE(window.loadProblem().find(win::decoder::kStoppedReason), std::wstring::npos)
        << ::testing::PrintToString(window.loadProblem());
    EXPECT_EQ(window.picTable().width(), 6);
    setText(window.control(ui::MainWindow::txtPathBmp), good);
    EXPECT_TRUE(window.loadProblem().empty());
    EXPECT_EQ(ui::windowText(window.control(ui::MainWindow::txtPathBmp)), good);
}

}  // namespace
}  // namespace kromatex::testing
