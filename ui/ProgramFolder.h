#pragma once

#include <string>

namespace kromatex::ui {

// The folder that holds the program file, without a final separator.
std::wstring programFolder();

}  // namespace kromatex::ui
