/*
 * Ties a system window to a C++ object and lays out its controls for the current dpi. create
 * registers the class, makes the window and its children at size zero, and lets layOut give them
 * fonts and places. thunk receives the messages, finds the object through the window's user data
 * and calls the virtual onMessage. The design measures are kept in twips, so a dpi change simply
 * runs layOut again.
 */
#include "Window.h"

#include "SystemText.h"
#include "resource.h"

#include <exception>

namespace kromatex::ui {

namespace {

// In hundredths of a point.
constexpr int kFontSize = 825;  // 8.25 points

}  // namespace

bool Window::registerClass(const wchar_t* className) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // A class can be registered only once per module, so a further window of the same class uses
    // the one already there.
    if (GetClassInfoExW(instance, className, &windowClass)) return true;
    windowClass.lpfnWndProc = &Window::thunk;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_KROMATEX));
    windowClass.lpszClassName = className;
    return RegisterClassExW(&windowClass) != 0;
}

Window::~Window() {
    if (hwnd_) {
        // Cleared first, so that messages sent during DestroyWindow go to DefWindowProcW and not
        // to an object whose derived part is already gone.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

bool Window::create(const wchar_t* className, const wchar_t* caption, DWORD style, DWORD exStyle,
                    HWND owner, int clientWidthTwips, int clientHeightTwips,
                    std::span<const ControlDesign> controls, const wchar_t* fontFace) {
    if (!registerClass(className)) return false;
    clientWidthTwips_ = clientWidthTwips;
    clientHeightTwips_ = clientHeightTwips;
    placements_.clear();
    // A null face is stored as an empty string, since a std::wstring cannot be built from null.
    for (const ControlDesign& design : controls)
        placements_.push_back({design.id, design.place, design.fontFace ? design.fontFace : L""});
    fontFace_ = fontFace;
    // Passing this lets thunk set hwnd_ during WM_NCCREATE, so onMessage can already use it while
    // this call is still running.
    const HWND window =
        CreateWindowExW(exStyle, className, caption, style, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                        owner, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;
    for (const ControlDesign& design : controls) {
        const HWND control = CreateWindowExW(
            design.exStyle, design.windowClass, design.text, design.style | WS_CHILD, 0, 0, 0, 0,
            window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(design.id)),
            GetModuleHandleW(nullptr), nullptr);
        if (!control) return false;
        // A text box takes whatever is typed or pasted, not the first 30,000 or so characters.
        if (_wcsicmp(design.windowClass, L"EDIT") == 0)
            SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
    }
    // Comes after the loop because layOut looks up each control by its id.
    layOut(dpiOf(window));
    return true;
}

void Window::layOut(UINT dpi) {
    dpi_ = dpi;
    // The fonts of the old dpi are freed only once no control uses them any more.
    std::vector<std::pair<std::wstring, UniqueFont>> fonts;
    // Makes one font per face and shares it: the twelve controls of the settings window need
    // three.
    const auto fontFor = [&](const std::wstring& face) {
        for (auto& [name, font] : fonts)
            if (name == face) return font.get();
        fonts.emplace_back(face, makeFont(face, kFontSize, dpi));
        return fonts.back().second.get();
    };
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(fontFace_)), FALSE);
    setClientSize(hwnd_, clientWidthTwips_, clientHeightTwips_, dpi);
    for (const Placement& placement : placements_)
        placeControl(control(placement.id), placement.place, dpi,
                     fontFor(placement.fontFace.empty() ? fontFace_ : placement.fontFace));
    fonts_ = std::move(fonts);
}

LRESULT Window::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DPICHANGED) {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // Runs after the move to the suggested rectangle. Sizes are worked out from the twips
        // again, not scaled from the present pixels, so rounding does not build up over several
        // changes.
        layOut(LOWORD(wParam));  // the new dpi
        return 0;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Window::thunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages arrive before WM_NCCREATE, when no object is attached yet.
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // This is the window's last message. Clearing hwnd_ keeps the destructor from destroying
        // the window a second time and makes isVisible answer false.
        self->hwnd_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Never let an exception cross into the system; say what it was to a debugger.
    try {
        return self->onMessage(message, wParam, lParam);
    } catch (const std::exception& error) {
        OutputDebugStringW((L"kromatex: " + win::fromUtf8(error.what()) + L"\n").c_str());
    } catch (...) {
        OutputDebugStringW(L"kromatex: an unknown exception\n");
    }
    // Reached only after an exception: the message then gets the system's default handling.
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace kromatex::ui
