#include "PageFile.h"

#include "DecoderProcess.h"
#include "Fixtures.h"
#include "GridSurface.h"
#include "PageJob.h"
#include "ByteReading.h"
#include "PageMark.h"
#include "ReferencePicture.h"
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

// Temporary pages of programs that are gone (of a temporary page's name, hidden as a page is
// while it is written, or empty) are removed before pages are written beside them; those of
// running programs, a file of such a name that holds something and is not hidden, and files of
// other names stay.
TEST(PageFile, LeftoversOfProgramsThatAreGoneAreRemoved) {
    ScratchFolder folder;
    win::DecoderProcess running;  // a process that started before the files were made
    ASSERT_EQ(running.start(), std::nullopt);
    wchar_t ownName[32], runningName[32];
    swprintf(ownName, 32, L"krx%lx-1.tmp", static_cast<unsigned long>(GetCurrentProcessId()));
    swprintf(runningName, 32, L"krx%lx-1.tmp", static_cast<unsigned long>(running.processId()));
    const std::wstring gone = L"krxfffffff0-2a.tmp", users = L"krxfffffff0-2b.tmp",
                       empty = L"krxfffffff0-2c.tmp", other = L"krxnotours.tmp";
    for (const std::wstring& name :
         {std::wstring(ownName), std::wstring(runningName), gone, users, other}) {
        const auto written = folder.write(name, {'x'});
        if (name != users) {
            ASSERT_TRUE(SetFileAttributesW(written.c_str(), FILE_ATTRIBUTE_HIDDEN));
        }
    }
    folder.write(empty, {});  // killed as it was made, before its attribute came
    win::removeLeftoverPagesBeside((folder.path() / L"page.html").wstring());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / gone));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / empty));
    for (const std::wstring& kept :
         {std::wstring(ownName), std::wstring(runningName), users, other})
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

// A picture page of ours, as makePage writes it.
std::vector<std::uint8_t> pageOfOurs(const std::filesystem::path& path) {
    const GridSurface picture(3, 2, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0, 0x808080});
    win::PageJob job{picture, ConversionSettings::defaults(), U"ab", 0, {}};
    job.format = win::pageFormatOf(path.wstring());
    const win::PagePlace place{path.wstring()};
    const win::PageResult made = win::makePage(job, {&place, 1});
    EXPECT_TRUE(made.written()) << win::toUtf8(made.failure);
    return fileBytes(path);
}

// A page of ours, unchanged since it was written, is replaced, and so is a page written before
// the mark held a digest (the plain mark on a picture of whole cells); a page whose pixels were
// edited with its mark carried over, and a photo given the plain mark, are the user's: kept.
TEST(PageFile, OnlyAPageOfOursUnchangedSinceItWasWrittenIsReplaced) {
    ScratchFolder folder;
    const std::vector<std::uint8_t> png = pageOfOurs(folder.path() / L"made.png");
    const std::vector<std::uint8_t> webp = pageOfOurs(folder.path() / L"made.webp");
    std::vector<std::uint8_t> editedWebp = webp;
    editedWebp[webp.size() / 3] ^= 0x10;  // in the frame
    // The mark of our page over the pixels of another picture: an editor that re-encodes a page
    // and keeps its text chunks makes just that.
    const auto markEnd =
        formats::kPngHeaderBytes + 12 + formats::be(png, formats::kPngHeaderBytes, 4);
    const std::vector<std::uint8_t> ourMark(png.begin() + formats::kPngHeaderBytes,
                                            png.begin() + static_cast<std::ptrdiff_t>(markEnd));
    const std::vector<std::uint8_t> plainMark =
        pngChunk(std::string_view("tEXtSoftware\0kromatex", 21));
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool replaced;
    } cases[] = {
        {"a PNG page of ours", png, true},
        {"a WebP page of ours", webp, true},
        {"a PNG page written before the digest",
         withChunkAfterHeader(pngFile(quarters(12, 22)), plainMark), true},
        {"a PNG page edited, its mark kept",
         withChunkAfterHeader(pngFile(quarters(18, 11)), ourMark), false},
        {"a WebP page edited, its mark kept", editedWebp, false},
        {"a photo given the plain mark", withChunkAfterHeader(pngFile(quarters(16, 9)), plainMark),
         false},
    };
    ASSERT_EQ(formats::readPngMark(
                  std::string_view(reinterpret_cast<const char*>(&ourMark[8]), ourMark.size() - 12))
                  .kind,
              formats::PageMarkRead::Kind::Digest);
    for (const auto& c : cases) {
        const auto target = folder.write(L"target.png", c.bytes);
        auto opened = PageFile::open(target.wstring());
        if (c.replaced) {
            ASSERT_TRUE(std::holds_alternative<std::unique_ptr<PageFile>>(opened)) << c.what;
            auto& page = *std::get<std::unique_ptr<PageFile>>(opened);
            EXPECT_TRUE(page.writeLine("new"));
            EXPECT_TRUE(page.commit()) << c.what << ": " << page.failure();
            EXPECT_EQ(contentOf(target), "new\r\n") << c.what;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::wstring>(opened)) << c.what;
            EXPECT_EQ(std::get<std::wstring>(opened), win::kKeptPicture) << c.what;
            EXPECT_EQ(fileBytes(target), c.bytes) << c.what;
        }
    }
}

// The name is checked again when the page is whole, just before it takes the name's place: a
// picture that appeared there meanwhile is kept, and the page is removed, in words; a page of
// ours, or any other file, that appeared is replaced as at the start.
TEST(PageFile, APictureThatAppearsWhileThePageIsWrittenIsKept) {
    ScratchFolder folder;
    const std::vector<std::uint8_t> photo = jpegFile(noise(16, 16));
    const struct {
        const char* what;
        std::vector<std::uint8_t> appears;
        bool replaced;
    } cases[] = {
        {"a photo", photo, false},
        {"a PNG picture", pngFile(quarters(4, 4)), false},
        {"a page of ours", pageOfOurs(folder.path() / L"ours.png"), true},
        {"a text", {'t', 'e', 'x', 't'}, true},
    };
    for (const auto& c : cases) {
        const auto target = folder.path() / L"page.html";
        std::filesystem::remove(target);
        auto page = open(target);
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->writeLine("new"));
        page->beforeReplace([&] { folder.write(L"page.html", c.appears); });
        EXPECT_EQ(page->commit(), c.replaced) << c.what;
        if (c.replaced) {
            EXPECT_EQ(contentOf(target), "new\r\n") << c.what;
        } else {
            EXPECT_EQ(fileBytes(target), c.appears) << c.what;
            EXPECT_EQ(page->failure(), win::toUtf8(win::kKeptPicture)) << c.what;
        }
        page.reset();
        EXPECT_EQ(temporaryPagesIn(folder.path()), 0u) << c.what << ": no page is left aside";
    }
}

// The width advised for a large page is one whose page is within the size browsers show well:
// 200 characters, or where the page is that narrow already (an animation's frames add up), a
// narrower one still.
TEST(PageJob, ALargePageIsAdvisedAWidthWhosePageFits) {
    std::vector<ColorValue> noise(200 * 200);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<ColorValue>((i * 2654435761u) & 0xFFFFFF);
    const GridSurface picture(200, 200, noise);
    ConversionSettings settings = ConversionSettings::defaults();
    settings.animate = true;
    settings.elements = true;  // a compact page is never large
    win::PageJob job{picture, settings, U"#", 0, {}};
    job.animation = {std::vector<const PictureSurface*>(1000, &picture),
                     std::vector<int>(1000, 100)};
    for (const int columns : {0, 1000, 120, 40}) {
        job.columns = columns;
        win::layOutRows(job);
        const PageEstimate estimate = win::estimateJobPage(job);
        ASSERT_GT(estimate.bytes, win::kLargePageBytes) << columns;
        const int advised = win::fittingColumns(job, estimate);
        EXPECT_LE(advised, win::kNarrowerColumns) << columns;
        EXPECT_LT(advised,
                  std::min(columns > 0 ? columns : win::kNarrowerColumns, win::kNarrowerColumns))
            << columns;
        job.columns = advised;
        win::layOutRows(job);
        EXPECT_LE(win::estimateJobPage(job).bytes, win::kLargePageBytes * 11 / 10)
            << columns << " advises " << advised;
    }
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
