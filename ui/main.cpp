/*
 * Runs the process in one of two roles: a decoder process serves decoding and exits with its
 * result, while any other creates the window, opens the command line's pictures and pumps messages
 * until the loop ends.
 */
#include "DecoderProcess.h"
#include "DecoderService.h"
#include "Handles.h"
#include "MainWindow.h"
#include "MessagePump.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    if (kromatex::win::isDecoderProcess()) return kromatex::win::serveDecoding();
    // Declared before the window, so COM outlives it on every return.
    const kromatex::win::ComApartment com;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    kromatex::ui::MainWindow frmKROMATEX;
    if (!frmKROMATEX.create()) {
        MessageBoxW(nullptr, L"The main window cannot be created.", L"kromatex",
                    MB_OK | MB_ICONERROR);
        return 1;
    }
    ShowWindow(frmKROMATEX.hwnd(), show);
    // A picture named on the command line (Open with, Send to, a drop on the program's icon).
    int count = 0;
    std::vector<std::wstring> pictures;
    if (wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
        // Skips the program's own name; with a count of 0 the range is empty.
        pictures.assign(arguments + std::min(count, 1), arguments + count);
        LocalFree(arguments);
    }
    frmKROMATEX.openPictures(pictures);
    return kromatex::ui::runMessageLoop();
}
