#include "LargePageQuestion.h"

#include "PageJob.h"

#include <commctrl.h>

#include <string>
#include <vector>

namespace kromatex::ui {

LargePageAnswer askAboutLargePage(HWND owner, const LargePageChoice& choice) {
    const PageEstimate& page = choice.full;
    const std::wstring instruction = L"The page will be about " + win::inMegabytes(page.bytes);
    const std::wstring rows = choice.columns > 0
                                  ? std::to_wstring(choice.columns) + L" characters a row"
                                  : std::wstring(L"one character a pixel");
    const std::wstring content = std::to_wstring(choice.pixelsWide) + L" x " +
                                 std::to_wstring(choice.pixelsHigh) + L" pixels at " + rows +
                                 L" make a page of " + std::to_wstring(page.characters) +
                                 L" characters. Browsers take long to show a page of more than " +
                                 win::inMegabytes(win::kLargePageBytes) + L", and may show none.";
    const std::wstring narrower = L"A page " + std::to_wstring(kNarrowerColumns) +
                                  L" characters wide\nThe whole picture, as browsers show it well";
    const std::wstring compact =
        choice.compact ? L"The whole picture, compact\nOne character a pixel as a compact page, "
                         L"about " +
                             win::inMegabytes(choice.compact->bytes) + L": it opens in seconds"
                       : std::wstring();
    const std::wstring full =
        L"The full page\n" + (choice.columns > 0 ? rows : std::wstring(L"One character a pixel")) +
        L", about " + win::inMegabytes(page.bytes) + L": browsers may not show it";
    std::vector<TASKDIALOG_BUTTON> buttons = {{kNarrowerButton, narrower.c_str()}};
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
    config.pButtons = buttons.data();
    config.nDefaultButton = kNarrowerButton;
    int chosen = IDCANCEL;
    if (FAILED(TaskDialogIndirect(&config, &chosen, nullptr, nullptr)))
        return LargePageAnswer::Cancel;
    return chosen == kNarrowerButton  ? LargePageAnswer::Narrower
           : chosen == kCompactButton ? LargePageAnswer::Compact
           : chosen == kFullButton    ? LargePageAnswer::Full
                                      : LargePageAnswer::Cancel;
}

}  // namespace kromatex::ui
