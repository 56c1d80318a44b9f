// Takes the pictures of the README: the main window, the settings window, and the page of a
// picture that this program draws itself, written for a browser to show.
// Usage: docs_screenshots FOLDER (pictures and page go there).
#include "DecoderService.h"
#include "Fixtures.h"
#include "MainWindow.h"
#include "MessagePump.h"
#include "PageJob.h"
#include "SettingsWindow.h"

#include <windows.h>

#include <commctrl.h>
#include <wincodec.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

namespace {

using namespace kromatex;
namespace fs = std::filesystem;

// A colour wheel on transparency: the hue goes round, the colour fades to white at the centre.
testing::Pixels colourWheel(int side) {
    testing::Pixels pixels{side, side, {}};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Offsets are taken from the middle of the pixel: with a side of 240 they run from
            // -119.5 to 119.5, so the wheel lies evenly about the centre.
            const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
            const double radius = std::hypot(dx, dy) / (side / 2.0);
            if (radius > 1) {
                // Pixels outside the circle are still pushed, as fully transparent ones, because
                // the list holds the rows end to end and a skipped pixel would shift all that
                // follow.
                pixels.argb.push_back(0);
                continue;
            }
            const double hue = (std::atan2(dy, dx) / std::numbers::pi + 1) * 3;  // 0 to 6
            std::uint32_t rgb = 0;
            for (int channel = 0; channel < 3; ++channel) {
                // The three channels read the same curve a third of a turn apart. At hue 0 the
                // first has at = 0 and is full, while the others have 2 and 4 and are zero, which
                // makes pure red.
                const double at = std::fmod(hue + 2 * channel, 6);
                const double pure = std::clamp(std::abs(at - 3) - 1, 0.0, 1.0);
                // A radius of 0 gives 1 in every channel, which is white; a radius of 1 gives the
                // pure hue.
                const double value = 1 - radius * (1 - pure);
                // Each pass shifts the earlier channels up, so red ends in bits 16-23 and blue in
                // bits 0-7, below the alpha byte added afterwards.
                rgb = (rgb << 8) | static_cast<std::uint32_t>(std::lround(255 * value));
            }
            pixels.argb.push_back(0xFF000000 | rgb);
        }
    return pixels;
}

// What the screen shows of a window, frame and all, as a PNG file.
bool saveWindow(HWND window, const fs::path& file) {
    // The copy below is taken from the screen, so the window has to be painted in full first, its
    // frame and child controls included.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    // Twenty rounds of 25 ms give the window about half a second of message handling, so that what
    // is painted in answer to posted messages is on the screen before the copy.
    for (int i = 0; i < 20; ++i, Sleep(25)) ui::pumpPendingMessages();
    RECT place{};
    GetWindowRect(window, &place);
    const int width = place.right - place.left, height = place.bottom - place.top;
    // This is the device context of the whole screen: whatever covers the window's rectangle is
    // copied with it, so the window must be visible and in front.
    const HDC screen = GetDC(nullptr);
    const win::UniqueMemoryDc dc(CreateCompatibleDC(screen));
    const win::UniqueBitmap bitmap(CreateCompatibleBitmap(screen, width, height));
    {
        // The selection is confined to this block, so that the bitmap is no longer in the device
        // context when WIC reads it below.
        const win::SelectedObject selected(dc.get(), bitmap.get());
        BitBlt(dc.get(), 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
    }
    ReleaseDC(nullptr, screen);

    win::ComPtr<IWICImagingFactory> factory;
    win::ComPtr<IWICBitmap> source;
    win::ComPtr<IWICStream> stream;
    win::ComPtr<IWICBitmapEncoder> encoder;
    win::ComPtr<IWICBitmapFrameEncode> frame;
    win::ComPtr<IPropertyBag2> options;
    // Each step needs the one before it, and the first failure ends the chain with false. The
    // frame must be committed before the encoder, whose commit completes the PNG file.
    return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(factory.put()))) &&
           SUCCEEDED(factory->CreateBitmapFromHBITMAP(bitmap.get(), nullptr, WICBitmapIgnoreAlpha,
                                                      source.put())) &&
           SUCCEEDED(factory->CreateStream(stream.put())) &&
           SUCCEEDED(stream->InitializeFromFilename(file.c_str(), GENERIC_WRITE)) &&
           SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put())) &&
           SUCCEEDED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) &&
           SUCCEEDED(encoder->CreateNewFrame(frame.put(), options.put())) &&
           SUCCEEDED(frame->Initialize(options.get())) &&
           SUCCEEDED(frame->WriteSource(source.get(), nullptr)) && SUCCEEDED(frame->Commit()) &&
           SUCCEEDED(encoder->Commit());
}

}  // namespace

// Writes the colour wheel to a file, loads it through the main window as a user would, saves both
// windows, and then makes the pages from the loaded picture. Returns 2 for a wrong call, 1 when
// the window or any output fails, and 0 otherwise.
int wmain(int argc, wchar_t** argv) {
    // This comes before the argument check because a decoder process only serves decoding and must
    // neither be refused for its arguments nor open windows.
    if (win::isDecoderProcess()) return win::serveDecoding();
    if (argc != 2) {
        std::fprintf(stderr, "usage: docs_screenshots FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[1];
    // Declared ahead of the window so that COM is ready before it is created and is released only
    // after it is destroyed; saveWindow needs COM too.
    const win::ComApartment com;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    const fs::path pictures = L"C:\\pictures";
    fs::create_directories(pictures);
    const fs::path picture = pictures / L"colour-wheel.png";
    testing::writeFile(picture, testing::pngFile(colourWheel(240)));

    ui::MainWindow window;
    if (!window.create()) return 1;
    SetWindowPos(window.hwnd(), nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(window.hwnd(), SW_SHOW);
    SetWindowTextW(window.control(ui::MainWindow::txtPathBmp), picture.c_str());
    while (window.loading()) {  // the picture loads on the window's loader
        // Waits for input or at most 50 ms, so loading() is asked again even when no message
        // arrives, while pumping keeps the window responsive.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        ui::pumpPendingMessages();
    }
    SetWindowTextW(window.control(ui::MainWindow::txtMsg), L"kromatex ");
    bool saved = saveWindow(window.hwnd(), folder / L"main-window.png");

    ui::SettingsWindow& settings = window.frmAdvanced();
    // This also shapes the pages below, since their jobs take their settings from this window.
    SetWindowTextW(settings.control(ui::SettingsWindow::txtWidth), L"100");
    SetWindowPos(settings.hwnd(), nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(settings.hwnd(), SW_SHOW);
    // saveWindow stands first so that this picture is taken even when the one before it failed;
    // the same order is used for the pages below.
    saved = saveWindow(settings.hwnd(), folder / L"settings.png") && saved;
    ShowWindow(settings.hwnd(), SW_HIDE);

    // The page in the default look, and filled; the filled page saved as a picture too.
    for (const auto& [fill, name] : {std::pair{false, L"page.html"}, {true, L"page-filled.html"},
                                     {true, L"page-picture.png"}}) {
        win::PageJob job{window.picTable(), settings.settings(), window.message(), 0, {}, 100};
        // The fill is set before the rows are laid out, so that the layout works from the settings
        // the page is made with.
        job.settings.fill = fill;
        win::layOutRows(job);
        job.format = win::pageFormatOf(name);
        const win::PagePlace page{(folder / name).wstring()};
        saved = win::makePage(job, {&page, 1}).written() && saved;
    }
    return saved ? 0 : 1;
}
