/*
 * Runs the system's own file dialog through showFileDialog and checks which dialog appears and
 * what text comes back. Each test first hands whenDialogShows an action with the same title that
 * it then passes to showFileDialog, because that call does not return until the dialog is closed.
 * The action reads the dialog's controls or answers it, and what it captured is checked after the
 * call.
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

// The sv suffix keeps the null characters that separate label from pattern; a view made from a
// bare pointer would end after "img file".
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
        // Searches for the word instead of comparing the whole caption, which may hold an
        // accelerator mark, as in "&Open".
        EXPECT_NE(okText.find(c.opens ? L"Open" : L"Save"), std::wstring::npos)
            << c.kind << ": " << ::testing::PrintToString(okText);
        EXPECT_EQ(filterText, L"img file") << "the only filter pair is selected";
    }
}

TEST(FileDialog, ReturnsTheChosenPathOfAnyLengthTheSystemAllows) {
    ScratchFolder folder;
    const std::wstring name = (folder.path() / L"chosen.bmp").wstring();
    folder.write(L"chosen.bmp", bitmapFile(quarters(2, 2)));
    whenDialogShows(L"choose", [&](HWND dialog) { chooseFile(dialog, name); });
    const std::wstring chosen =
        showFileDialog(nullptr, 1, L"choose", kFilter, folder.path().wstring(), 0x00081804, L"");
    // Windows file names ignore case, so the comparison does too.
    EXPECT_EQ(_wcsicmp(chosen.c_str(), name.c_str()), 0) << ::testing::PrintToString(chosen);

    // A path of 259 characters, the longest the system's paths hold, and far beyond the 254 of
    // a small buffer.
    const std::wstring prefix = folder.path().wstring() + L"\\";
    // The 5 is the length of ".html": with a prefix of 60 characters, 194 x's are added and 60 +
    // 194 + 5 = 259.
    const std::wstring longName = prefix + std::wstring(259 - prefix.size() - 5, L'x') + L".html";
    whenDialogShows(L"long", [&](HWND dialog) { chooseFile(dialog, longName); });
    const std::wstring chosenLong = showFileDialog(nullptr, 0, L"long", L"html file\0*.html\0"sv,
                                                   folder.path().wstring(), 0x00081806, L"html");
    EXPECT_EQ(_wcsicmp(chosenLong.c_str(), longName.c_str()), 0)
        << ::testing::PrintToString(chosenLong);
}

}  // namespace
}  // namespace kromatex::testing
