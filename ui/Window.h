#pragma once

#include "Handles.h"
#include "Layout.h"

#include <windows.h>

#include <span>
#include <string>
#include <vector>

namespace kromatex::ui {

using win::UniqueFont;

// One child control of a window's design: its id, window class, style, place and initial text.
// The design is read while the window is created; only the place and font are kept after.
struct ControlDesign {
    int id;
    const wchar_t* windowClass;
    DWORD style;
    DWORD exStyle;
    Twips place;
    const wchar_t* text;
    const wchar_t* fontFace;  // the window's own font when null
};

// The base of every window: owns the window handle, its child controls and their fonts, and
// routes messages to the object. The window is destroyed with the object.
class Window {
  public:
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    HWND hwnd() const { return hwnd_; }
    HWND control(int id) const { return GetDlgItem(hwnd_, id); }
    // The dpi the window is laid out for.
    UINT dpi() const { return dpi_; }
    bool isVisible() const { return hwnd_ && IsWindowVisible(hwnd_); }

  protected:
    Window() = default;

    // Creates the window with its controls laid out from the design; false when the system
    // refused.
    bool create(const wchar_t* className, const wchar_t* caption, DWORD style, DWORD exStyle,
                HWND owner, int clientWidthTwips, int clientHeightTwips,
                std::span<const ControlDesign> controls, const wchar_t* fontFace);

    virtual LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);

  private:
    // What a new dpi lays out again.
    struct Placement {
        int id;
        Twips place;
        std::wstring fontFace;  // empty: the window's own font
    };

    static bool registerClass(const wchar_t* className);
    static LRESULT CALLBACK thunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    void layOut(UINT dpi);

    HWND hwnd_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    int clientWidthTwips_ = 0;
    int clientHeightTwips_ = 0;
    std::vector<Placement> placements_;
    std::wstring fontFace_;
    std::vector<std::pair<std::wstring, UniqueFont>> fonts_;  // one per face, at the current dpi
};

}  // namespace kromatex::ui
