#include "LargePageQuestion.h"

#include "PageJob.h"

#include <commctrl.h>

#include <string>

namespace kromatex::ui {

LargePageAnswer askAboutLargePage(HWND owner, const PageEstimate& page, int pixelsWide,
                                  int pixelsHigh) {
    const std::wstring instruction = L"The page will be about " + win::inMegabytes(page.bytes);
    const std::wstring content =
        std::to_wstring(pixelsWide) + L" x " + std::to_wstring(pixelsHigh) +
        L" pixels at one character a pixel make a page of " + std::to_wstring(page.characters) +
        L" characters. Browsers take long to show a page of more than " +
        win::inMegabytes(win::kLargePageBytes) + L", and may show none.";
    const std::wstring narrower = L"A page " + std::to_wstring(kNarrowerColumns) +
                                  L" characters wide\nThe whole picture, as browsers show it well";
    const std::wstring full =
        L"The full page\nOne character a pixel, about " + win::inMegabytes(page.bytes);
    const TASKDIALOG_BUTTON buttons[] = {{kNarrowerButton, narrower.c_str()},
                                         {kFullButton, full.c_str()}};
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
    config.cButtons = static_cast<UINT>(std::size(buttons));
    config.pButtons = buttons;
    config.nDefaultButton = kNarrowerButton;
    int chosen = IDCANCEL;
    if (FAILED(TaskDialogIndirect(&config, &chosen, nullptr, nullptr)))
        return LargePageAnswer::Cancel;
    return chosen == kNarrowerButton ? LargePageAnswer::Narrower
           : chosen == kFullButton   ? LargePageAnswer::Full
                                     : LargePageAnswer::Cancel;
}

}  // namespace kromatex::ui
