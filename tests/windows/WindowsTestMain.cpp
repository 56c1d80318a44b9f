#include "Decoding.h"
#include "Handles.h"

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The tests' decoder processes are this program, started again.
    if (kromatex::win::isDecoderProcess())
        return kromatex::win::serveDecoding(kromatex::testing::injectDecoderFaults);
    ::testing::InitGoogleTest(&argc, argv);
    const kromatex::win::ComApartment com;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    return RUN_ALL_TESTS();
}
