// Under Wine (or on Windows): loading a large photo against a bare decode of the same file, the
// program's decoders of the other raster kinds against the system's, what the decoder process adds,
// what a page at a width adds, the whole console program, a page made through the program's windows
// against the same page made without them, and a long pasted file list.
#include "Commands.h"
#include "DecoderProcess.h"
#include "DecoderService.h"
#include "Decoding.h"
#include "Driving.h"
#include "Fixtures.h"
#include "Folders.h"
#include "MainWindow.h"
#include "MessagePump.h"
#include "PageFile.h"
#include "PageJob.h"
#include "PictureDecoder.h"
#include "PictureTable.h"
#include "SettingsWindow.h"
#include "convertPicture.h"

#include <windows.h>

#include <commctrl.h>
#include <wincodec.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace {

using namespace kromatex;
using Clock = std::chrono::steady_clock;

// Uses the steady clock, which a change of the system's time cannot move, and keeps fractions of a
// millisecond.
double msOf(const std::function<void()>& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs each measure in turn `rounds` times, so that the machine's other load falls on all alike,
// and gives each one's median.
std::map<std::string, double> alternating(
    int rounds, const std::vector<std::pair<std::string, std::function<void()>>>& measures) {
    // The rounds are the outer loop, so three measures run as A B C, A B C and not as A A, B B, C
    // C.
    std::map<std::string, std::vector<double>> times;
    for (int round = 0; round < rounds; ++round)
        for (const auto& [name, run] : measures) times[name].push_back(msOf(run));
    std::map<std::string, double> medians;
    for (auto& [name, list] : times) {
        std::sort(list.begin(), list.end());
        // The middle of the sorted list for an odd number of rounds: of 15 times, index 7. An even
        // number would give the upper of the middle two, so the callers pass odd numbers.
        medians[name] = list[list.size() / 2];
    }
    return medians;
}

// A photo-like picture: smooth colours with some grain.
testing::Pixels photo(int width, int height) {
    // The fixed seed gives the same picture for the same size on every run, so the encoded files
    // can be compared between runs.
    std::mt19937 random(5);
    testing::Pixels pixels{width, height, {}};
    pixels.argb.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t grain = random() % 16;
            // The top byte makes the pixel opaque. The masks let the grain wrap within its
            // channel: near the right edge 254 + 15 = 269 becomes 13, without carrying into the
            // channel above.
            pixels.argb.push_back(0xFF000000 | ((x * 255 / width + grain) & 0xFF) << 16 |
                                  ((y * 255 / height + grain) & 0xFF) << 8 | ((x + y) & 0xFF));
        }
    return pixels;
}

// What the system's imaging codecs alone take: the file decoded to a 32-bit BGRA buffer.
void bareDecode(const std::vector<std::uint8_t>& bytes) {
    // Needs COM set up on the calling thread, which main does before any benchmark. The pointers
    // release their objects on each way out.
    win::ComPtr<IWICImagingFactory> factory;
    win::ComPtr<IWICStream> stream;
    win::ComPtr<IWICBitmapDecoder> decoder;
    win::ComPtr<IWICBitmapFrameDecode> frame;
    win::ComPtr<IWICFormatConverter> converter;
    UINT width = 0, height = 0;
    // The chain stops at the first step that fails, so no step uses an object that was not made.
    // The stream reads straight from the caller's bytes, which must stay alive until it is
    // released.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.put()))) ||
        FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                            static_cast<DWORD>(bytes.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr,
                                                WICDecodeMetadataCacheOnDemand, decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put())) || FAILED(frame->GetSize(&width, &height)) ||
        FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return;
    // Four bytes a pixel with no padding between rows: 3840 x 2160 needs 33,177,600 bytes.
    std::vector<std::uint32_t> pixels(std::size_t{width} * height);
    // The codecs work on demand, so it is this call that pulls the pixels through the decoder and
    // converter. Without it little more than the header would be timed.
    converter->CopyPixels(nullptr, width * 4, width * height * 4,
                          reinterpret_cast<BYTE*>(pixels.data()));
}

// Runs the program with the arguments, its output to nowhere; false when it does not exit 0.
bool runProgram(const std::wstring& program, const std::wstring& arguments) {
    // The program's path is quoted because it may hold spaces. The string must be writable, as
    // CreateProcessW may change the buffer it is given.
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // With no application name given, the quoted start of the command line says what to run.
    // CREATE_NO_WINDOW keeps a console from appearing for each of the many runs.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process))
        return false;
    // Both handles belong to the caller, so both are wrapped to be closed on return.
    const win::UniqueHandle processHandle(process.hProcess), thread(process.hThread);
    // Waits for the end of the process, so a time taken around this function covers its start,
    // work and exit.
    WaitForSingleObject(process.hProcess, INFINITE);
    // Set to 1 beforehand, so that an exit code that cannot be read counts as a failure.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    return exitCode == 0;
}

// The console program is looked for one folder above the one this benchmark runs from.
bool runCli(const std::wstring& arguments) {
    return runProgram(win::programFolder() + L"\\..\\kromatex-cli.exe", arguments);
}

// Works in three parts: loading measured within this process, the start of a decoder process, and
// whole runs of the console program. The last part uses the bare decode time of the first as its
// yardstick.
void loadingAndPages(const testing::ScratchFolder& folder) {
    constexpr int kWidth = 3840, kHeight = 2160;
    const std::vector<std::uint8_t> jpeg = testing::jpegFile(photo(kWidth, kHeight), 1, 0.9f);
    const std::wstring file = folder.write(L"photo.jpg", jpeg).wstring();
    // The two decoders are declared before the tables that are given them, so they are destroyed
    // after them. The tables are set up alike and differ in their decoder, so "child" against
    // "load" shows the cost of the process boundary.
    testing::InProcessDecoding inProcess;
    win::DecoderProcess child;
    win::PictureTable here(USER_DEFAULT_SCREEN_DPI, inProcess),
        there(USER_DEFAULT_SCREEN_DPI, child);
    here.captureReferenceColor();
    there.captureReferenceColor();
    const std::wstring page = (folder.path() / L"page.html").wstring();
    const win::PagePlace place{page};
    // Makes a page from whatever picture the table `here` holds at that moment, so a load must
    // come first.
    const auto pageAtWidth = [&](int columns) {
        const win::PageJob job{here, ConversionSettings::defaults(), U"#", 0, {}, columns};
        win::makePage(job, {&place, 1});
    };
    // The names are the keys for the lookups below. "scaled" leaves a reduced picture in `here`,
    // which disturbs no other measure, because "load+page200" loads the full picture itself before
    // it makes its page.
    std::vector<std::pair<std::string, std::function<void()>>> measures{
        {"bare", [&] { bareDecode(jpeg); }},
        {"load", [&] { here.load(file); }},
        {"child", [&] { there.load(file); }},
        {"loader",
         [&] { win::decodeWithPictureLoader(jpeg, formats::describePicture(jpeg), 0xF0F0F0); }},

        {"load+page200", [&] { here.load(file), pageAtWidth(200); }},
        {"scaled",
         [&] {
             here.load(file, {0, {200, kCourierCellAspect}, nullptr});
         }},

    };
    there.load(file);  // the child started once, as the programs keep it
    const auto medians = alternating(15, measures);
    std::printf(
        "%d x %d photo-like JPEG (quality 90, %zu bytes), medians of 15 alternating runs:\n",
        kWidth, kHeight, jpeg.size());
    std::printf(
        "  bare decode to BGRA by the system %.0f ms; load onto the surface (libjpeg-turbo) %.0f "
        "ms: ratio %.3f\n",
        medians.at("bare"), medians.at("load"), medians.at("load") / medians.at("bare"));
    std::printf(
        "  decoded to the size a page 200 wide needs %.0f ms: %.3f times the full load, %.3f "
        "times the bare decode\n",
        medians.at("scaled"), medians.at("scaled") / medians.at("load"),
        medians.at("scaled") / medians.at("bare"));
    // The ratio less 1, as a percentage: 110 ms through the process against 100 ms within this one
    // gives 10.0 %.
    std::printf("  through the decoder process %.0f ms: the boundary adds %.1f %%\n",
                medians.at("child"), 100 * (medians.at("child") / medians.at("load") - 1));
    std::printf("  through the picture loader (the path JPEGs took before) %.0f ms\n",
                medians.at("loader"));
    std::printf("  load and a page 200 wide %.0f ms: the page adds %.1f %% to the load\n",
                medians.at("load+page200"),
                100 * (medians.at("load+page200") / medians.at("load") - 1));

    // A decoder process's start: its first picture against the next ones, a tiny one each.
    const std::vector<std::uint8_t> tiny = testing::bitmapFile(testing::quarters(2, 2));
    std::vector<double> firsts, nexts;
    // Each round makes a new DecoderProcess and times its first decode apart from its second of
    // the same picture. The second shows what a decode costs once the process is up.
    for (int i = 0; i < 5; ++i) {
        win::DecoderProcess fresh;
        firsts.push_back(msOf([&] { fresh.decode(tiny, {}); }));
        nexts.push_back(msOf([&] { fresh.decode(tiny, {}); }));
    }
    std::sort(firsts.begin(), firsts.end());
    std::sort(nexts.begin(), nexts.end());
    // With five sorted times index 2 is the median. The start is the difference of the two
    // medians: 42 ms for the first picture and 2 ms for the next give 40 ms.
    std::printf(
        "  a decoder process's start, until its first picture: median %.0f ms of 5 (a "
        "picture of 2 x 2 pixels takes %.1f ms after that)\n",
        firsts[2] - nexts[2], nexts[2]);

    // Input and output paths, each in quotes so that spaces do not split them. The runs below all
    // write to the same page and replace it.
    const std::wstring quoted = L"\"" + file + L"\" \"" + page + L"\"";
    // A tiny picture of the same kind, so that the decoders the run starts are the same.
    const std::wstring tinyFile =
        folder.write(L"tiny.jpg", testing::jpegFile(testing::quarters(8, 8))).wstring();
    const std::wstring onePixel =
        folder.write(L"one.png", testing::pngFile(testing::quarters(1, 1))).wstring();
    // "full" must stay last: the page size printed below is read from the file after all rounds,
    // and it is the last run that left it there.
    const auto whole = alternating(
        5,
        {{"nothing", [&] { runProgram(win::programFolder() + L"\\does_nothing.exe", L""); }},
         {"version", [&] { runCli(L"--version"); }},
         {"one pixel", [&] { runCli(L"--quiet \"" + onePixel + L"\" \"" + page + L"\""); }},
         {"tiny", [&] { runCli(L"--quiet --width 200 \"" + tinyFile + L"\" \"" + page + L"\""); }},
         {"width", [&] { runCli(L"--quiet --width 200 " + quoted); }},
         {"full", [&] { runCli(L"--quiet " + quoted); }}});
    std::printf(
        "  a process that does nothing %.0f ms; kromatex-cli --version %.0f ms; a 1 x 1 PNG's page "
        "%.0f ms\n",
        whole.at("nothing"), whole.at("version"), whole.at("one pixel"));
    // Subtracting the tiny picture's run takes out the start of the program and its decoders: with
    // 250 ms, 50 ms and a bare decode of 100 ms, the large picture costs 2.00 times the bare
    // decode.
    std::printf(
        "  the whole kromatex-cli (medians of 5): --version %.0f ms; an 8 x 8 JPEG %.0f ms; "
        "--width 200 %.0f ms: beyond the tiny picture %.2f times the bare decode; one character "
        "a pixel (%.0f MB page) %.0f ms\n",
        whole.at("version"), whole.at("tiny"), whole.at("width"),
        (whole.at("width") - whole.at("tiny")) / medians.at("bare"),
        std::filesystem::file_size(std::filesystem::path(page)) / 1e6, whole.at("full"));
}

// A folder of 96 full-HD photos at 160 columns: one batch call with one job and with the default,
// against 96 calls of the one-picture form.
// Each raster kind that the program decodes with a decoder of its own or the field's, a 4000 x
// 3000 picture of it, against a bare decode of the same file by the system's imaging codecs.
void decodersAgainstTheSystems() {
    // The picture is made and encoded before anything is timed, and both decoders read the same
    // bytes from memory, so no file access enters the ratios.
    const testing::Pixels picture = photo(4000, 3000);
    // The photo in 6 x 7 x 6 levels, 252 colours, for GIF.
    testing::Pixels levels = picture;
    // 6 x 7 x 6 = 252 colours fit the 256 entries of a GIF colour table.
    for (auto& p : levels.argb) {
        // Cuts a channel into equal steps and spreads them over 0 to 255 again. For a value of 200
        // in 7 steps, 200 x 7 / 256 gives step 5, and 5 x 255 / 6 gives 212; 255 gives step 6 and
        // stays 255.
        const auto level = [p](int shift, std::uint32_t steps) {
            return ((p >> shift & 0xFF) * steps / 256) * 255 / (steps - 1) << shift;
        };
        p = 0xFF000000 | level(16, 6) | level(8, 7) | level(0, 6);
    }
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
        {"PNG (the system's encoder)", testing::encodedBySystem(GUID_ContainerFormatPng, picture)},
        {"TIFF (the system's encoder)",
         testing::encodedBySystem(GUID_ContainerFormatTiff, picture)},
        {"BMP, 24-bit", testing::bitmapFile(picture)},
        {"GIF of 252 colours", testing::gifFile(levels)},
    };
    std::printf(
        "4000 x 3000 pictures, the program's decoders against the system's bare decode "
        "(medians of 9 alternating runs):\n");
    for (const auto& [kind, bytes] : files) {
        // The decoder is called in this process here, so its time holds no process start and no
        // transfer, unlike "child" in loadingAndPages.
        const auto medians =
            alternating(9, {{"system", [&] { bareDecode(bytes); }},
                            {"ours", [&] { win::decodePicture(bytes, 0xF0F0F0); }}});
        std::printf("  %s, %zu bytes: the system %.0f ms, ours %.0f ms: ratio %.3f\n", kind,
                    bytes.size(), medians.at("system"), medians.at("ours"),
                    medians.at("ours") / medians.at("system"));
    }
}

// Compares ways of running the console program over many pictures, where the cost of starting a
// process is paid once or once per picture.
void batchOfPhotos(const testing::ScratchFolder& folder) {
    constexpr int kPhotos = 96;
    // One JPEG is encoded once and written under 96 names, so each page takes the same work and
    // the times differ by how the runs are organised.
    const std::vector<std::uint8_t> jpeg = testing::jpegFile(photo(1920, 1080), 1, 0.9f);
    const std::filesystem::path photos = folder.path() / L"photos",
                                pages = folder.path() / L"pages";
    std::filesystem::create_directories(photos);
    std::filesystem::create_directories(pages);
    for (int i = 0; i < kPhotos; ++i)
        testing::writeFile(photos / (L"photo" + std::to_wstring(i) + L".jpg"), jpeg);
    // The pattern reaches the program as it stands, since no shell lies between to expand it.
    const std::wstring batch = L"--quiet --width 160 --out-dir \"" + pages.wstring() + L"\" \"" +
                               (photos / L"*.jpg").wstring() + L"\"";
    const auto medians = alternating(
        3, {{"jobs1", [&] { runCli(L"--jobs 1 " + batch); }},
            {"default", [&] { runCli(batch); }},
            {"separate", [&] {
                 // Writes into the same folder as the batches, with one process start per picture,
                 // so a round of this measure starts 96 processes one after another.
                 for (int i = 0; i < kPhotos; ++i) {
                     const std::wstring name = L"photo" + std::to_wstring(i);
                     runCli(L"--quiet --width 160 \"" + (photos / (name + L".jpg")).wstring() +
                            L"\" \"" + (pages / (name + L".html")).wstring() + L"\"");
                 }
             }}});
    // Each factor is the slower way's time over the default batch's: 8000 ms with one job against
    // 2000 ms gives 4.00 times as fast.
    std::printf(
        "%d full-HD photo JPEGs at --width 160 (medians of 3, %lu processors): one batch call "
        "--jobs 1 %.0f ms, default jobs %.0f ms (%.2f times as fast); %d one-picture calls %.0f "
        "ms (%.2f times the default batch)\n",
        kPhotos, static_cast<unsigned long>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)),
        medians.at("jobs1"), medians.at("default"), medians.at("jobs1") / medians.at("default"),
        kPhotos, medians.at("separate"), medians.at("separate") / medians.at("default"));
}

// Both measures use the picture that this window has loaded, so neither includes decoding; the
// difference is what the windows add to the conversion and the writing of the file.
void pageThroughTheWindows(const testing::ScratchFolder& folder) {
    ui::MainWindow window;
    if (!window.create()) return;
    // The replacement ignores its arguments and does no work, so that the hand-over adds next to
    // nothing to the time.
    window.setHandOver([](HWND, const std::wstring&) { return std::wstring(); });
    ShowWindow(window.hwnd(), SW_SHOW);
    // Setting the text is what starts the loading, as it would be for a path typed by a user.
    SetWindowTextW(window.control(ui::MainWindow::txtPathBmp),
                   folder.write(L"noise.bmp", testing::bitmapFile(testing::noise(1920, 1080)))
                       .wstring()
                       .c_str());
    while (window.loading()) {  // the picture loads on the window's loader
        // Waits for a message or 50 ms, whichever comes first. The limit makes sure that loading()
        // is asked again even when no message arrives, without spinning in between.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        // The window belongs to this thread, so its messages are handled only if they are pumped
        // here.
        ui::pumpPendingMessages();
    }
    const std::wstring bare = (folder.path() / L"bare.html").wstring();
    const std::wstring program = (folder.path() / L"program.html").wstring();
    // Taken from the window's own form, so that the page made without the windows follows the same
    // settings.
    const ConversionSettings settings = window.frmAdvanced().settings();
    const std::u32string message = U"#";
    constexpr int kRuns = 15;
    const auto medians = alternating(
        kRuns, {{"bare",
                 [&] {
                     auto opened = win::PageFile::open(bare);
                     // std::get throws if the file could not be opened, so a failed run cannot
                     // pass for a fast one.
                     auto& page = *std::get<std::unique_ptr<win::PageFile>>(opened);
                     MessageCycler cycler(message.size(), 0);
                     convertPicture(page, window.picTable(), settings, message, cycler, {});
                     // Part of the measured time, so that the bare side also includes finishing
                     // the file.
                     page.commit();
                 }},
                {"program", [&] { ui::makeHtmlPage(window, program); }}});
    // The pages count as alike when their sizes match; their contents are not compared.
    std::printf(
        "make html of a 1920 x 1080 noise picture: through the program %.0f ms, no windows %.0f "
        "ms, ratio %.3f (medians of %d); pages alike: %s\n",
        medians.at("program"), medians.at("bare"), medians.at("program") / medians.at("bare"),
        kRuns,
        std::filesystem::file_size(bare) == std::filesystem::file_size(program) ? "yes" : "NO");
}

// Ctrl+V of a file list that Explorer copied, of 30,000 names whose last is the one picture: how
// long the window takes to answer (its picture then loads on the loader).
void pastingALongFileList(const testing::ScratchFolder& folder) {
    ui::MainWindow window;
    if (!window.create()) return;
    const std::wstring picture =
        folder.write(L"pasted.bmp", testing::bitmapFile(testing::quarters(8, 8))).wstring();
    // 29,999 names plus the picture make the 30,000. The text files are names only and are never
    // created; the picture is a real file and comes last, so that a search from the front has to
    // pass all the others.
    std::vector<std::wstring> names;
    for (int i = 0; i < 29'999; ++i)
        names.push_back(folder.path().wstring() + L"\\document " + std::to_wstring(i) + L".txt");
    names.push_back(picture);
    constexpr int kRuns = 5;
    const auto medians =
        alternating(kRuns, {{"paste", [&] {
                                 if (!OpenClipboard(nullptr)) return;
                                 // Emptying makes this thread's call the one that fills the
                                 // clipboard anew, and it has to come before the data is set.
                                 EmptyClipboard();
                                 // Once set, the memory belongs to the system, so it is not freed
                                 // here, and each round builds a new list.
                                 SetClipboardData(CF_HDROP, testing::dropOf(names));
                                 // Must come before the paste: the clipboard can be open in one
                                 // place at a time, and the window has to open it to read the
                                 // list.
                                 CloseClipboard();
                                 // Calls the window's handler directly, so the time ends when the
                                 // handler returns and no key message has to travel through the
                                 // queue.
                                 window.pasteKey(window.control(ui::MainWindow::cmdPreview));
                             }}});
    std::printf(
        "Ctrl+V of a list of 30,000 copied files, the picture last: the window answers in "
        "%.0f ms (median of %d, the clipboard's filling included)\n",
        medians.at("paste"), kRuns);
}

}  // namespace

int main() {
    // Must stay first: a process started to decode serves its pictures and leaves here, before it
    // could set up windows or run the benchmarks itself.
    if (win::isDecoderProcess()) return win::serveDecoding();
    // Lives until main ends, so COM stays available to bareDecode and to the windows in all the
    // benchmarks.
    const win::ComApartment com;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // Shared by four of the five benchmarks, which use different file names for their pictures and
    // pages and so do not disturb one another.
    const testing::ScratchFolder folder;
    loadingAndPages(folder);
    decodersAgainstTheSystems();
    batchOfPhotos(folder);
    pageThroughTheWindows(folder);
    pastingALongFileList(folder);
    return 0;
}
