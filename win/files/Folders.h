#pragma once

#include <string>

namespace kromatex::win {

// The path of this process's program file.
std::wstring programFile();

// The folder that holds the program file, without a final separator.
std::wstring programFolder();

// The user's local application data folder (where a program keeps what it makes for the user
// when its own folder cannot be written), or empty when the system names none.
std::wstring localAppDataFolder();

// The user's Pictures folder, or empty when the system names none.
std::wstring picturesFolder();

}  // namespace kromatex::win
