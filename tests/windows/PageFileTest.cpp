#include "PageFile.h"

#include "Fixtures.h"
#include "Handles.h"
#include "SystemText.h"
#include "WindowText.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kromatex::testing {
namespace {

using win::PageFile;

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
    EXPECT_TRUE(page->writeLine("a\r\nb"));
    ASSERT_TRUE(page->commit());
    EXPECT_EQ(contentOf(target), "<title>caf\xE9 \x80 &#20013;</title>\r\n\r\na\r\nb\r\n");
    EXPECT_EQ(filesIn(folder.path()), 1u) << "no temporary file is left";
}

TEST(PageFile, NothingReachesTheTargetUntilTheCommit) {
    ScratchFolder folder;
    const auto target = folder.write(L"page.html", {'o', 'l', 'd'});
    {
        auto page = open(target);
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->writeLine("new"));
        EXPECT_EQ(contentOf(target), "old");
        EXPECT_EQ(filesIn(folder.path()), 2u);
    }
    EXPECT_EQ(contentOf(target), "old") << "a dropped page leaves the earlier file";
    EXPECT_EQ(filesIn(folder.path()), 1u) << "and removes its temporary file";
    auto page = open(target);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->writeLine("new"));
    ASSERT_TRUE(page->commit());
    EXPECT_EQ(contentOf(target), "new\r\n");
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
        EXPECT_FALSE(page->commit());
        EXPECT_FALSE(page->failure().empty());
    }
    EXPECT_EQ(filesIn(folder.path()), 1u);
    lock.reset();
    EXPECT_EQ(contentOf(target), "old");
}

}  // namespace
}  // namespace kromatex::testing
