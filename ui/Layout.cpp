/*
 * Turns design measures, in twips and hundredths of a point, into pixels at a given dpi and
 * applies them to fonts, windows and controls. The dpi is passed in, so one value, such as that of
 * dpiOf, should serve a window, its controls and their font alike.
 */
#include "Layout.h"

#include <string>

namespace kromatex::ui {

win::UniqueFont makeFont(std::wstring_view face, int hundredthsOfPoint, UINT dpi) {
    LOGFONTW font{};
    // 7200 is 72 points per inch times 100: 825 at 96 dpi gives 11 pixels. The minus sign asks for
    // character height instead of cell height.
    font.lfHeight = -MulDiv(hundredthsOfPoint, static_cast<int>(dpi), 7200);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    // At most 31 characters are copied, so the zeroed structure keeps its terminator.
    face.copy(font.lfFaceName, LF_FACESIZE - 1);
    return win::UniqueFont(CreateFontIndirectW(&font));
}

UINT dpiOf(HWND window) {
    const UINT dpi = GetDpiForWindow(window);
    // GetDpiForWindow returns 0 for an invalid window; 96 is used then.
    return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

void setClientSize(HWND window, int widthTwips, int heightTwips, UINT dpi) {
    const int width = toPixels(widthTwips, dpi), height = toPixels(heightTwips, dpi);
    RECT frame{0, 0, width, height};
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    // The rectangle grows outwards from the client area, so left and top may turn negative and the
    // size is taken as differences.
    AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, dpi);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The frame the system actually drew may differ from the computed one: correct by what
    // the client area came out as.
    RECT client{}, outer{};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    // A client rectangle starts at 0, so right and bottom are its size. With 232 wanted, 230
    // obtained and an outer width of 246, the new outer width is 248.
    if (client.right != width || client.bottom != height)
        SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + width - client.right,
                     outer.bottom - outer.top + height - client.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void placeControl(HWND control, const Twips& place, UINT dpi, HFONT font) {
    SetWindowPos(control, nullptr, toPixels(place.left, dpi), toPixels(place.top, dpi),
                 toPixels(place.width, dpi), toPixels(place.height, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The control does not own the font, which must outlive its use there.
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void centreOver(HWND window, HWND over) {
    RECT area{};
    if (!over || !GetWindowRect(over, &area)) {
        MONITORINFO monitor{};
        // GetMonitorInfoW fails unless the size is set beforehand.
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcWork;
    }
    RECT own{};
    GetWindowRect(window, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    // Half the spare space goes on each side: a width of 300 over 100 to 900 starts at 350.
    SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace kromatex::ui
