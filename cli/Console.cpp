/*
 * Writes messages to standard error, as UTF-16 to a console and as UTF-8 bytes to a file or pipe.
 */
#include "Console.h"

#include "SystemText.h"

namespace kromatex::cli {

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    // The call fails for a handle that is a file or a pipe, so success marks a console.
    return GetConsoleMode(handle, &mode) != 0;
}

void sayOnError(const std::wstring& text) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (isConsole(error)) {
        WriteConsoleW(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string bytes = win::toUtf8(text);
    WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void sayLine(const std::wstring& line) {
    sayOnError(L"kromatex-cli: " + line + L"\n");
}

}  // namespace kromatex::cli
