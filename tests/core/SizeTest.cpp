/*
 * Runs whole conversions at sizes where holding the page in memory or miscounting a position would
 * show. The first streams a huge picture into a page that keeps only counts and the start of the
 * last line, and compares the process's peak memory before and after. The second keeps its lines
 * and rebuilds each row to compare it, with a message that ends inside the picture.
 */
#include "HtmlText.h"
#include "convertPicture.h"

#include "GridSurface.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <span>

namespace kromatex {
namespace {

// Counts the page's bytes and checks them against the expected text as they stream past.
class CheckingPage : public PageOutput {
  public:
    // Two bytes are added for a line end that text does not carry. Only 64 characters of a line
    // are kept, so the page itself adds next to nothing to the measured memory.
    bool writeLine(std::string_view text) override {
        lines += 1;
        bytes += text.size() + 2;
        if (lines == 1) headerMatches = text == expectedHeader;
        if (lines > 1) lastLine.assign(text.substr(0, 64));
        return true;
    }
    std::string failure() const override { return {}; }

    std::string expectedHeader;
    bool headerMatches = false;
    std::size_t lines = 0;
    std::uint64_t bytes = 0;
    std::string lastLine;
};

// A picture held as one flat buffer of cells, like the program's surface.
class BigSurface : public PictureSurface {
  public:
    BigSurface(int width, int height)
        : width_(width), height_(height), cells_(std::size_t(width) * height) {
        // The multiplier is odd, so the low 24 bits take 16,777,216 different values before
        // repeating; cells 0 and 1 get 0 and 0x3779B1. Neighbours therefore never share a colour.
        for (std::size_t i = 0; i < cells_.size(); ++i)
            cells_[i] = static_cast<ColorValue>((i * 2654435761u) & 0xFFFFFF);
    }
    int width() const override { return width_; }
    int height() const override { return height_; }
    ColorValue point(int x, int y) const override { return cells_[std::size_t(y) * width_ + x]; }
    bool covers(int, int) const override { return true; }
    std::string referenceColor() const override { return "0"; }
    // Returns a view into the surface's own cells and leaves the caller's buffer unused, so the
    // span is valid only while the surface lives.
    std::span<const ColorValue> readRow(int y, std::span<ColorValue>) const override {
        return std::span<const ColorValue>(cells_).subspan(std::size_t(y) * width_, width_);
    }

  private:
    int width_, height_;
    std::vector<ColorValue> cells_;
};

// The value is a high-water mark that never falls, in kilobytes on Linux.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// An 8000 x 8000 picture of all-different colours makes a page of about 2 GB; the run holds one
// row of it at a time.
TEST(Size, ALargePictureConvertsWithinItsPixelsAndALittleMore) {
    const BigSurface surface(8000, 8000);
    // Read after the surface is filled, so its cells are already in the peak and only the run's
    // growth counts.
    const long before = peakKilobytes();
    CheckingPage page;
    const ConversionSettings settings = ConversionSettings::defaults();
    page.expectedHeader = settings.header;
    MessageCycler cycler(1, 0);
    const RunOutcome outcome = convertPicture(page, surface, settings, U"#", cycler, {});
    const long grown = peakKilobytes() - before;
    EXPECT_EQ(outcome.end, RunEnd::Completed);
    // The header, 8000 rows and the footer.
    EXPECT_EQ(page.lines, 8002u);
    EXPECT_TRUE(page.headerMatches);
    EXPECT_EQ(page.lastLine, settings.footer) << "the footer ends the page";
    EXPECT_GT(page.bytes, 8000ull * 8000 * 29);
    EXPECT_LT(grown, 64 * 1024) << "kilobytes beyond the picture's own";
    std::printf("8000 x 8000: page of %.2f GB, peak memory grew by %.1f MiB during the run\n",
                page.bytes / 1e9, grown / 1024.0);
}

TEST(Size, AMillionCharacterMessageAndMegabyteTextsKeepTheirExactText) {
    std::u32string message;
    // Code points run from 0x4E00 to 0x9C1F and start over, all of them wide ideographs.
    for (int i = 0; i < 1000000; ++i) message += static_cast<char32_t>(0x4E00 + i % 20000);
    ConversionSettings settings = ConversionSettings::defaults();
    settings.header.assign(1 << 20, 'h');
    settings.footer.assign(1 << 20, 'f');
    testing::GridSurface surface(1000, 1001, std::vector<ColorValue>(1000 * 1001, 0x123456));
    testing::LinesPage page;
    MessageCycler cycler(message.size(), 0);
    ASSERT_EQ(convertPicture(page, surface, settings, message, cycler, {}).end, RunEnd::Completed);
    EXPECT_EQ(page.lines.front(), settings.header);
    EXPECT_EQ(page.lines[1], kOneCellStyle) << "the message is of wide characters";
    EXPECT_EQ(page.lines[2], kShapeInColourStyle) << "drawn through their shapes";
    EXPECT_EQ(page.lines.back(), settings.footer);
    // Red is the lowest byte of a colour, so 0x123456 is written as #563412. With one colour
    // throughout, only the first row opens a tag.
    std::string expected = "<font color=\"#563412\">";
    std::size_t next = 0;
    bool same = true;
    for (int y = 0; y < 1001 && same; ++y) {
        for (int x = 0; x < 1000; ++x) {
            expected += htmlCharacter(message[next]);
            next = (next + 1) % message.size();
        }
        expected += "<br>";
        // Rows start at index 3, after the header and two style lines.
        same = page.lines[3 + y] == expected;
        expected.clear();
    }
    EXPECT_TRUE(same) << "every character in its place, across the message's end";
    // 1,001,000 cells use the message once and then 1000 characters more.
    EXPECT_EQ(cycler.position(), 1001u * 1000 - 1000000);
}

}  // namespace
}  // namespace kromatex
