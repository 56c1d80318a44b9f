#include "PagePicture.h"

#include "FillColors.h"

#include <gtest/gtest.h>

#include <vector>

namespace kromatex {
namespace {

// Shapes that say which character each cell got: the top left pixel fully covered, the next one
// half, the rest not at all; the characters asked for are recorded.
class MarkedShapes : public CharacterShapes {
  public:
    CellCoverage coverageOf(char32_t c) override {
        asked.push_back(c);
        CellCoverage coverage{};
        coverage[0] = 255;
        coverage[1] = 128;
        return coverage;
    }
    std::u32string asked;
};

struct Drawn {
    std::vector<std::uint8_t> pixels;
    int width;
    ColorValue at(int x, int y) const {
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
        return colorOfChannels(p[2], p[1], p[0]);  // blue, green, red
    }
};

Drawn paint(PagePainter& painter, const std::vector<ColorValue>& cells) {
    Drawn drawn{std::vector<std::uint8_t>(cells.size() * kCellPixelsWide * kCellPixelsHigh * 3),
                static_cast<int>(cells.size()) * kCellPixelsWide};
    painter.paintRow(cells, drawn.pixels);
    return drawn;
}

// In the default look a character is its cell's colour over the page's background, as much as
// it covers each pixel; cells the picture does not cover are the background.
TEST(PagePainter, DrawsEachCharacterInItsCellsColourOverTheBackground) {
    ConversionSettings settings = ConversionSettings::defaults();
    settings.bgcolor = "#102030";
    MarkedShapes shapes;
    MessageCycler cycler(3, 0);
    PagePainter painter(settings, U"abc", cycler, shapes);
    const Drawn drawn = paint(painter, {0x0000FF, kOutside});
    const ColorValue background = colorOfChannels(0x10, 0x20, 0x30);
    EXPECT_EQ(drawn.at(0, 0), 0x0000FF) << "fully covered: the cell's colour";
    EXPECT_EQ(drawn.at(1, 0), colorOfChannels(0x88, 0x10, 0x18)) << "half way to the background";
    EXPECT_EQ(drawn.at(2, 0), background);
    EXPECT_EQ(drawn.at(5, 10), background);
    for (const auto& [x, y] : {std::pair{6, 0}, {7, 0}, {11, 10}})
        EXPECT_EQ(drawn.at(x, y), background) << "a cell the picture does not cover";
    // The message goes on from row to row; each character is drawn once and kept.
    paint(painter, {0x00FF00, 0x00FF00});
    EXPECT_EQ(cycler.position(), 1u);
    EXPECT_EQ(shapes.asked, U"abc");
}

// A blank or a control character of the message, C1's as well, leaves its cell empty, as the page
// shows it; the font is not asked for it.
TEST(PagePainter, BlanksAndControlCharactersLeaveTheirCellsEmpty) {
    ConversionSettings settings = ConversionSettings::defaults();
    MarkedShapes shapes;
    MessageCycler cycler(4, 0);
    PagePainter painter(settings, U"a\u0085 \u009F", cycler, shapes);
    const Drawn drawn = paint(painter, {0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF});
    EXPECT_EQ(drawn.at(0, 0), 0x0000FF);
    for (const int cell : {1, 2, 3})
        EXPECT_EQ(drawn.at(cell * kCellPixelsWide, 0), 0) << "cell " << cell << " is blank";
    EXPECT_EQ(shapes.asked, U"a");
}

// In the filled look the cell is its background colour and the character is white at a fifth or
// black at a third over it, as the page's strokes are.
TEST(PagePainter, FillsCellsWithTheirBackgroundsUnderTheStrokes) {
    for (const bool bold : {false, true}) {
        ConversionSettings settings = ConversionSettings::defaults();
        settings.fill = true;
        settings.bold = bold;
        MarkedShapes shapes;
        MessageCycler cycler(1, 0);
        PagePainter painter(settings, U"#", cycler, shapes);
        const ColorValue dark = 0x200810, bright = 0xD0E0F0;
        const Drawn drawn = paint(painter, {dark, bright, kOutside});
        const FillColors colors(bold);
        const FilledCell under = colors.of(dark), over = colors.of(bright);
        ASSERT_EQ(under.strokes, Strokes::Light);
        ASSERT_EQ(over.strokes, Strokes::Dark);
        EXPECT_EQ(drawn.at(3, 5), under.background);
        EXPECT_EQ(drawn.at(9, 5), over.background);
        EXPECT_EQ(drawn.at(15, 5), 0x000000) << "the page's background where nothing is covered";
        for (int channel = 1; channel <= 3; ++channel) {
            const int light = channelOf(under.background, channel);
            EXPECT_NEAR(channelOf(drawn.at(0, 0), channel), light + (255 - light) * 0.2, 1);
            const int darkened = channelOf(over.background, channel);
            EXPECT_NEAR(channelOf(drawn.at(6, 0), channel), darkened * (1 - 1 / 3.0), 1);
        }
    }
}

TEST(PagePainter, SaysWhatCannotBeDrawn) {
    EXPECT_FALSE(pagePictureProblem(1000, 1515, U"#", "#000000")) << "99,990,000 pixels";
    EXPECT_EQ(pagePictureProblem(1000, 1516, U"#", "#000000"),
              "the picture would be 6000 x 16676 pixels; it may have at most 100 million (a "
              "width makes it smaller)");
    EXPECT_FALSE(pagePictureProblem(2730, 100, U"#", "#000000", std::nullopt, 16383))
        << "16380 x 1100 pixels";
    EXPECT_EQ(pagePictureProblem(2731, 10, U"#", "#000000", 2730, 16383),
              "the picture would be 16386 x 110 pixels; a WebP picture may have at most 16383 a "
              "side (a page of at most 2730 characters a row fits)");
    EXPECT_EQ(widestPagePicture(4000, 100, 6.0 / 11, 16383), 2730);
    EXPECT_TRUE(pagePictureProblem(3, 3, U"", "#000000"));
    EXPECT_TRUE(pagePictureProblem(3, 3, U"#", "Navy"));
    EXPECT_FALSE(pagePictureProblem(3, 3, U"#", "#00ff7F")) << "either case";
}

}  // namespace
}  // namespace kromatex
