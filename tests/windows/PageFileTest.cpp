/*
 * Checks how the lines of a page reach the disk: PageFile collects them in a temporary file beside
 * the target, and commit puts that file in the target's place. The tests work in real scratch
 * folders and judge by the bytes and the files found there. The calls go open, writeLine, commit;
 * a page dropped before its commit leaves the target as it was, and a committed page refuses
 * further lines. makePage is tested on top of this, with a list of places to try in order.
 */
#include "PageFile.h"

#include "DecoderProcess.h"
#include "Fixtures.h"
#include "GridSurface.h"
#include "PageJob.h"
#include "Handles.h"
#include "SystemText.h"
#include "WindowText.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kromatex::testing {
namespace {

using win::PageFile;

// Unwraps the variant that PageFile::open gives. A reason turns into a test failure with its text
// and a null pointer, so callers assert the pointer before they use it.
std::unique_ptr<PageFile> open(const std::filesystem::path& target) {
    auto opened = PageFile::open(target.wstring());
    if (auto* reason = std::get_if<std::wstring>(&opened)) ADD_FAILURE() << win::toUtf8(*reason);
    return std::get_if<std::unique_ptr<PageFile>>(&opened)
               ? std::move(std::get<std::unique_ptr<PageFile>>(opened))
               : nullptr;
}

TEST(PageFile, EncodesInTheAnsiCodePageWithReferencesForTheRest) {
    ASSERT_EQ(GetACP(), 1252u) << "the test prefix uses the Western code page";
    ScratchFolder folder;
    const auto target = folder.path() / L"page.html";
    auto page = open(target);
    ASSERT_TRUE(page);
    EXPECT_TRUE(
        page->writeLine("<title>caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD</title>"));  // café € 中
    EXPECT_TRUE(page->writeLine(""));
    // A line break within the text passes through unchanged; writeLine adds one CR LF at the end,
    // and for an empty text nothing else.
    EXPECT_TRUE(page->writeLine("a\r\nb"));
    ASSERT_TRUE(page->commit());
    // In code page 1252 the accented e is E9 and the euro sign 80. The third character, U+4E2D,
    // has no byte there and is written as a reference with its decimal number, 20013.
    EXPECT_EQ(contentOf(target), "<title>caf\xE9 \x80 &#20013;</title>\r\n\r\na\r\nb\r\n");
    EXPECT_EQ(filesIn(folder.path()), 1u) << "no temporary file is left";
}

std::size_t temporaryPagesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().filename().wstring().starts_with(L"krx");
    return count;
}

// A name relative to a drive's current folder means a page there, and its temporary file is
// made beside it, not in the drive's root.
TEST(PageFile, ADriveRelativeNameIsWrittenWhereItPoints) {
    ScratchFolder folder;
    // The test needs a folder on a drive letter, since a network path has no drive whose current
    // folder could be used.
    ASSERT_EQ(folder.path().wstring().substr(1, 2), L":\\");
    wchar_t before[MAX_PATH]{};
    GetCurrentDirectoryW(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));
    const std::wstring drive = folder.path().wstring().substr(0, 2);
    auto page = open(drive + L"page.html");
    // Restored before the next assertion can end the test, because the current directory belongs
    // to the whole process. The commit comes later, so the target must have been settled when the
    // page was opened.
    SetCurrentDirectoryW(before);
    ASSERT_TRUE(page);
    EXPECT_EQ(temporaryPagesIn(folder.path()), 1u) << "the temporary page is beside the page";
    EXPECT_TRUE(page->writeLine("new"));
    ASSERT_TRUE(page->commit());
    EXPECT_EQ(contentOf(folder.path() / L"page.html"), "new\r\n");
}

// Temporary pages of programs that are gone are removed before pages are written beside them;
// those of running programs, and files of other names, stay.
TEST(PageFile, LeftoversOfProgramsThatAreGoneAreRemoved) {
    ScratchFolder folder;
    win::DecoderProcess running;  // a process that started before the files were made
    ASSERT_EQ(running.start(), std::nullopt);
    wchar_t ownName[32], runningName[32];
    // The hexadecimal number after the prefix is a process id. This one and the next belong to
    // live processes, so both files must stay.
    swprintf(ownName, 32, L"krx%lx-1.tmp", static_cast<unsigned long>(GetCurrentProcessId()));
    swprintf(runningName, 32, L"krx%lx-1.tmp", static_cast<unsigned long>(running.processId()));
    const std::wstring gone = L"krxfffffff0-2a.tmp", other = L"krxnotours.tmp";
    for (const std::wstring& name : {std::wstring(ownName), std::wstring(runningName), gone, other})
        folder.write(name, {'x'});
    win::removeLeftoverPagesBeside((folder.path() / L"page.html").wstring());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / gone));
    for (const std::wstring& kept : {std::wstring(ownName), std::wstring(runningName), other})
        EXPECT_TRUE(std::filesystem::exists(folder.path() / kept)) << win::toUtf8(kept);
}

TEST(PageFile, NothingReachesTheTargetUntilTheCommit) {
    ScratchFolder folder;
    const auto target = folder.write(L"page.html", {'o', 'l', 'd'});
    {
        auto page = open(target);
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->writeLine("new"));
        EXPECT_EQ(contentOf(target), "old");
        // The untouched target and the temporary page.
        EXPECT_EQ(filesIn(folder.path()), 2u);
    }
    EXPECT_EQ(contentOf(target), "old") << "a dropped page leaves the earlier file";
    EXPECT_EQ(filesIn(folder.path()), 1u) << "and removes its temporary file";
    auto page = open(target);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->writeLine("new"));
    ASSERT_TRUE(page->commit());
    EXPECT_EQ(contentOf(target), "new\r\n");
    EXPECT_FALSE(page->writeLine("late")) << "the page is closed once it is in place";
    EXPECT_EQ(page->failure(), "the page is already closed");
    EXPECT_EQ(contentOf(target), "new\r\n");
}

// The preview's places: the first that can be opened takes the page, a missing folder made
// where the place asks for it.
TEST(PageJob, ThePageGoesToTheFirstPlaceThatCanBeOpened) {
    ScratchFolder folder;
    const GridSurface picture(2, 1, {0x0000FF, kTransparent});
    const win::PageJob job{picture, ConversionSettings::defaults(), U"ab", 0, {}};
    const std::wstring unwritable = (folder.path() / L"no such folder" / L"preview.html").wstring();
    const std::wstring fallback =
        (folder.path() / L"local" / L"kromatex" / L"preview.html").wstring();
    // Only the second place asks for its folders to be made, so the first fails on its missing
    // folder and the page moves on.
    const win::PagePlace places[] = {{unwritable}, {fallback, true}};
    const win::PageResult result = win::makePage(job, places);
    EXPECT_EQ(result.end, RunEnd::Completed);
    EXPECT_EQ(result.path, fallback);
    EXPECT_EQ(result.messagePosition, 2u);
    EXPECT_FALSE(std::filesystem::exists(unwritable));
    // Six header lines come before the first row. The colour 0x0000FF has red in its low byte and
    // is written as FF0000; the transparent cell still takes a character, in black, which is why
    // the message position above is 2.
    EXPECT_EQ(linesOf(contentOf(fallback))[6],
              "<font color=\"#FF0000\">a</font><font color=\"#000000\">b<br>");

    const win::PagePlace nowhere[] = {{unwritable}};
    const win::PageResult failed = win::makePage(job, nowhere);
    EXPECT_EQ(failed.end, RunEnd::WriteFailed);
    EXPECT_EQ(failed.path, unwritable) << "the place that was tried";
    EXPECT_FALSE(failed.failure.empty());
    EXPECT_EQ(failed.messagePosition, 0u) << "no character was handed out";
}

TEST(PageFile, FailuresNameTheirReasonAndLeaveTheEarlierFile) {
    ScratchFolder folder;
    auto missing = PageFile::open((folder.path() / L"no such folder" / L"page.html").wstring());
    ASSERT_TRUE(std::holds_alternative<std::wstring>(missing));
    EXPECT_FALSE(std::get<std::wstring>(missing).empty());

    // A target that another program holds open without sharing cannot be replaced.
    const auto target = folder.write(L"locked.html", {'o', 'l', 'd'});
    win::UniqueFile lock(
        CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    {
        auto page = open(target);
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->writeLine("new"));
        // Writing a line touches only the temporary file, so the lock is not felt before the
        // commit.
        EXPECT_FALSE(page->commit());
        EXPECT_FALSE(page->failure().empty());
    }
    EXPECT_EQ(filesIn(folder.path()), 1u);
    // Released before the file is read, since a share mode of 0 would keep this test out too.
    lock.reset();
    EXPECT_EQ(contentOf(target), "old");
}

}  // namespace
}  // namespace kromatex::testing
