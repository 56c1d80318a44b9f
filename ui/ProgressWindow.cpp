#include "ProgressWindow.h"

#include <cmath>

namespace kromatex::ui {

namespace {

constexpr const wchar_t* kTrackClass = L"progressbar";
// The fill sits 2 pixels left of and above the track's inner area and is taller than it.
constexpr Twips kFill{-30, -30, 45, 165};

void registerTrackClass(WNDPROC procedure) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW trackClass{};
    trackClass.cbSize = sizeof trackClass;
    if (GetClassInfoExW(instance, kTrackClass, &trackClass)) return;
    trackClass.lpfnWndProc = procedure;
    trackClass.hInstance = instance;
    trackClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    trackClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    trackClass.lpszClassName = kTrackClass;
    RegisterClassExW(&trackClass);
}

}  // namespace

bool ProgressWindow::create() {
    registerTrackClass(&ProgressWindow::paintTrack);
    // clang-format off
    const ControlDesign controls[] = {
        {frmHalt, L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, {660, 90, 855, 270}, L"halt", nullptr},
        {progressbar, kTrackClass, WS_VISIBLE, WS_EX_CLIENTEDGE, {150, 450, 1755, 135}, L"", nullptr},
    };
    // clang-format on
    if (!Window::create(L"frmProgress", L"", WS_POPUP | WS_DLGFRAME,
                        WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT, nullptr, 2025, 660, controls,
                        L"Arial"))
        return false;
    SetWindowLongPtrW(control(progressbar), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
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
        case WM_DPICHANGED: {
            const LRESULT result = Window::onMessage(message, wParam, lParam);
            measureTrack();
            return result;
        }
        default:
            return Window::onMessage(message, wParam, lParam);
    }
}

// The track draws the fill: a rectangle in the highlight colour with a one-pixel outline.
LRESULT CALLBACK ProgressWindow::paintTrack(HWND track, UINT message, WPARAM wParam,
                                            LPARAM lParam) noexcept {
    if (message != WM_PAINT) return DefWindowProcW(track, message, wParam, lParam);
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(track, &paint);
    const auto* self =
        reinterpret_cast<const ProgressWindow*>(GetWindowLongPtrW(track, GWLP_USERDATA));
    const long width = self ? std::lround(self->fillWidth_) : 0;
    if (width > 0) {
        const UINT dpi = self->dpi();
        const int left = toPixels(kFill.left, dpi), top = toPixels(kFill.top, dpi);
        const UniqueBrush fill(CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT)));
        const UniquePen outline(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT)));
        const SelectedObject brush(dc, fill.get()), pen(dc, outline.get());
        Rectangle(dc, left, top, left + width, top + toPixels(kFill.height, dpi));
    }
    EndPaint(track, &paint);
    return 0;
}

}  // namespace kromatex::ui
