/*
 * Asks which page to make when the full one would be large, and keeps the answer in the user's
 * registry. askAboutLargePage() only shows the dialog and reports the reply; it neither reads nor
 * writes the kept answer, so its caller looks at keptLargePageAnswer() first and passes a reply to
 * be kept to keepLargePageAnswer(). Both of those go through kStored, which has no entry for
 * Cancel, so a cancelled question is never remembered.
 */
#include "LargePageQuestion.h"

#include "PageJob.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace kromatex::ui {

namespace {

constexpr wchar_t kKey[] = L"Software\\kromatex";
constexpr wchar_t kValue[] = L"LargePageAnswer";

// As the registry keeps the answers: words, so that a value another version wrote is read as none.
constexpr std::pair<LargePageAnswer, const wchar_t*> kStored[] = {
    {LargePageAnswer::Narrower, L"narrower"},
    {LargePageAnswer::Compact, L"compact"},
    {LargePageAnswer::Full, L"full"}};

// Once the dialog is made: wholly within the work area of its owner's monitor, where centring it
// on a small owner near an edge would put part of it, its title among it, off the screen.
HRESULT CALLBACK keptOnTheMonitor(HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR) {
    // S_OK for the other notifications lets the dialog carry on as usual, closing at a button
    // click included.
    if (notification != TDN_CREATED) return S_OK;
    RECT shown{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    const HWND owner = GetWindow(dialog, GW_OWNER);
    if (!GetWindowRect(dialog, &shown) ||
        !GetMonitorInfoW(MonitorFromWindow(owner ? owner : dialog, MONITOR_DEFAULTTONEAREST),
                         &monitor))
        return S_OK;
    const RECT& work = monitor.rcWork;
    const LONG width = shown.right - shown.left, height = shown.bottom - shown.top;
    // In a work area from 0 to 1920, a dialog 600 wide at 1500 moves to 1320, and one at -50 moves
    // to 0. The max is applied last, so a dialog wider than the work area starts at its left edge
    // and runs over on the right.
    const LONG left = std::max(work.left, std::min(shown.left, work.right - width));
    const LONG top = std::max(work.top, std::min(shown.top, work.bottom - height));
    if (left != shown.left || top != shown.top)
        SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return S_OK;
}

}  // namespace

LargePageReply askAboutLargePage(HWND owner, const LargePageChoice& choice) {
    const PageEstimate& page = choice.full;
    // The config and the buttons hold bare pointers into these strings, so each is a named local
    // that lives until TaskDialogIndirect returns.
    const std::wstring instruction = L"The page will be about " + win::inMegabytes(page.bytes);
    const std::wstring rows = choice.columns > 0
                                  ? std::to_wstring(choice.columns) + L" characters a row"
                                  : std::wstring(L"one character a pixel");
    const std::wstring content = std::to_wstring(choice.pixelsWide) + L" x " +
                                 std::to_wstring(choice.pixelsHigh) + L" pixels at " + rows +
                                 L" make a page of " + std::to_wstring(page.characters) +
                                 L" characters. Browsers take long to show a page of more than " +
                                 win::inMegabytes(win::kLargePageBytes) + L", and may show none.";
    // On a command link the text before the line break is the caption, and the rest is the smaller
    // note under it.
    const std::wstring narrower = L"A page " + std::to_wstring(kNarrowerColumns) +
                                  L" characters wide\nThe whole picture, as browsers show it well";
    const std::wstring compact =
        choice.compact ? L"The whole picture, compact\nOne character a pixel as a compact page, "
                         L"about " +
                             win::inMegabytes(choice.compact->bytes) + L": it opens in seconds"
                       : std::wstring();
    // With 120 columns the note begins "120 characters a row"; with 0 it begins with a capital,
    // which `rows` lacks.
    const std::wstring full =
        L"The full page\n" + (choice.columns > 0 ? rows : std::wstring(L"One character a pixel")) +
        L", about " + win::inMegabytes(page.bytes) + L": browsers may not show it";
    std::vector<TASKDIALOG_BUTTON> buttons = {{kNarrowerButton, narrower.c_str()}};
    // Without a compact estimate the button is left out, and kCompactButton cannot be the answer.
    if (choice.compact) buttons.push_back({kCompactButton, compact.c_str()});
    buttons.push_back({kFullButton, full.c_str()});
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.hInstance = GetModuleHandleW(nullptr);
    config.dwFlags =
        TDF_USE_COMMAND_LINKS | TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
    config.pszWindowTitle = kLargePageCaption;
    config.pszMainIcon = TD_INFORMATION_ICON;
    config.pszMainInstruction = instruction.c_str();
    config.pszContent = content.c_str();
    config.cButtons = static_cast<UINT>(buttons.size());
    // Taken after the last push_back, which may move the elements.
    config.pButtons = buttons.data();
    // Enter alone chooses the narrower page.
    config.nDefaultButton = kNarrowerButton;
    config.pszVerificationText = L"Do not ask again";
    config.pfCallback = keptOnTheMonitor;
    int chosen = IDCANCEL;
    BOOL keep = FALSE;
    // A dialog that cannot be shown counts as cancelled, so no large page is made unasked.
    if (FAILED(TaskDialogIndirect(&config, &chosen, nullptr, &keep)))
        return {LargePageAnswer::Cancel, false};
    // Esc and the close box give IDCANCEL, which falls to the last case. The tick is reported even
    // then, so the caller must check for Cancel before keeping the answer.
    return {chosen == kNarrowerButton  ? LargePageAnswer::Narrower
            : chosen == kCompactButton ? LargePageAnswer::Compact
            : chosen == kFullButton    ? LargePageAnswer::Full
                                       : LargePageAnswer::Cancel,
            keep != FALSE};
}

std::optional<LargePageAnswer> keptLargePageAnswer() {
    // The size is in bytes, 32 here; the longest stored word, "narrower", needs 18 with its
    // terminator. A longer value, or one that is not a string, makes the read fail and counts as
    // no answer.
    wchar_t stored[16] = L"";
    DWORD size = sizeof stored;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_SZ, nullptr, stored, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    for (const auto& [answer, words] : kStored)
        if (std::wcscmp(stored, words) == 0) return answer;
    return std::nullopt;
}

// Cancel matches no entry, so nothing is written and an earlier answer stays. The size includes
// the terminator: "full" is stored as 10 bytes. A failed write goes unreported, and the question
// is then simply asked again.
void keepLargePageAnswer(LargePageAnswer answer) {
    for (const auto& [kept, words] : kStored)
        if (kept == answer)
            RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_SZ, words,
                            static_cast<DWORD>((std::wcslen(words) + 1) * sizeof(wchar_t)));
}

// Deletes the value and leaves the key; where no answer is kept the call fails, and that is
// ignored.
void forgetLargePageAnswer() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
}

std::wstring shortWordsFor(LargePageAnswer answer) {
    switch (answer) {
        case LargePageAnswer::Narrower:
            return std::to_wstring(kNarrowerColumns) + L" wide";
        case LargePageAnswer::Compact:
            return L"compact";
        case LargePageAnswer::Full:
            return L"full";
        // Leaves the switch for the "none" below.
        case LargePageAnswer::Cancel:
            break;
    }
    return L"none";
}

}  // namespace kromatex::ui
