/*
 * Keeps at most one balloon up and takes it down again at the first sign that the user has moved
 * on. show() clears the previous balloon, subclasses the edit's top-level window and its
 * descendants, starts a timer there, then tries the edit's own balloon before falling back to a
 * tracking tooltip. watch() runs inside each subclassed window and calls hide(), which undoes the
 * timer, the subclassing and both kinds of balloon. A non-null edit_ is the mark that there is
 * something to undo, so hide() clears it last.
 */
#include "Balloon.h"

#include <commctrl.h>

namespace kromatex::ui {

namespace {

// A tooltip control knows a tool by hwnd and uId together, so show() and hide() must both build it
// from the same edit. lpszText points into `text`, which has to outlive the message it is sent
// with.
TOOLINFOW toolFor(HWND edit, std::wstring& text) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_IDISHWND;
    tool.hwnd = edit;
    tool.uId = reinterpret_cast<UINT_PTR>(edit);
    tool.lpszText = text.data();
    return tool;
}

constexpr UINT_PTR kWatchId = 0x6B62;

}  // namespace

LRESULT CALLBACK Balloon::watch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR self) noexcept {
    // `self` is the pointer show() gave to SetWindowSubclass; it stays valid because the
    // destructor calls hide(), which removes the subclassing.
    auto& balloon = *reinterpret_cast<Balloon*>(self);
    const bool root = window == balloon.root_;
    if (root && message == WM_TIMER && wParam == kTimer) {
        balloon.hide();
        return 0;
    }
    // The window handles the message first, and its result is returned unchanged whether or not
    // the balloon goes.
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
            balloon.hide();
            break;
        case WM_MOVE:
            if (root) balloon.hide();
            break;
        case WM_ACTIVATE: {
            // The program's own windows (a progress window, a message box) carry on what the
            // balloon speaks of; another program's do not.
            DWORD process = 0;
            const HWND next = reinterpret_cast<HWND>(lParam);
            // Without a window handle `process` stays 0, which never equals this process's id, so
            // the balloon goes.
            if (next) GetWindowThreadProcessId(next, &process);
            if (root && LOWORD(wParam) == WA_INACTIVE && process != GetCurrentProcessId())
                balloon.hide();
            break;
        }
        default:
            break;
    }
    return result;
}

// Passes through show(), so the timer starts over with the full kShownFor.
void Balloon::showAgain() {
    if (!edit_) return;
    const HWND edit = edit_;
    const std::wstring title = title_, text = text_;
    show(edit, title, text, kind_, place_);
}

void Balloon::show(HWND edit, const std::wstring& title, const std::wstring& text, Kind kind,
                   Place place) {
    // Must come before the fields are overwritten: root_ and watched_ still name the windows whose
    // timer and subclassing have to be removed.
    hide();
    edit_ = edit;
    title_ = title;
    text_ = text;
    kind_ = kind;
    place_ = place;
    root_ = GetAncestor(edit, GA_ROOT);
    // EnumChildWindows leaves out the window itself but includes nested children. Keys and clicks
    // reach the control concerned, so watching the root alone would miss them.
    watched_ = {root_};
    EnumChildWindows(
        root_,
        [](HWND child, LPARAM windows) {
            reinterpret_cast<std::vector<HWND>*>(windows)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&watched_));
    for (const HWND window : watched_)
        SetWindowSubclass(window, watch, kWatchId, reinterpret_cast<DWORD_PTR>(this));
    SetTimer(root_, kTimer, kShownFor, nullptr);
    EDITBALLOONTIP tip{};
    tip.cbStruct = sizeof tip;
    tip.pszTitle = title_.c_str();
    tip.pszText = text_.c_str();
    const int icon = kind == Kind::Warning ? TTI_WARNING : TTI_INFO;
    tip.ttiIcon = icon;
    if (place == Place::UnderEdit &&
        SendMessageW(edit, EM_SHOWBALLOONTIP, 0, reinterpret_cast<LPARAM>(&tip)))
        return;

    // The tooltip is destroyed with its owner, so a kept handle may be stale and is then replaced.
    if (!tooltip_ || !IsWindow(tooltip_)) {
        tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                   WS_POPUP | TTS_BALLOON | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                   root_, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!tooltip_) return;
        // A maximum width is what makes a tooltip wrap its text.
        SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 320);
    }
    TOOLINFOW tool = toolFor(edit, text_);
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tooltip_, TTM_SETTITLEW, icon, reinterpret_cast<LPARAM>(title_.c_str()));
    // The stem points at the middle of the edit's lower edge, or of the window's.
    RECT anchor{};
    GetWindowRect(place == Place::UnderEdit ? edit : root_, &anchor);
    // An edit from x = 100 to 300 with its lower edge at y = 240 gives the point (200, 240).
    SendMessageW(tooltip_, TTM_TRACKPOSITION, 0,
                 MAKELPARAM((anchor.left + anchor.right) / 2, anchor.bottom));
    SendMessageW(tooltip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    SetWindowPos(tooltip_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Balloon::hide() {
    // Makes repeated calls harmless, the destructor's included.
    if (!edit_) return;
    KillTimer(root_, kTimer);
    for (const HWND window : watched_) RemoveWindowSubclass(window, watch, kWatchId);
    watched_.clear();
    // Sent whichever balloon was used, since no field records that.
    SendMessageW(edit_, EM_HIDEBALLOONTIP, 0, 0);
    if (tooltip_ && IsWindow(tooltip_)) {
        TOOLINFOW tool = toolFor(edit_, text_);
        SendMessageW(tooltip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
        // Only the tool is removed; the tooltip window stays for the next show().
        SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    edit_ = nullptr;
}

}  // namespace kromatex::ui
