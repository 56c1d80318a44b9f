/*
 * Builds a window of text boxes and check boxes, runs it modally, and turns the state of its
 * controls into the values a conversion reads. The controls themselves are the store: closing
 * hides the window instead of destroying it, and the getters read the boxes afresh at every call,
 * so create has to succeed first. onMessage does not hide anything; it sets closing_, which ends
 * the message loop in showModal, and the hiding step given to ModalScope does the rest. The
 * "compact" box is shared by the user and "animate", and compactByAnimate_ records which of them
 * checked it.
 */
#include "SettingsWindow.h"

#include "LargePageQuestion.h"
#include "MessageCycler.h"
#include "MessagePump.h"
#include "ModalScope.h"
#include "SystemText.h"
#include "WindowText.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>

namespace kromatex::ui {

namespace {

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kTextBox = WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL |
                           ES_AUTOVSCROLL | ES_WANTRETURN | WS_HSCROLL | WS_VSCROLL;
// An auto check box changes its state before it sends BN_CLICKED, so the handlers below read the
// new state.
constexpr DWORD kCheckBox = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr const wchar_t* kLabelFont = L"MS Sans Serif";
constexpr const wchar_t* kTextFont = L"Courier New";

}  // namespace

namespace {

// Tab moves on from the multi-line boxes, as from every other control; Enter stays theirs.
LRESULT CALLBACK tabMovesOn(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR) noexcept {
    LRESULT result = DefSubclassProc(box, message, wParam, lParam);
    const auto* key = reinterpret_cast<const MSG*>(lParam);
    // lParam points to a MSG only with WM_GETDLGCODE, and can be null even then, so the tests must
    // keep this order. Clearing the flags hands just the Tab key to the dialog manager.
    if (message == WM_GETDLGCODE && key && key->message == WM_KEYDOWN && key->wParam == VK_TAB)
        result &= ~(DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
    return result;
}

}  // namespace

using win::fromUtf8;
using win::toUtf8;

bool SettingsWindow::create(HWND owner) {
    const ConversionSettings defaults = ConversionSettings::defaults();
    // The designs hold bare pointers into these strings, so the strings must live until
    // Window::create returns. Places are in twips, 1440 to the inch: the client width of 6975 is
    // 465 pixels at 96 dpi.
    const std::wstring header = fromUtf8(defaults.header), footer = fromUtf8(defaults.footer),
                       bgcolor = fromUtf8(defaults.bgcolor);
    // clang-format off
    const ControlDesign controls[] = {
        {Label2, L"STATIC", kLabel, 0, {120, 120, 615, 225}, L"header:", kLabelFont},
        {txtHeader, L"EDIT", kTextBox, WS_EX_CLIENTEDGE, {90, 360, 6735, 1245}, header.c_str(), kTextFont},
        {Label3, L"STATIC", kLabel, 0, {120, 1740, 615, 225}, L"footer:", kLabelFont},
        {txtFooter, L"EDIT", kTextBox, WS_EX_CLIENTEDGE, {90, 1980, 6735, 1245}, footer.c_str(), kTextFont},
        {cmdOk, L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, {5610, 3390, 1245, 315}, L"Ok", nullptr},
        {Label1, L"STATIC", kLabel, 0, {120, 3450, 615, 225}, L"bgcolor:", kLabelFont},
        {txtBgcolor, L"EDIT", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, {870, 3390, 1005, 315}, bgcolor.c_str(), kTextFont},
        {Label4, L"STATIC", kLabel, 0, {2100, 3450, 615, 225}, L"width:", kLabelFont},
        {txtWidth, L"EDIT", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER, WS_EX_CLIENTEDGE, {2760, 3390, 615, 315}, L"", kTextFont},
        {Label5, L"STATIC", kLabel, 0, {2100, 3810, 615, 225}, L"height:", kLabelFont},
        {txtHeight, L"EDIT", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER, WS_EX_CLIENTEDGE, {2760, 3750, 615, 315}, L"", kTextFont},
        {chkFill, L"BUTTON", kCheckBox, 0, {3480, 3420, 450, 255}, L"fill", nullptr},
        {chkBold, L"BUTTON", kCheckBox, 0, {3990, 3420, 630, 255}, L"bold", nullptr},
        {chkAnimate, L"BUTTON", kCheckBox, 0, {4680, 3420, 900, 255}, L"animate", nullptr},
        {chkCompact, L"BUTTON", kCheckBox, 0, {3480, 3750, 1005, 255}, L"compact", nullptr},
        {chkMail, L"BUTTON", kCheckBox, 0, {120, 3780, 900, 255}, L"mail", nullptr},
        {cmdAskAgain, L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, {4590, 3720, 2235, 315}, L"", nullptr},
    };
    // clang-format on
    if (!Window::create(L"frmAdvanced", L"advanced", WS_OVERLAPPED | WS_CAPTION,
                        WS_EX_CONTROLPARENT, owner, 6975, 4125, controls, L"Arial"))
        return false;
    for (const int box : {txtHeader, txtFooter}) SetWindowSubclass(control(box), tabMovesOn, 0, 0);
    addBgcolorTip();
    showKeptAnswer();
    return true;
}

void SettingsWindow::showKeptAnswer() {
    const auto kept = keptLargePageAnswer();
    const std::wstring caption = kept ? L"ask again (kept: " + shortWordsFor(*kept) + L")"
                                      : std::wstring(L"large pages: asked");
    SetWindowTextW(control(cmdAskAgain), caption.c_str());
    EnableWindow(control(cmdAskAgain), kept.has_value());
}

// An animated page is compact unless asked otherwise: "animate" checks "compact" (where it is not
// checked already), and takes it back when it is cleared, unless the user has set it since.
void SettingsWindow::showAnimatedForm() {
    const bool compact = IsDlgButtonChecked(hwnd(), chkCompact) == BST_CHECKED;
    // CheckDlgButton sends no BN_CLICKED, so these changes do not reach the handler that clears
    // compactByAnimate_. With "compact" clear, checking "animate" checks both and clearing it
    // clears both; with "compact" already checked by the user, the flag stays false and "compact"
    // remains checked.
    if (animates() && !compact) {
        CheckDlgButton(hwnd(), chkCompact, BST_CHECKED);
        compactByAnimate_ = true;
    } else if (!animates() && compactByAnimate_) {
        CheckDlgButton(hwnd(), chkCompact, BST_UNCHECKED);
        compactByAnimate_ = false;
    }
}

// "bgcolor" reads as the page's background; the tip says what it colours instead.
void SettingsWindow::addBgcolorTip() {
    bgcolorTip_.reset(CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                      hwnd(), nullptr, GetModuleHandleW(nullptr), nullptr));
    // A tip that cannot be made does not make create fail.
    if (!bgcolorTip_) return;
    std::wstring text =  // the tooltip keeps a copy
        L"The colour of the characters where the picture is transparent. The page's own "
        L"background is set in the header, by its body element (<body bgcolor=\"#FFFFFF\"> for "
        L"a white page).";
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // uId is a window handle here, and the tooltip subclasses that box to see the mouse itself, so
    // no messages need relaying.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd();
    tool.uId = reinterpret_cast<UINT_PTR>(control(txtBgcolor));
    tool.lpszText = text.data();
    // A maximum width lets the text wrap; without one the tip would be a single long line.
    SendMessageW(bgcolorTip_.get(), TTM_SETMAXTIPWIDTH, 0, 300);
    SendMessageW(bgcolorTip_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

bool SettingsWindow::showModal() {
    // Without a window there is nothing to wait for, and true lets the program go on.
    if (!hwnd()) return true;
    const HWND owner = GetWindow(hwnd(), GW_OWNER);
    // Still true from the last closing; left so, the loop below would end at once.
    closing_ = false;
    const ModalScope shown(
        owner, [this] { ShowWindow(hwnd(), SW_SHOW); },
        [this] {
            if (hwnd()) ShowWindow(hwnd(), SW_HIDE);
        });
    showKeptAnswer();
    if (!shownBefore_) {
        shownBefore_ = true;
        SetFocus(control(txtHeader));
    }
    // The visibility test also ends the loop when the window is hidden or destroyed without
    // closing_ being set.
    return runMessagesUntil([this] { return closing_ || !isVisible(); });
}

ConversionSettings SettingsWindow::settings() const {
    ConversionSettings settings{toUtf8(windowText(control(txtHeader))),
                                toUtf8(windowText(control(txtFooter))),
                                toUtf8(windowText(control(txtBgcolor)))};
    settings.fill = IsDlgButtonChecked(hwnd(), chkFill) == BST_CHECKED;
    settings.bold = IsDlgButtonChecked(hwnd(), chkBold) == BST_CHECKED;
    settings.animate = animates();
    const bool compact = IsDlgButtonChecked(hwnd(), chkCompact) == BST_CHECKED;
    // Only a check made by the user counts as a request for compact. With "animate" on, a box
    // checked by "animate" gives compact and elements both false, one checked by the user gives
    // compact true, and a cleared one gives elements true.
    settings.compact = compact && !compactByAnimate_;
    settings.elements = settings.animate && !compact;
    settings.mail = IsDlgButtonChecked(hwnd(), chkMail) == BST_CHECKED;
    return settings;
}

bool SettingsWindow::animates() const {
    return IsDlgButtonChecked(hwnd(), chkAnimate) == BST_CHECKED;
}

int SettingsWindow::pageWidth() const {
    // Digits only are typed; a pasted text counts by its leading number.
    const std::uint64_t width = readLeadingNumber(toUtf8(windowText(control(txtWidth))));
    // Capped before the narrowing: 3000000000 becomes 2147483647 and not a negative int.
    return static_cast<int>(std::min<std::uint64_t>(width, INT_MAX));
}

int SettingsWindow::pageHeight() const {
    const std::uint64_t height = readLeadingNumber(toUtf8(windowText(control(txtHeight))));
    return static_cast<int>(std::min<std::uint64_t>(height, INT_MAX));
}

LRESULT SettingsWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == cmdOk && HIWORD(wParam) == BN_CLICKED) closing_ = true;
            // A click on "compact" makes its state the user's own, so clearing "animate" later
            // leaves it alone.
            if (LOWORD(wParam) == chkCompact && HIWORD(wParam) == BN_CLICKED)
                compactByAnimate_ = false;
            if (LOWORD(wParam) == chkAnimate && HIWORD(wParam) == BN_CLICKED) showAnimatedForm();
            if (LOWORD(wParam) == cmdAskAgain && HIWORD(wParam) == BN_CLICKED) {
                forgetLargePageAnswer();
                showKeptAnswer();
                SetFocus(control(cmdOk));  // the button it was on is disabled now
            }
            return 0;   // neither Enter nor Esc closes the window
        case WM_CLOSE:  // Alt+F4: hidden like "Ok", so that nothing typed is lost
            closing_ = true;
            return 0;
        // Names no default button, so Enter from a single-line box arrives as IDOK, an id that
        // none of the tests above match.
        case DM_GETDEFID:
            return 0;
        default:
            return Window::onMessage(message, wParam, lParam);
    }
}

}  // namespace kromatex::ui
