#include "DecoderProcess.h"
#include "DecoderService.h"
#include "Handles.h"
#include "MainWindow.h"
#include "MessagePump.h"

#include <windows.h>

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
    if (kromatex::win::isDecoderProcess()) return kromatex::win::serveDecoding();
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
    return kromatex::ui::runMessageLoop();
}
