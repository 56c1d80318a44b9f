#pragma once

#include "MainWindow.h"

#include <string>
#include <vector>

namespace kromatex::testing {

// A stand-in for the shell's hand-over that keeps the pages it is given and opens none.
inline ui::MainWindow::HandOver recordingInto(std::vector<std::wstring>& pages) {
    return [&pages](HWND, const std::wstring& page) {
        pages.push_back(page);
        return std::wstring();
    };
}

}  // namespace kromatex::testing
