#include "ProgressWindow.h"

#include <cmath>

namespace kromatex::ui {

namespace {

// The fill sits 2 pixels left of and above the track's inner area and is taller than it.
constexpr Twips kFill{-30, -30, 45, 165};

}  // namespace

bool ProgressWindow::create() {
    // clang-format off
    const ControlDesign controls[] = {
        {frmHalt, L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, {660, 90, 855, 270}, L"halt", nullptr},
        {progressbar, L"STATIC", WS_VISIBLE | SS_OWNERDRAW, WS_EX_CLIENTEDGE, {150, 450, 1755, 135}, L"", nullptr},
    };
    // clang-format on
    if (!Window::create(L"frmProgress", L"", WS_POPUP | WS_DLGFRAME,
                        WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT, nullptr, 2025, 660, controls,
                        L"Arial"))
        return false;
    measureTrack();
    unload();
    return true;
}

void ProgressWindow::show(HWND owner, HWND centreOn) {
    if (!hwnd() && !create()) return;
    SetWindowLongPtrW(hwnd(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    centreOver(hwnd(), owner ? owner : centreOn);
    ShowWindow(hwnd(), SW_SHOW);
    UpdateWindow(hwnd());
}

void ProgressWindow::chgProgress(int percent) {
    if (!hwnd() && !create()) return;
    float width = 0;
    if (percent > 0) width = static_cast<float>(static_cast<double>(trackWidth_) / 100 * percent);
    const bool repaint = std::lround(width) != std::lround(fillWidth_);
    fillWidth_ = width;
    if (repaint) InvalidateRect(control(progressbar), nullptr, TRUE);
}

// The track's inner width is read once per layout: asking the system at every report would cost
// more than the conversion of a row.
void ProgressWindow::measureTrack() {
    RECT inner{};
    GetClientRect(control(progressbar), &inner);
    trackWidth_ = static_cast<float>(inner.right);
}

// Unloading hides the window and puts its controls back as designed. The window itself is kept
// for the next conversion: making it anew each time costs more than a small page's conversion.
void ProgressWindow::unload() {
    if (!hwnd()) return;
    ShowWindow(hwnd(), SW_HIDE);
    fillWidth_ = static_cast<float>(toPixels(kFill.width, dpi()));
    InvalidateRect(control(progressbar), nullptr, TRUE);
}

LRESULT ProgressWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == frmHalt) unload();
            return 0;
        case DM_GETDEFID:
            return 0;
        case WM_DRAWITEM:
            drawTrack(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_DPICHANGED: {
            const LRESULT result = Window::onMessage(message, wParam, lParam);
            measureTrack();
            return result;
        }
        default:
            return Window::onMessage(message, wParam, lParam);
    }
}

// The track: the system window colour, and the fill, a rectangle in the highlight colour with a
// one-pixel outline.
void ProgressWindow::drawTrack(const DRAWITEMSTRUCT& item) const {
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_WINDOW));
    const long width = std::lround(fillWidth_);
    if (width <= 0) return;
    const int left = toPixels(kFill.left, dpi()), top = toPixels(kFill.top, dpi());
    const win::UniqueBrush fill(CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT)));
    const win::UniquePen outline(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT)));
    const win::SelectedObject brush(item.hDC, fill.get()), pen(item.hDC, outline.get());
    Rectangle(item.hDC, left, top, left + width, top + toPixels(kFill.height, dpi()));
}

}  // namespace kromatex::ui
