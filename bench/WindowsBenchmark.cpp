// Timings under the real windows: loading a large JPEG onto the surface, and a page made through
// the program (progress window, pumping, page file) against the same conversion with no windows.
#include "Commands.h"
#include "Decoding.h"
#include "Fixtures.h"
#include "MainWindow.h"
#include "PageFile.h"
#include "SettingsWindow.h"
#include "SystemText.h"
#include "WindowText.h"
#include "convertPicture.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace kromatex;
using Clock = std::chrono::steady_clock;

double medianMs(int repetitions, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A photo-like picture: smooth colours with some grain.
testing::Pixels photo(int width, int height) {
    std::mt19937 random(5);
    testing::Pixels pixels{width, height, {}};
    pixels.argb.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t grain = random() % 16;
            pixels.argb.push_back(0xFF000000 | ((x * 255 / width + grain) & 0xFF) << 16 |
                                  ((y * 255 / height + grain) & 0xFF) << 8 | ((x + y) & 0xFF));
        }
    return pixels;
}

}  // namespace

int main() {
    const win::ComApartment com;
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
    const testing::ScratchFolder folder;

    const std::wstring jpeg =
        folder.write(L"photo.jpg", testing::jpegFile(photo(4000, 3000))).wstring();
    win::PictureTable table(USER_DEFAULT_SCREEN_DPI, decoderProcess());
    table.captureReferenceColor();
    const double load = medianMs(5, [&] { table.load(jpeg); });
    std::printf("load a 4000 x 3000 JPEG onto the surface: median %.0f ms (%d x %d)\n", load,
                table.width(), table.height());

    ui::MainWindow window;
    if (!window.create()) return 1;
    window.setHandOver([](HWND, const std::wstring&) {});
    ShowWindow(window.hwnd(), SW_SHOW);
    SetWindowTextW(window.control(ui::MainWindow::txtPathBmp),
                   folder.write(L"noise.bmp", testing::bitmapFile(testing::noise(1920, 1080)))
                       .wstring()
                       .c_str());
    const std::wstring bare = (folder.path() / L"bare.html").wstring();
    const std::wstring program = (folder.path() / L"program.html").wstring();
    const ConversionSettings settings = window.frmAdvanced().settings();
    const std::u32string message = U"#";
    std::vector<double> bareTimes, programTimes;
    // Alternating runs, so that the machine's other load falls on both alike.
    constexpr int kRuns = 15;
    for (int i = 0; i < kRuns; ++i) {
        bareTimes.push_back(medianMs(1, [&] {
            auto opened = win::PageFile::open(bare);
            auto& page = *std::get<std::unique_ptr<win::PageFile>>(opened);
            MessageCycler cycler(message.size(), 0);
            convertPicture(page, window.picTable(), settings, message, cycler, {});
            page.commit();
        }));
        programTimes.push_back(medianMs(1, [&] { ui::makeHtmlPage(window, program); }));
    }
    std::sort(bareTimes.begin(), bareTimes.end());
    std::sort(programTimes.begin(), programTimes.end());
    const double bareMs = bareTimes[kRuns / 2], programMs = programTimes[kRuns / 2];
    std::printf(
        "make html of a 1920 x 1080 noise picture: through the program %.0f ms, no windows %.0f "
        "ms, "
        "ratio %.3f (medians of %d)\n",
        programMs, bareMs, programMs / bareMs, kRuns);
    std::printf(
        "pages alike: %s\n",
        std::filesystem::file_size(bare) == std::filesystem::file_size(program) ? "yes" : "NO");
    return 0;
}
