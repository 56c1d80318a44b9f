#pragma once

#include <windows.h>

#include <string>

namespace kromatex::cli {

bool isConsole(HANDLE handle);

// Writes to standard error: wide text to a console, UTF-8 elsewhere.
void sayOnError(const std::wstring& text);

// Says one line of the program's own on standard error: "kromatex-cli: `line`".
void sayLine(const std::wstring& line);

}  // namespace kromatex::cli
