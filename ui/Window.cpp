#include "Window.h"

namespace kromatex::ui {

namespace {

constexpr int kFontSize = 825;  // 8.25 points

}  // namespace

void Window::registerClass(const wchar_t* className) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (GetClassInfoExW(instance, className, &windowClass)) return;
    windowClass.lpfnWndProc = &Window::thunk;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
}

Window::~Window() {
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

bool Window::create(const wchar_t* className, const wchar_t* caption, DWORD style, DWORD exStyle,
                    HWND owner, int clientWidthTwips, int clientHeightTwips,
                    std::span<const ControlDesign> controls, const wchar_t* fontFace) {
    registerClass(className);
    clientWidthTwips_ = clientWidthTwips;
    clientHeightTwips_ = clientHeightTwips;
    controls_.assign(controls.begin(), controls.end());
    fontFace_ = fontFace;
    const HWND window =
        CreateWindowExW(exStyle, className, caption, style, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0,
                        owner, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;
    for (const ControlDesign& design : controls_) {
        if (!CreateWindowExW(design.exStyle, design.windowClass, design.text,
                             design.style | WS_CHILD, 0, 0, 0, 0, window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(design.id)),
                             GetModuleHandleW(nullptr), nullptr))
            return false;
    }
    layOut(dpiOf(window));
    return true;
}

void Window::layOut(UINT dpi) {
    dpi_ = dpi;
    // The fonts of the old dpi are freed only once no control uses them any more.
    std::vector<std::pair<std::wstring, UniqueFont>> fonts;
    const auto fontFor = [&](const std::wstring& face) {
        for (auto& [name, font] : fonts)
            if (name == face) return font.get();
        fonts.emplace_back(face, makeFont(face, kFontSize, dpi));
        return fonts.back().second.get();
    };
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(fontFace_)), FALSE);
    setClientSize(hwnd_, clientWidthTwips_, clientHeightTwips_, dpi);
    for (const ControlDesign& design : controls_)
        placeControl(control(design.id), design.place, dpi,
                     fontFor(design.fontFace ? design.fontFace : fontFace_));
    fonts_ = std::move(fonts);
}

LRESULT Window::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DPICHANGED) {
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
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
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    try {
        return self->onMessage(message, wParam, lParam);
    } catch (...) {
        return DefWindowProcW(window, message, wParam,
                              lParam);  // never let an exception cross into the system
    }
}

}  // namespace kromatex::ui
