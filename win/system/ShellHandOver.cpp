#include "ShellHandOver.h"

#include "PageJob.h"

#include "Folders.h"
#include "Handles.h"
#include "SystemText.h"

#include <shellapi.h>

namespace kromatex::win {

namespace {

// ShellExecuteW answers 32 or less on failure, with codes of its own beside the system's.
DWORD systemErrorOf(INT_PTR result) {
    switch (result) {
        case 0:
        case SE_ERR_OOM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SE_ERR_ACCESSDENIED:
            return ERROR_ACCESS_DENIED;
        case SE_ERR_SHARE:
            return ERROR_SHARING_VIOLATION;
        case SE_ERR_NOASSOC:
        case SE_ERR_ASSOCINCOMPLETE:
            return ERROR_NO_ASSOCIATION;
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY:
            return ERROR_DDE_FAIL;
        case SE_ERR_DLLNOTFOUND:
            return ERROR_MOD_NOT_FOUND;
        default:  // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_BAD_FORMAT
            return static_cast<DWORD>(result);
    }
}

}  // namespace

std::wstring openWithShell(HWND owner, const std::wstring& page) {
    const ComApartment com;  // the shell may hand the page to an extension of its own
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(owner, L"Open", page.c_str(), L"", programFolder().c_str(), SW_SHOWNORMAL));
    if (result > 32) return {};
    const DWORD error = systemErrorOf(result);
    if (error == ERROR_NO_ASSOCIATION) {  // say what to do, for the kind of file it is
        const PageFormat format = pageFormatOf(page);
        if (isPicture(format))
            return L"No program is set to open " +
                   std::wstring(format == PageFormat::Png ? L".png" : L".webp") +
                   L" pictures: choose a viewer for them in Windows' settings (Default apps), or "
                   L"open the picture from one.";
        return L"No program is set to open .html pages: choose a browser for them in Windows' "
               L"settings (Default apps), or open the page from a browser.";
    }
    return systemMessage(error);
}

}  // namespace kromatex::win
