#pragma once

#include <windows.h>

#include <string>

namespace kromatex::win {

// Asks the shell to open a page with the program associated with it; the system's reason when it
// cannot, empty when it did.
std::wstring openWithShell(HWND owner, const std::wstring& page);

}  // namespace kromatex::win
