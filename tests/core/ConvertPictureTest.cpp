/*
 * Runs the conversion on small pictures held in memory and compares the lines the page received,
 * the outcome, the progress reports and the message position with expected values. Still pictures
 * mostly go through one helper that makes a fresh page and cycler for each run; animations, and
 * the case of a program that is ending, set these up themselves. Pictures too large to write out
 * by hand are checked by reading the rows back into cells or by decoding the bitmaps inside
 * compact pages. Size estimates are held against pages really written, with two bytes added to the
 * text of each line. Random pictures come from fixed seeds, so a failure comes back on the next
 * run.
 */
#include "convertPicture.h"

#include "FillColors.h"
#include "GridSurface.h"
#include "PageReader.h"
#include "HtmlText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

namespace kromatex {
namespace {

using testing::GridSurface;
using testing::kBlack;
using testing::kRed;
using testing::kTransparent;
using testing::LinesPage;

// The short name keeps the pixel lists below readable. A transparent cell has no colour of its own
// and is written with the bgcolor text of the settings.
constexpr ColorValue T = kTransparent;

// What one run leaves behind. The cycler lives only inside the helper, so its final position is
// copied here for tests that continue a message or count the characters used.
struct Conversion {
    LinesPage page;
    RunOutcome outcome;
    std::vector<int> progress;
    std::uint64_t position;
};

// Makes a page and a cycler, runs one conversion and returns the results together. An empty
// haltRequested is passed on as it is and means a run that can't be halted. failAtLine is the
// number of lines the page takes before it refuses one; with the default of -1 no write fails.
Conversion convert(const PictureSurface& surface, std::u32string_view message,
                   const ConversionSettings& settings = ConversionSettings::defaults(),
                   std::uint64_t position = 0, std::function<bool()> haltRequested = {},
                   int failAtLine = -1) {
    Conversion run{LinesPage(failAtLine), {}, {}, 0};
    MessageCycler cycler(message.size(), position);
    // The callback holds a reference to the local run, which is sound because it is called only
    // during convertPicture, before run is returned. The second callback answers true so that the
    // conversion goes on; answering false would abandon the page.
    ConversionCallbacks callbacks{[&run](int percent) { run.progress.push_back(percent); },
                                  [] { return true; }, std::move(haltRequested)};
    run.outcome = convertPicture(run.page, surface, settings, message, cycler, callbacks);
    run.position = cycler.position();
    return run;
}

// The rows of a page, without the header and footer lines.
std::vector<std::string> rowsOf(const Conversion& run) {
    return testing::linesBetween(run.page.lines);
}

TEST(ConvertPicture, WorkedExample) {
    // The message runs on over the row end: a b a in the first row, b a b in the second. The
    // transparent first cell and the black one share an element, since the default bgcolor is also
    // #000000, and the red element stays open over the break until the last cell.
    const GridSurface surface(3, 2, {T, kBlack, kRed, kRed, kRed, T});
    const Conversion run = convert(surface, U"ab");
    const auto settings = ConversionSettings::defaults();
    EXPECT_EQ(run.outcome.end, RunEnd::Completed);
    // Progress is reported as each row begins, with the share already done: 0 of 2 rows, then 1 of
    // 2. A finished run therefore doesn't end on a report of 100 here.
    EXPECT_EQ(run.progress, (std::vector<int>{0, 50}));
    EXPECT_EQ(run.page.lines, (std::vector<std::string>{
                                  settings.header,
                                  "<font color=\"#000000\">ab</font><font color=\"#FF0000\">a<br>",
                                  "ba</font><font color=\"#000000\">b<br>",
                                  settings.footer,
                              }));
    EXPECT_EQ(run.position, 2u);  // 6 characters of "ab" handed out, the last one "b"
}

TEST(ConvertPicture, ElementsAndAttributes) {
    const ColorValue kGreen = 0x00FF00;
    // Each case pins when neighbouring cells share an element and which spelling of the colour the
    // element carries. The cell that opens the element decides the spelling: a red pixel that
    // joins "#ff0000" leaves the lower case as it is.
    const struct {
        const char* name;
        GridSurface surface;
        const char* bgcolor;
        std::vector<std::string> rows;
    } cases[] = {
        {"a 1 x 1 transparent picture",
         GridSurface(1, 1),
         "#000000",
         {"<font color=\"#000000\">a<br>"}},
        {"a 1 x 1 opaque picture",
         GridSurface(1, 1, {kGreen}),
         "#000000",
         {"<font color=\"#00FF00\">a<br>"}},
        {"neighbouring background cells share one element",
         GridSurface(3, 1),
         "red",
         {"<font color=\"red\">aba<br>"}},
        {"an element carries on across the row end",
         GridSurface(2, 2, {kGreen, kRed, kRed, kGreen}),
         "#000000",
         {"<font color=\"#00FF00\">a</font><font color=\"#FF0000\">b<br>",
          "a</font><font color=\"#00FF00\">b<br>"}},
        {"a red pixel joins a background element of the same colour in either case",
         GridSurface(3, 1, {T, kRed, kGreen}),
         "#ff0000",
         {"<font color=\"#ff0000\">ab</font><font color=\"#00FF00\">a<br>"}},
        {"a background cell joins a coloured element of the same colour",
         GridSurface(2, 1, {kBlack, T}),
         "#000000",
         {"<font color=\"#000000\">ab<br>"}},
        {"an empty background text still opens and closes its elements",
         GridSurface(2, 1, {T, kRed}),
         "",
         {"<font color=\"\">a</font><font color=\"#FF0000\">b<br>"}},
        {"a covered pixel of the reference colour is coloured",
         GridSurface(2, 1, {0xF0F0F0, T}),
         "#000000",
         {"<font color=\"#F0F0F0\">a</font><font color=\"#000000\">b<br>"}},
    };
    for (const auto& c : cases) {
        auto settings = ConversionSettings::defaults();
        // The other settings stay at their defaults, so differences between the cases come from
        // the picture and this text alone.
        settings.bgcolor = c.bgcolor;
        EXPECT_EQ(rowsOf(convert(c.surface, U"ab", settings)), c.rows) << c.name;
    }
}

TEST(ConvertPicture, MessageCharactersEachFillOneCell) {
    // Five message characters meet six cells, so the sixth cell starts again with "<". A reference
    // such as &#233; is several bytes long but still fills one cell, and a space becomes &nbsp;,
    // as a plain space next to another would collapse in HTML.
    const GridSurface surface(6, 1, std::vector<ColorValue>(6, kRed));
    EXPECT_EQ(rowsOf(convert(surface, U"<a &é")),
              (std::vector<std::string>{"<font color=\"#FF0000\">&lt;a&nbsp;&amp;&#233;&lt;<br>"}));
}

TEST(ConvertPicture, HeaderFooterAndBackgroundTextsGoInAsTheyStand) {
    // Characters beyond ASCII are written as references, which every character set reads alike.
    ConversionSettings settings{"<h1>héllo\r\nthere", "Café €", "x\"y"};
    const Conversion run = convert(GridSurface(1, 1), U"a", settings);
    // The line break inside the header stays part of a single written line. The references are
    // decimal code points: é is U+00E9, so 233, and € is U+20AC, so 8364.
    EXPECT_EQ(run.page.lines,
              (std::vector<std::string>{"<h1>h&#233;llo\r\nthere", "<font color=\"x\"y\">a<br>",
                                        "Caf&#233; &#8364;"}));
}

TEST(ConvertPicture, EmptyAndDegenerateSurfaces) {
    // Without rows the page is just header and footer, and no progress is reported, because
    // reports come with rows.
    const Conversion noRows = convert(GridSurface(5, 0), U"ab");
    EXPECT_EQ(noRows.page.lines.size(), 2u);
    EXPECT_TRUE(noRows.progress.empty());
    EXPECT_EQ(noRows.position, 0u);  // no character used

    // Rows without cells still write their line breaks, but open no element. Two rows that have
    // columns would report 0 and 50; without columns both reports are 0.
    const Conversion noColumns = convert(GridSurface(0, 2), U"ab");
    EXPECT_EQ(rowsOf(noColumns), (std::vector<std::string>{"<br>", "<br>"}));
    EXPECT_EQ(noColumns.progress, (std::vector<int>{0, 0}));
}

TEST(ConvertPicture, ProgressRoundsTwiceHalfToEven) {
    // The reports come before the rows, so they stand for 0, 1 and 2 rows of 3: 0, 33.3 and 66.7
    // percent.
    EXPECT_EQ(convert(GridSurface(1, 3), U"a").progress, (std::vector<int>{0, 33, 67}));
    // The height is chosen so that row 16 lies just below one and a half percent. Rounding once to
    // a whole number would give 1; rounding to three decimals first gives exactly 1.500, and the
    // half then goes to the even 2.
    const std::vector<int> tall = convert(GridSurface(1, 1067), U"a").progress;
    ASSERT_EQ(tall.size(), 1067u);
    EXPECT_EQ(tall[16], 2);       // 16 / 1067 = 1.4995...% becomes 1.500 and then 2
    EXPECT_EQ(tall.back(), 100);  // 1066 / 1067 = 99.906...%
    // A total of zero gives 0 and is not divided by.
    EXPECT_EQ(percentDone(1, 0), 0);
    EXPECT_EQ(percentDone(1, 8), 12);  // 12.5 goes to the even 12
    EXPECT_EQ(percentDone(3, 8), 38);  // 37.5 goes to the even 38
}

TEST(ConvertPicture, MessageContinuesFromThePositionAndAcrossRuns) {
    const GridSurface surface(2, 2);
    const Conversion first = convert(surface, U"abc", ConversionSettings::defaults(), 0);
    EXPECT_EQ(first.position, 1u);  // a b c a
    // The second run takes up where the first stopped: position 1 is b, so its four cells are b c
    // a b and it ends at (1 + 4) mod 3 = 2. Its second row has no tag, because the transparent
    // cells carry on the element opened in the first.
    const Conversion second =
        convert(surface, U"abc", ConversionSettings::defaults(), first.position);
    EXPECT_EQ(rowsOf(second),
              (std::vector<std::string>{"<font color=\"#000000\">bc<br>", "ab<br>"}));
    EXPECT_EQ(second.position, 2u);
}

TEST(ConvertPicture, AnEmptyMessageWritesElementsWithoutCharacters) {
    // With nothing to hand out, the elements still open and close where the colour changes, so the
    // markup keeps the shape of the picture. The starting position of 4 lies outside the empty
    // message on purpose, and the position read afterwards is 1.
    const Conversion run =
        convert(GridSurface(2, 1, {kRed, T}), U"", ConversionSettings::defaults(), 4);
    EXPECT_EQ(
        rowsOf(run),
        (std::vector<std::string>{"<font color=\"#FF0000\"></font><font color=\"#000000\"><br>"}));
    EXPECT_EQ(run.position, 1u);
}

TEST(ConvertPicture, AHaltEndsThePageAfterTheFinishedRows) {
    const GridSurface surface(3, 4);
    int checks = 0;
    // The first two checks answer false and the third true. As two finished rows are expected, a
    // short row is checked once, before any of it is written. A halt still writes the footer,
    // unlike an abandoned run.
    const Conversion run = convert(surface, U"a", ConversionSettings::defaults(), 0,
                                   [&checks] { return ++checks > 2; });
    EXPECT_EQ(run.outcome.end, RunEnd::Halted);
    EXPECT_EQ(run.page.lines.size(), 4u);  // header, two rows, footer
    EXPECT_EQ(run.page.lines.back(), ConversionSettings::defaults().footer);

    // The same picture without a halt callback gives header, four rows and footer, which shows
    // that the empty function is accepted and not called.
    const Conversion unhaltable = convert(surface, U"a");
    EXPECT_EQ(unhaltable.outcome.end, RunEnd::Completed);
    EXPECT_EQ(unhaltable.page.lines.size(), 6u);
}

TEST(ConvertPicture, LongRowsAreCheckedForAHaltWithinTheRow) {
    // One row of three checkpoints' length. If halts were looked for only between rows, this would
    // count one check, and a very wide picture could not be stopped until its row was done.
    const GridSurface surface(3 * kCellsPerCheckpoint, 1);
    int checks = 0;
    const Conversion run = convert(surface, U"a", ConversionSettings::defaults(), 0, [&checks] {
        ++checks;
        return false;
    });
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(run.outcome.end, RunEnd::Completed);
}

TEST(ConvertPicture, AProgramThatIsEndingAbandonsThePage) {
    LinesPage page;
    MessageCycler cycler(1, 0);
    int pumps = 0;
    // Only the middle callback is set, so the run must also cope with empty progress and halt
    // functions. Its first call answers true and lets the first row through; the second answers
    // false and ends the run at once.
    const ConversionCallbacks callbacks{{}, [&pumps] { return ++pumps < 2; }, {}};
    const RunOutcome outcome = convertPicture(
        page, GridSurface(2, 3), ConversionSettings::defaults(), U"a", cycler, callbacks);
    EXPECT_EQ(outcome.end, RunEnd::Abandoned);
    EXPECT_EQ(page.lines.size(), 2u) << "the header and the first row, no footer";
}

TEST(ConvertPicture, StopsAtTheFirstFailedWrite) {
    const GridSurface surface(2, 3);
    // The page would have five lines: header, three rows and footer. Each of them is refused in
    // turn, from the header at 0 to the footer at 4.
    for (int failAt = 0; failAt < 5; ++failAt) {
        const Conversion run =
            convert(surface, U"a", ConversionSettings::defaults(), 0, {}, failAt);
        EXPECT_EQ(run.outcome.end, RunEnd::WriteFailed) << failAt;
        EXPECT_EQ(run.outcome.failure, "the disk is full");
        // The page holds exactly the lines taken before the refusal, so nothing is written after a
        // failed write, not even a footer.
        EXPECT_EQ(static_cast<int>(run.page.lines.size()), failAt);
    }
}

// Lets colours be compared without regard to case, as a cell may stand in an element whose hex
// digits are spelled in the other case.
std::string foldCase(std::string text) {
    // The parameter is an unsigned char because tolower is undefined for negative values other
    // than EOF, and a plain char beyond ASCII may be negative.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

TEST(ConvertPicture, RandomPicturesParseBackIntoTheirPixels) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 200; ++round) {
        // Widths run from 0 to 39 and heights from 0 to 5, so pictures without rows or without
        // columns turn up among the 200 rounds.
        const int width = static_cast<int>(random() % 40), height = static_cast<int>(random() % 6);
        const int palette = 1 + static_cast<int>(random() % 4);  // few colours make long runs
        std::vector<ColorValue> pixels(static_cast<std::size_t>(width) * height);
        for (auto& p : pixels) {
            // A pick of 0 is transparent and 1 is black, so the two meet often and test whether
            // they share an element. Other picks take a multiple of 0x3F1F07 from 0 up to palette
            // - 1; the largest, three times, is 0xBD5D15, so no channel spills into the next.
            const int pick = static_cast<int>(random() % (palette + 1));
            p = pick == 0   ? T
                : pick == 1 ? kBlack
                            : static_cast<ColorValue>(random() % palette * 0x3F1F07);
        }
        const GridSurface surface(width, height, pixels);
        std::u32string message;
        for (int i = 1 + random() % 7; i > 0; --i) message += U"ab<&é 😀"[random() % 8];
        auto settings = ConversionSettings::defaults();
        // With "#000000" transparent and black cells have the same attribute and join; with a
        // colour name they must stay in separate elements.
        settings.bgcolor = random() % 2 ? "#000000" : "Navy";
        const Conversion run = convert(surface, message, settings);
        const std::vector<std::string> rows = rowsOf(run);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(height));

        const testing::PageGrid grid = testing::readPageGrid(rows);
        ASSERT_EQ(grid.problem, "");
        // Follows the message over the whole picture and is not reset at a row end, just as the
        // converter carries on. The message has at least one character, so the remainder below is
        // defined.
        std::size_t next = 0;
        for (int y = 0; y < height; ++y) {
            const auto& cells = grid.rows[y];
            ASSERT_EQ(cells.size(), static_cast<std::size_t>(width)) << rows[y];
            for (int x = 0; x < width; ++x) {
                const ColorValue value = surface.at(x, y);
                // Eight characters are the hash, six digits and the terminator. Red is the lowest
                // byte of a colour value, so 0x3F1F07 is written as #071F3F. The text is also
                // built for a transparent cell, but not used for it.
                char hex[8];
                std::snprintf(hex, sizeof hex, "#%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF,
                              (value >> 16) & 0xFF);
                EXPECT_EQ(foldCase(cells[x].attribute),
                          foldCase(value == T ? settings.bgcolor : hex));
                EXPECT_EQ(cells[x].character, htmlCharacter(message[next]));
                next = (next + 1) % message.size();
            }
        }
    }
}

// The arguments are fill first and bold second; two bools in the wrong order would compile without
// a word. Both false gives the default look.
ConversionSettings withLook(bool fill, bool bold) {
    ConversionSettings settings = ConversionSettings::defaults();
    settings.fill = fill;
    settings.bold = bold;
    return settings;
}

// In the bold and filled looks every row is well formed on its own: its cells keep the message's
// order, transparent cells are the background element on the page's own background, and in the
// filled look each colour cell has a background with light or dark strokes over it.
TEST(ConvertPicture, TheLooksWriteWellFormedRowsOfTheirCells) {
    std::mt19937 random(3);
    // Neither side of the pattern below divides the width of 37, and a message of four characters
    // moves on by one from row to row, so rows begin with different colours and different
    // characters.
    constexpr int kWidth = 37, kHeight = 9;
    std::vector<ColorValue> pixels(kWidth * kHeight);
    // Each fifth cell is transparent, stretches of up to three cells are red, and the rest are
    // random. That mixes shared elements with elements of a single cell.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] =
            i % 5 == 0 ? T : (i % 7 < 3 ? kRed : static_cast<ColorValue>(random() & 0xFFFFFF));
    const GridSurface surface(kWidth, kHeight, pixels);
    const std::u32string message = U"k<é ";
    // The default look, with both false, is left out: its elements run on over row ends, so its
    // rows can't be read one by one.
    for (const auto& [fill, bold] : {std::pair{false, true}, {true, false}, {true, true}}) {
        const ConversionSettings settings = withLook(fill, bold);
        const Conversion run = convert(surface, message, settings);
        ASSERT_EQ(run.outcome.end, RunEnd::Completed);
        EXPECT_EQ(run.page.lines.front(), settings.header);
        EXPECT_EQ(run.page.lines.back(), settings.footer);
        const testing::LookGrid grid = testing::readLookGrid(rowsOf(run));
        ASSERT_EQ(grid.problem, "") << fill << bold;
        ASSERT_EQ(grid.rows.size(), static_cast<std::size_t>(kHeight));
        std::size_t next = 0;
        for (int y = 0; y < kHeight; ++y) {
            ASSERT_EQ(grid.rows[y].size(), static_cast<std::size_t>(kWidth));
            for (int x = 0; x < kWidth; ++x) {
                const testing::LookCell& cell = grid.rows[y][x];
                const ColorValue value = surface.at(x, y);
                // The leading colons reach GoogleTest's own namespace, whatever the name testing
                // means inside kromatex.
                SCOPED_TRACE(::testing::Message()
                             << "fill " << fill << " bold " << bold << " cell " << x << "," << y);
                EXPECT_EQ(cell.character, htmlCharacter(message[next]));
                next = (next + 1) % message.size();
                EXPECT_EQ(cell.bold, bold);
                // A transparent cell has a font colour and no background, even in the filled look.
                // Without fill, coloured cells are written the same way, with their own colour.
                if (value == T || !fill) {
                    EXPECT_EQ(cell.color,
                              value == T ? settings.bgcolor : testing::colorAttribute(value));
                    EXPECT_EQ(cell.background, "");
                } else {
                    // The background depends on bold as well as on the colour, so the expected
                    // value must come from a FillColors made with the same flag. The strokes may
                    // be either of the two kinds here; the FillColors test below pins which one
                    // dark and bright colours get.
                    EXPECT_EQ(cell.background,
                              testing::colorAttribute(FillColors(bold).of(value).background));
                    EXPECT_TRUE(cell.strokes == kLightStrokes || cell.strokes == kDarkStrokes)
                        << cell.strokes;
                }
            }
        }
    }
}

// Runs of one colour share their elements in the looks too; an element never crosses a row end.
TEST(ConvertPicture, TheLooksShareElementsWithinARow) {
    const GridSurface surface(3, 2, {kRed, kRed, T, kRed, T, T});
    EXPECT_EQ(rowsOf(convert(surface, U"ab", withLook(false, true))),
              (std::vector<std::string>{
                  "<b><font color=\"#FF0000\">ab</font><font color=\"#000000\">a</font></b><br>",
                  "<b><font color=\"#FF0000\">b</font><font color=\"#000000\">ab</font></b><br>"}));
    const FilledCell red = FillColors(false).of(kRed);
    // The span with the strokes' colour is the outer element and stays open over the whole row,
    // around both the red cells' background and the transparent cell's font. The expected colours
    // are taken from FillColors, so this pins the nesting and the sharing, not the choice of
    // shades.
    const std::vector<std::string> filled = rowsOf(convert(surface, U"ab", withLook(true, false)));
    EXPECT_EQ(filled[0],
              "<span style=color:" +
                  std::string(red.strokes == Strokes::Light ? kLightStrokes : kDarkStrokes) +
                  "><span style=background:" + testing::colorAttribute(red.background) +
                  ">ab</span><font color=\"#000000\">a</font></span><br>");
}

TEST(ConvertPicture, AHaltedFilledPageIsWellFormed) {
    const GridSurface surface(20, 10, std::vector<ColorValue>(200, 0x336699));
    int checks = 0;
    // Four checks pass and the fifth halts, which leaves four rows of 20 cells, checked once each.
    const Conversion run =
        convert(surface, U"#", withLook(true, true), 0, [&checks] { return ++checks > 4; });
    EXPECT_EQ(run.outcome.end, RunEnd::Halted);
    const testing::LookGrid grid = testing::readLookGrid(rowsOf(run));
    EXPECT_EQ(grid.problem, "");
    EXPECT_EQ(grid.rows.size(), 4u);
    EXPECT_EQ(run.page.lines.back(), ConversionSettings::defaults().footer);
}

// Dark colours get light strokes and bright colours dark ones; the background keeps the colour's
// hue and moves its light to make up for the strokes.
// A page that states its rows' height holds its rows, as they would be without it, in one element
// that says the height, in blocks of 16 rows: each a pre of the rows' font whose rows end in
// their own line breaks, at its stated height, the element left open closed at its end; halted or
// complete, every element is closed before the footer.
TEST(ConvertPicture, APageThatStatesItsRowsHoldsThemInItsElement) {
    const GridSurface surface(4, 3, {kRed, T, kRed, kRed, T, T, kRed, kBlack, kRed, kRed, T, T});
    // The opening tag of a block of the given number of rows at 11 pixels each; three rows give a
    // stated height of 33px.
    const auto block = [](int rows) {
        return "<pre style=\"font:inherit;margin:0;width:max-content;content-visibility:auto;"
               "overflow-clip-margin:2px;contain-intrinsic-size:auto 0px auto " +
               std::to_string(rows * 11) + "px\">";
    };
    // Cuts off the four characters of "<br>". Inside a pre the line end itself breaks the row, so
    // keeping the tag would show each row followed by an empty one.
    const auto withoutBreak = [](std::string row) { return row.substr(0, row.size() - 4); };
    for (const auto& [fill, bold] : {std::pair{false, false}, {true, false}, {false, true}}) {
        ConversionSettings stated = withLook(fill, bold);
        stated.rowPixels = 11;
        const Conversion plain = convert(surface, U"ab", withLook(fill, bold));
        const Conversion run = convert(surface, U"ab", stated);
        const std::vector<std::string>& rows = plain.page.lines;  // header, 3 rows, footer
        // In the default look an element runs on past the last row, which the footer closes.
        const std::string closed = fill || bold ? "" : "</font>";
        // The closing tags stand on the same line as the last row. Inside a pre, a line end before
        // them would count as content of the block.
        const std::vector<std::string> expected{rows[0],
                                                "<div style=\"line-height:11px\">",
                                                block(3),
                                                withoutBreak(rows[1]),
                                                withoutBreak(rows[2]),
                                                withoutBreak(rows[3]) + closed + "</pre>",
                                                "</div>",
                                                rows[4]};
        EXPECT_EQ(run.page.lines, expected) << fill << bold;

        int checks = 0;
        // The second check halts, so just the first row is written.
        const Conversion stopped =
            convert(surface, U"ab", stated, 0, [&checks] { return ++checks > 1; });
        EXPECT_EQ(stopped.outcome.end, RunEnd::Halted);
        // The block's opening tag still states three rows, as it went out before the halt. The
        // first row's line had been written too, so the closing tags get a line of their own,
        // unlike on the complete page.
        EXPECT_EQ(stopped.page.lines,
                  (std::vector<std::string>{expected[0], expected[1], expected[2], expected[3],
                                            closed + "</pre>", "</div>", expected.back()}));
    }
    // Blocks of 16 rows: 40 rows make blocks of 16, 16 and 8.
    ConversionSettings stated = ConversionSettings::defaults();
    stated.rowPixels = 11;
    const Conversion tall = convert(GridSurface(2, 40), U"ab", stated);
    std::vector<std::string> blocks;
    for (const std::string& line : tall.page.lines)
        if (line.starts_with("<pre")) blocks.push_back(line);
    EXPECT_EQ(blocks, (std::vector<std::string>{block(16), block(16), block(8)}));
}

// An animation's page: its style with keyframes that show each frame for its share of the loop,
// then each frame's rows in a block of its own; every frame starts the message afresh, and the
// page goes on from the end of the first.
TEST(ConvertAnimation, EachFrameInABlockShownForItsDelay) {
    const GridSurface red(2, 1, {kRed, kRed}), black(2, 1, {kBlack, T}), last(2, 1, {T, kRed});
    // The delays are in milliseconds and add up to 600. The last value is the number of times the
    // loop plays, where 0 stands for endless.
    const Animation animation{{&red, &black, &last}, {100, 200, 300}, 0};
    ConversionSettings settings = ConversionSettings::defaults();
    settings.rowPixels = 11;
    LinesPage page;
    MessageCycler cycler(3, 0);
    const RunOutcome outcome = convertAnimation(page, animation, settings, U"abc", cycler, {});
    ASSERT_EQ(outcome.end, RunEnd::Completed);
    // The first frame uses a and b of "abc", which leaves the position at 2. Had the frames shared
    // one running message, six characters would have brought it back to 0.
    EXPECT_EQ(cycler.position(), 2u) << "where the first frame ends";
    const std::string kBlock =
        "<pre style=\"font:inherit;margin:0;width:max-content;content-visibility:auto;"
        "overflow-clip-margin:2px;contain-intrinsic-size:auto 0px auto 11px\">";
    // The frames lie on top of each other in one grid cell, and a frame's opacity is 1 - (frame -
    // shown)²: 1 for the current frame, 0 for a neighbour and -3, clamped to 0, two frames away.
    // Keyframes sit where a frame begins: 100 of 600 ms is 16.6667% and 300 of 600 is 50%. With
    // reduced motion there is no animation, so the number stays at its initial 0 and the first
    // frame shows.
    const std::vector<std::string> expected{
        settings.header,
        "<style>",
        ".kromatex-animation{display:grid}",
        ".kromatex-animation>div{grid-area:1/1;opacity:calc(1 - (var(--kromatex-frame) - "
        "var(--kromatex-shown)) * (var(--kromatex-frame) - var(--kromatex-shown)))}",
        "@property --kromatex-frame{syntax:\"<number>\";inherits:true;initial-value:0}",
        ".kromatex-animation{animation:600ms step-end infinite forwards kromatex-frames}",
        "@media (prefers-reduced-motion:reduce){.kromatex-animation{animation:none}}",
        "@keyframes kromatex-frames{0%{--kromatex-frame:0}16.6667%{--kromatex-frame:1}50%{"
        "--kromatex-frame:2}100%{--kromatex-frame:2}}",
        "</style>",
        "<div class=\"kromatex-animation\" style=\"line-height:11px\">",
        "<div style=\"--kromatex-shown:0\">",
        kBlock,
        "<font color=\"#FF0000\">ab</font></pre>",
        "</div>",
        "<div style=\"--kromatex-shown:1\">",
        kBlock,
        "<font color=\"#000000\">ab</font></pre>",
        "</div>",
        "<div style=\"--kromatex-shown:2\">",
        kBlock,
        "<font color=\"#000000\">a</font><font color=\"#FF0000\">b</font></pre>",
        "</div>",
        "</div>",
        settings.footer,
    };
    EXPECT_EQ(page.lines, expected);
    std::uint64_t bytes = 0;
    // The estimate counts two bytes beyond the text of each line, so the sum of the written lines
    // must do the same to agree to the byte.
    for (const std::string& line : page.lines) bytes += line.size() + 2;
    EXPECT_EQ(estimateAnimation(animation, settings, U"abc").bytes, bytes);
    EXPECT_EQ(estimateAnimation(animation, settings, U"abc").characters, 6u);

    // A loop that plays twice; a halt in the second frame closes its blocks.
    const Animation twice{{&red, &black}, {50, 50}, 2};
    LinesPage halted;
    MessageCycler again(3, 0);
    int checks = 0;
    // The first check lets the first frame's one row through, and the second halts before the row
    // of the second frame. The null pointers make empty callbacks.
    const RunOutcome stopped =
        convertAnimation(halted, twice, ConversionSettings::defaults(), U"abc", again,
                         {nullptr, nullptr, [&checks] { return ++checks > 1; }});
    EXPECT_EQ(stopped.end, RunEnd::Halted);
    EXPECT_NE(std::find(halted.lines.begin(), halted.lines.end(),
                        ".kromatex-animation{animation:100ms step-end 2 forwards kromatex-frames}"),
              halted.lines.end());
    // From the end backwards: the footer, the end of the animation's element, then the second
    // frame's block, opened but left without rows, and before it the end of the first frame.
    // Without a stated row height there are no pre blocks inside.
    EXPECT_EQ(std::vector<std::string>(halted.lines.end() - 5, halted.lines.end()),
              (std::vector<std::string>{"</div>", "<div style=\"--kromatex-shown:1\">", "</div>",
                                        "</div>", ConversionSettings::defaults().footer}));
}

// A picture of one frame is the still page.
TEST(ConvertAnimation, OneFrameIsTheStillPage) {
    const GridSurface surface(3, 2, {kRed, T, kRed, kBlack, kBlack, T});
    const Animation still{{&surface}, {100}, 0};
    LinesPage page;
    MessageCycler cycler(2, 0);
    ASSERT_EQ(convertAnimation(page, still, withLook(true, false), U"ab", cycler, {}).end,
              RunEnd::Completed);
    // The lines must be identical, so a single frame brings no style, no keyframes and no
    // surrounding element, and its delay leaves no trace.
    EXPECT_EQ(page.lines, convert(surface, U"ab", withLook(true, false)).page.lines);
}

TEST(FillColors, StrokesStandOutAndTheBackgroundKeepsTheColour) {
    for (const bool bold : {false, true}) {
        const FillColors colors(bold);
        EXPECT_EQ(colors.of(0x000000).strokes, Strokes::Light);
        EXPECT_EQ(colors.of(0x202020).strokes, Strokes::Light);
        EXPECT_EQ(colors.of(0xC0C0C0).strokes, Strokes::Dark);
        EXPECT_EQ(colors.of(0xFFFFFF).strokes, Strokes::Dark);
        // White is already as light as a colour can be, so its background can't be moved any
        // further to make up for dark strokes.
        EXPECT_EQ(colors.of(0xFFFFFF).background, 0xFFFFFF);
        const FilledCell grey = colors.of(0xC0C0C0);
        EXPECT_GT(channelOf(grey.background, 1), 0xC0) << "brighter under dark strokes";
        // Equal channels in must stay equal out; otherwise a grey would take on a tint.
        EXPECT_EQ(channelOf(grey.background, 1), channelOf(grey.background, 2));
        EXPECT_EQ(channelOf(grey.background, 2), channelOf(grey.background, 3));
        const FilledCell dark = colors.of(0x202020);
        EXPECT_LT(channelOf(dark.background, 1), 0x20) << "darker under light strokes";
        // Starts below any channel value, so the first level with dark strokes passes. It is
        // declared inside the loop over bold, as the two weights have separate scales.
        int previous = -1;
        for (int level = 0; level < 256; ++level) {
            const FilledCell cell = colors.of(colorOfChannels(level, 0, 0));
            // Red is the lowest byte, so this mask covers green and blue: a pure red of any level
            // must keep a pure red background.
            EXPECT_EQ(cell.background & 0xFFFF00, 0) << level;
            // Levels with light strokes are left out of the comparison, because their backgrounds
            // are moved the other way, towards dark. Among the levels with dark strokes, a
            // brighter colour must not get a darker background.
            if (cell.strokes == Strokes::Dark) {
                EXPECT_GE(channelOf(cell.background, 1), previous) << level;
                previous = channelOf(cell.background, 1);
            }
        }
    }
}

TEST(EstimatePage, CountsThePageFromItsColourChanges) {
    std::mt19937 random(7);
    // Two opposite pictures of 300 by 200 cells: in one the colour changes at almost each cell, so
    // tags make up most of the page; in the other it changes once in 30 columns, so characters
    // weigh more.
    std::vector<ColorValue> noise(300 * 200), smooth(300 * 200);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = i % 17 == 0 ? T : static_cast<ColorValue>(random() & 0xFFFFFF);
        // The column band, 0 to 9, sets the main colour, and the row band, 0 to 3, adds a little
        // to the lowest byte, so the colours also shift every 50 rows.
        smooth[i] = static_cast<ColorValue>((i % 300) / 30 * 0x1F0A03 + (i / 300) / 50);
    }
    auto navy = ConversionSettings::defaults();
    navy.bgcolor = "Navy";
    auto stated = withLook(false, true);
    stated.rowPixels = 11;
    // The two bytes of é in UTF-8 grow to the six of &#233; on the page, so an estimate made from
    // the raw length of the setting would come out too small at each transparent run.
    auto cafe = withLook(true, false);
    cafe.bgcolor = "#caf\xC3\xA9";  // written as "#caf&#233;"
    // Copied from the bold settings for their row height, so bold has to be switched off again
    // here.
    auto compact = stated;
    compact.bold = false;
    compact.compact = true;
    auto compactLooks = compact;
    compactLooks.fill = compactLooks.bold = true;
    const struct {
        const char* name;
        GridSurface surface;
        std::u32string message;
        ConversionSettings settings;
    } cases[] = {
        {"noise", GridSurface(300, 200, noise), U"#", ConversionSettings::defaults()},
        {"smooth", GridSurface(300, 200, smooth), U"héllo", ConversionSettings::defaults()},
        {"navy", GridSurface(300, 200, noise), U"ab", navy},
        {"blank", GridSurface(300, 200), U"#", ConversionSettings::defaults()},
        {"bold noise", GridSurface(300, 200, noise), U"#", withLook(false, true)},
        {"filled noise", GridSurface(300, 200, noise), U"#", withLook(true, false)},
        {"bold, filled, smooth", GridSurface(300, 200, smooth), U"ab", withLook(true, true)},
        {"bold in rows of a stated height", GridSurface(300, 200, noise), U"#", stated},
        {"filled noise on a background beyond ASCII", GridSurface(300, 200, noise), U"#", cafe},
        {"compact noise", GridSurface(300, 200, noise), U"#", compact},
        {"compact, bold and filled, smooth", GridSurface(300, 200, smooth), U"ab", compactLooks},
    };
    for (const auto& c : cases) {
        const Conversion run = convert(c.surface, c.message, c.settings);
        std::uint64_t bytes = 0;
        for (const std::string& line : run.page.lines) bytes += line.size() + 2;
        const PageEstimate estimate = estimatePage(c.surface, c.settings, c.message);
        EXPECT_EQ(estimate.characters, 300u * 200);
        // One percent of play is for messages such as "héllo", where é takes six bytes and the
        // other letters one, so the size depends on which characters fall where.
        EXPECT_NEAR(static_cast<double>(estimate.bytes), static_cast<double>(bytes), bytes * 0.01)
            << c.name;
        // The writers count what they write: with characters of one size, to the byte.
        if (std::all_of(c.message.begin(), c.message.end(),
                        [](char32_t ch) { return ch < 0x80; })) {
            EXPECT_EQ(estimate.bytes, bytes) << c.name;
        }
    }
}

// The bytes of base64 text.
std::string fromBase64(std::string_view text) {
    static const std::string digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    // Each digit adds six bits at the low end, and a byte is taken off as soon as eight are
    // waiting. For "Qk0" the digits are 16, 36 and 52: 16 << 6 | 36 = 1060 leaves 12 bits, and
    // 1060 >> 4 is 66, "B"; the next digit makes 67892, and its bits above the lowest two end in
    // 77, "M". Older bits drop out at the top of the unsigned group, which is well defined.
    std::uint32_t group = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '=') break;
        // The place in the alphabet is the digit's value, so the text may hold nothing but these
        // digits and the padding that ends it.
        group = group << 6 | static_cast<std::uint32_t>(digits.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return bytes;
}

// A compact block's map, read back: its size and each pixel's colour value (kOutside where its
// alpha is 0).
struct Map {
    int width = 0, height = 0;
    std::vector<ColorValue> pixels;
};

// Decodes each bitmap embedded in a line, in the order they stand there; a line without one gives
// an empty list. The checks are of the EXPECT kind because an ASSERT returns without a value and
// can't be used in a function that returns one.
std::vector<Map> mapsOf(std::string_view line) {
    std::vector<Map> maps;
    for (std::size_t at = 0; (at = line.find("base64,", at)) != std::string_view::npos;) {
        // Steps over the seven characters of "base64,", to the first digit. The data ends at the
        // bracket that closes the url, and the next search goes on from here, so the same bitmap
        // isn't found twice.
        at += 7;
        const std::string bitmap = fromBase64(line.substr(at, line.find(')', at) - at));
        // Reads a little-endian number from the file's bytes, starting with the highest one.
        // Four-byte values are taken as signed, since a bitmap's height may be negative; two-byte
        // values stay unsigned.
        const auto number = [&](std::size_t offset, int size) {
            std::int64_t value = 0;
            for (int i = size - 1; i >= 0; --i)
                value = value << 8 | static_cast<unsigned char>(bitmap[offset + i]);
            return size == 4 ? static_cast<std::int64_t>(static_cast<std::int32_t>(value)) : value;
        };
        // In a bitmap header the width is at byte 18 and the height at 22. A negative height means
        // that the rows are stored from the top down, so -16 is read as 16 rows. A bitmap stored
        // from the bottom up would come out with a negative height here and no pixels.
        Map map{static_cast<int>(number(18, 4)), static_cast<int>(-number(22, 4)), {}};
        const int bytes = static_cast<int>(number(28, 2)) / 8;
        // Bitmap rows are padded to a multiple of four bytes. Two pixels of three bytes take 6,
        // and (6 + 3) / 4 * 4 = 8; twenty such pixels take 60, which needs no padding.
        const std::size_t stride = (static_cast<std::size_t>(map.width) * bytes + 3) / 4 * 4;
        EXPECT_EQ(bitmap.substr(0, 2), "BM");
        EXPECT_EQ(static_cast<std::size_t>(number(2, 4)), bitmap.size());
        for (int y = 0; y < map.height; ++y)
            for (int x = 0; x < map.width; ++x) {
                const std::size_t pixel = static_cast<std::size_t>(number(10, 4)) + y * stride +
                                          static_cast<std::size_t>(x) * bytes;
                const auto channel = [&](int i) {
                    return static_cast<unsigned char>(bitmap[pixel + i]);
                };
                // Bitmaps store blue, green and red in that order, so the channels are turned
                // round. Only four-byte pixels have an alpha to look at.
                map.pixels.push_back(bytes == 4 && channel(3) == 0
                                         ? kOutside
                                         : colorOfChannels(channel(2), channel(1), channel(0)));
            }
        maps.push_back(std::move(map));
    }
    return maps;
}

// A compact page: blocks of 16 rows (the last shorter), each row one line of the message's
// characters, each block coloured by a map of one pixel a cell (transparent cells in the bgcolor);
// in the filled look, the cells' backgrounds (transparent ones clear) under the strokes' colours.
// A halt ends a block where it comes, well formed; a bgcolor of a name is refused in words.
TEST(ConvertPicture, ACompactPageColoursItsRowsByAMapOfItsCells) {
    std::mt19937 random(11);
    std::vector<ColorValue> pixels(20 * 35);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 7 == 0 ? T : static_cast<ColorValue>(random() & 0xFFFFFF);
    const GridSurface surface(20, 35, pixels);
    for (const bool fill : {false, true}) {
        ConversionSettings settings = withLook(fill, false);
        settings.compact = true;
        settings.rowPixels = 11;
        // Must be in hex form, since the colour goes into the map's pixels and not into an
        // attribute. Read with red in the lowest byte it is the 0x302010 expected below.
        settings.bgcolor = "#102030";
        const Conversion run = convert(surface, U"abc", settings);
        ASSERT_EQ(run.outcome.end, RunEnd::Completed);
        const auto& lines = run.page.lines;
        // Header, the opening div, two blocks of 16 rows and one of 3, each with an opening and a
        // closing line, then the closing div and the footer: 45 lines.
        ASSERT_EQ(lines.size(), 1 + 1 + (16 + 2) * 2 + (3 + 2) + 1 + 1u) << "3 blocks";
        EXPECT_EQ(lines[1], "<div style=\"line-height:11px\">");
        const FillColors colors(false);
        std::size_t line = 2, character = 0;
        for (const int rows : {16, 16, 3}) {
            const int top = static_cast<int>(line - 2) / 18 * 16;
            const std::vector<Map> maps = mapsOf(lines[line]);
            // The filled look needs a map for the backgrounds and one for the strokes, in that
            // order. With a single map, front and back are the same one, so the characters'
            // colours can be read from the back in both looks.
            ASSERT_EQ(maps.size(), fill ? 2u : 1u) << lines[line].substr(0, 200);
            EXPECT_NE(lines[line].find("contain-intrinsic-size:auto 0px auto " +
                                       std::to_string(rows * 11) + "px"),
                      std::string::npos);
            for (const Map& map : maps) {
                ASSERT_EQ(map.width, 20);
                ASSERT_EQ(map.height, rows);
            }
            // Mismatches are counted and reported once for the block, as a wrong map would
            // otherwise fail separately for each of its pixels.
            int wrong = 0;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < 20; ++x) {
                    const ColorValue cell = surface.at(x, top + y);
                    // Inside this loop the name hides the running message index declared above,
                    // which is needed again for the text below.
                    const ColorValue character = cell == T ? 0x302010
                                                 : fill    ? strokesOver(colors.of(cell))
                                                           : cell;
                    wrong += maps.back().pixels[static_cast<std::size_t>(y) * 20 + x] != character;
                    if (fill)
                        wrong += maps.front().pixels[static_cast<std::size_t>(y) * 20 + x] !=
                                 (cell == T ? kOutside : colors.of(cell).background);
                }
            EXPECT_EQ(wrong, 0) << "block at row " << top;
            // The message runs on through rows and blocks: the first row starts at a, the second
            // at 20 mod 3 = 2, so at c. The text holds no tags at all, since the colours come from
            // the map.
            for (int y = 0; y < rows; ++y, character += 20) {
                std::string want;
                for (std::size_t k = character; k < character + 20; ++k) want += "abc"[k % 3];
                EXPECT_EQ(lines[line + 1 + y], want);
            }
            EXPECT_EQ(lines[line + 1 + rows], fill ? "</pre></div>" : "</pre>");
            // Moves on from 2 to 20, 38 and 43, where the closing div is expected.
            line += rows + 2;
        }
        EXPECT_EQ(lines[line], "</div>");
    }

    ConversionSettings compact = ConversionSettings::defaults();
    compact.compact = true;
    compact.rowPixels = 11;
    int checks = 0;
    // Twenty checks pass and the next one halts, which leaves a full block and four rows of the
    // second.
    const Conversion halted =
        convert(surface, U"#", compact, 0, [&checks] { return ++checks > 20; });
    EXPECT_EQ(halted.outcome.end, RunEnd::Halted);
    const auto& lines = halted.page.lines;
    ASSERT_EQ(lines.size(), 2 + 18 + 6 + 2u) << "a block of 16 rows and one of the 4 after it";
    EXPECT_EQ(mapsOf(lines[20]).front().height, 4);
    EXPECT_EQ(lines[25], "</pre>");
    EXPECT_EQ(lines.back(), compact.footer);

    // Wider than browsers show the picture of its cells, and a bgcolor of a name: refused in
    // words before anything is written.
    const GridSurface widest(kMostCompactColumns, 1), wider(kMostCompactColumns + 1, 1);
    EXPECT_EQ(convert(widest, U"#", compact).outcome.end, RunEnd::Completed);
    // One column beyond the limit. A refusal uses the same outcome as a failed write, so callers
    // tell the two apart by the failure text alone.
    const Conversion tooWide = convert(wider, U"#", compact);
    EXPECT_EQ(tooWide.outcome.end, RunEnd::WriteFailed);
    EXPECT_NE(tooWide.outcome.failure.find("it may have at most 65535"), std::string::npos);
    EXPECT_TRUE(tooWide.page.lines.empty());
    compact.bgcolor = "Navy";
    const Conversion refused = convert(surface, U"#", compact);
    EXPECT_EQ(refused.outcome.end, RunEnd::WriteFailed);
    EXPECT_NE(refused.outcome.failure.find("must then be written #RRGGBB"), std::string::npos);
    EXPECT_TRUE(refused.page.lines.empty());
}

// A compact animation: one clock for the page, a number that steps through the frames for their
// delays and that each block's strip of every frame follows; one text for all frames, which
// stands still while the colours move.
TEST(ConvertAnimation, ACompactAnimationIsOneClockOverStripsOfEveryFrame) {
    const GridSurface red(2, 1, {kRed, kRed}), black(2, 1, {kBlack, T}), last(2, 1, {T, kRed});
    const Animation animation{{&red, &black, &last}, {100, 200, 300}, 2};
    ConversionSettings settings = ConversionSettings::defaults();
    settings.compact = true;
    settings.rowPixels = 11;
    LinesPage page;
    MessageCycler cycler(3, 0);
    ASSERT_EQ(convertAnimation(page, animation, settings, U"abc", cycler, {}).end,
              RunEnd::Completed);
    // The strip is three times as high as the block, and a background position of p percent moves
    // it by p of the two heights that stick out: frame * 100% / 2 gives 0%, 50% and 100%, so a
    // shift of 0, 1 and 2 whole frames. The divisor is the number of frames less one.
    const std::vector<std::string> style{
        "<style>",
        ".kromatex-frames>*,.kromatex-frames pre{background-position:0 calc(var(--kromatex-frame) "
        "* 100% / 2)!important}",
        "@property --kromatex-frame{syntax:\"<number>\";inherits:true;initial-value:0}",
        ".kromatex-frames{animation:600ms step-end 2 forwards kromatex-frames}",
        "@media (prefers-reduced-motion:reduce){.kromatex-frames{animation:none}}",
        "@keyframes kromatex-frames{0%{--kromatex-frame:0}16.6667%{--kromatex-frame:1}50%{"
        "--kromatex-frame:2}100%{--kromatex-frame:2}}",
        "</style>"};
    const auto& lines = page.lines;
    // The header, seven lines of style, the opening div, one block of three lines, the closing div
    // and the footer make 14, which fixes the indexes used below.
    ASSERT_EQ(lines.size(), 1 + style.size() + 1 + 3 + 1 + 1u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 8), style);
    EXPECT_EQ(lines[8], "<div class=\"kromatex-frames\" style=\"line-height:11px\">");
    EXPECT_NE(lines[9].find(") 0 0/100% 300%;"), std::string::npos) << "a strip of 3 frames";
    const std::vector<Map> maps = mapsOf(lines[9]);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].width, 2);
    EXPECT_EQ(maps[0].height, 3);
    EXPECT_EQ(maps[0].pixels, (std::vector<ColorValue>{kRed, kRed, kBlack, kBlack, kBlack, kRed}))
        << "each frame's row below the one before; transparent cells in the bgcolor";
    EXPECT_EQ(lines[10], "ab");
    EXPECT_EQ(lines[11], "</pre>");
    EXPECT_EQ(lines[12], "</div>");
    // Two cells are filled once for the three frames together, so the position is 2, as after a
    // single still picture.
    EXPECT_EQ(cycler.position(), 2u) << "the page goes on after its one text";
    std::uint64_t bytes = 0;
    for (const std::string& line : lines) bytes += line.size() + 2;
    EXPECT_EQ(estimateAnimation(animation, settings, U"abc").bytes, bytes);
}

// The background colour's characters beyond ASCII are written as character references, like the
// header's and footer's, in every look.
TEST(ConvertPicture, TheBackgroundColourIsWrittenInAscii) {
    // The transparent cell comes first, so its element with the bgcolor is opened in both looks:
    // the filled look also writes transparent cells with a font colour.
    const GridSurface surface(2, 1, {T, kRed});
    for (const bool fill : {false, true}) {
        auto settings = withLook(fill, false);
        settings.bgcolor = "#caf\xC3\xA9";
        const std::vector<std::string> rows = rowsOf(convert(surface, U"ab", settings));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_NE(rows[0].find("<font color=\"#caf&#233;\">a"), std::string::npos) << rows[0];
        // Without the cast, a byte beyond ASCII is negative where char is signed and would pass as
        // smaller than 0x80.
        EXPECT_TRUE(std::all_of(rows[0].begin(), rows[0].end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        })) << rows[0];
    }
}

}  // namespace
}  // namespace kromatex
