/*
 * Checks showFileDialog through the dialog it shows. The call does not return while its dialog is
 * open, so each test first registers an action with whenDialogShows under the title it will pass,
 * and only then makes the call. The action reads the controls, then cancels or chooses a file, and
 * the test compares the returned text: a path, or empty when nothing was accepted.
 */
#include "mdlCommDlgs.h"

#include "Dialogs.h"
#include "Fixtures.h"
#include "SystemText.h"
#include "WindowText.h"

#include <gtest/gtest.h>

#include <commdlg.h>
#include <dlgs.h>

#include <string_view>

namespace kromatex::testing {
namespace {

using namespace std::string_view_literals;
using ui::mdlCommDlgs::showFileDialog;

// The sv suffix counts the characters past the embedded nulls; a view made from the plain pointer
// would end after "img file" and lose the pattern.
constexpr std::wstring_view kFilter = L"img file\0*.bmp\0"sv;

TEST(FileDialog, OnlyKindOneOpensTheOpenDialog) {
    ScratchFolder folder;
    const struct {
        short kind;
        bool opens;
    } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (const auto& c : cases) {
        std::wstring okText, filterText;
        whenDialogShows(L"which kind", [&](HWND dialog) {
            okText = ui::windowText(GetDlgItem(dialog, IDOK));
            filterText = ui::windowText(GetDlgItem(dialog, cmb1));
            cancel(dialog);
        });
        EXPECT_EQ(showFileDialog(nullptr, c.kind, L"which kind", kFilter, folder.path().wstring(),
                                 0x00081804, L""),
                  L"")
            << "cancel gives the empty text";
        dropTimerActions();
        EXPECT_NE(okText.find(c.opens ? L"Open" : L"Save"), std::wstring::npos)
            << c.kind << ": " << ::testing::PrintToString(okText);
        EXPECT_EQ(filterText, L"img file") << "the only filter pair is selected";
    }
}

TEST(FileDialog, ReturnsTheChosenPathAndRefusesOnesTooLongForItsBuffer) {
    ScratchFolder folder;
    const std::wstring name = (folder.path() / L"chosen.bmp").wstring();
    folder.write(L"chosen.bmp", bitmapFile(quarters(2, 2)));
    whenDialogShows(L"choose", [&](HWND dialog) { chooseFile(dialog, name); });
    const std::wstring chosen =
        showFileDialog(nullptr, 1, L"choose", kFilter, folder.path().wstring(), 0x00081804, L"");
    EXPECT_EQ(_wcsicmp(chosen.c_str(), name.c_str()), 0) << ::testing::PrintToString(chosen);

    // 254 characters fit the buffer with its terminator; a longer path does not.
    const std::wstring prefix = folder.path().wstring() + L"\\";
    // Brings the whole path to 260 characters: a prefix of 60 gets 195 times x, and .html adds the
    // last 5.
    const std::wstring longName = prefix + std::wstring(260 - prefix.size() - 5, L'x') + L".html";
    whenDialogShows(L"too long", [&](HWND dialog) {
        chooseFile(dialog, longName);
        // Registered only after the long name is entered, so that it meets the dialog still open
        // after the refusal; without this cancel the call below would keep waiting.
        whenDialogShows(L"too long", [](HWND stillOpen) { cancel(stillOpen); });
    });
    EXPECT_EQ(showFileDialog(nullptr, 0, L"too long", L"html file\0*.html\0"sv,
                             folder.path().wstring(), 0x00081806, L"html"),
              L"");
}

}  // namespace
}  // namespace kromatex::testing
