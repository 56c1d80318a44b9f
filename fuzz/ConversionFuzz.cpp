// Feeds the conversion random surfaces, settings and messages, and the colour channel operations
// random inputs, checking what must always hold.
#include "HtmlText.h"
#include "ScaledSurface.h"
#include "Utf16.h"
#include "convertPicture.h"
#include "mdlBin.h"

#include "GridSurface.h"
#include "PageReader.h"
#include "Require.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace kromatex;

// Takes bytes from the front of the input as it is consumed.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Once the input is used up every further call gives 0, so short and even empty inputs still
    // drive all the checks to their end.
    std::uint8_t byte() { return size_ ? (--size_, *data_++) : 0; }
    std::uint32_t word() {
        return byte() | (byte() << 8) | (byte() << 16) | (std::uint32_t{byte()} << 24);
    }
    // The eight bytes become the bit pattern itself, not a converted integer, so NaN, infinities,
    // negative and tiny values can all turn up.
    double number() {
        std::uint64_t bits = word() | (std::uint64_t{word()} << 32);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // One byte picks the length, from 0 to `most`: with `most` 40, a byte of 45 gives 45 % 41 = 4
    // characters. The text ends early when the input does, rather than being filled up with zeros.
    std::string text(std::size_t most) {
        std::string out;
        for (std::size_t n = byte() % (most + 1); n > 0 && size_; --n)
            out += static_cast<char>(byte());
        return out;
    }

  private:
    // Not owned: the caller's buffer must outlive this object.
    const std::uint8_t* data_;
    // Bytes still unread, not the length of the whole input.
    std::size_t size_;
};

std::string foldCase(std::string text) {
    // tolower is undefined for negative values other than EOF, which a plain char beyond ASCII may
    // be, hence the cast to unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void checkChannelOperations(Input& in) {
    const double value = in.number();
    try {
        const std::string bits = mdlBin::decToBin(value);
        require(bits.find_first_not_of("01") == std::string::npos, "decToBin writes binary digits");
        // Reached only when decToBin returned. The comparison is negated so that NaN, which
        // compares false with everything, passes here and counts as below 1 in the next check.
        require(!(value >= 2147483648.0), "decToBin refuses values beyond 32 bits");
        require(bits.empty() == !(value >= 1), "decToBin is empty below 1");
    } catch (const std::overflow_error&) {
        // From 2147483647.5 up to 2147483648 both outcomes are accepted, a result or an overflow.
        // The isinf test matters for negative infinity, which the comparison alone would reject.
        require(value >= 2147483647.5 || std::isinf(value), "only large values overflow");
    }
    const std::string text = in.text(40);
    try {
        const bool binary = mdlBin::isBinary(text);
        // An answer instead of an exception means the text held digits only. The empty text passes
        // as well and must count as binary; "102" must be answered with false, and then decoded as
        // 0.
        require(text.find_first_not_of("0123456789") == std::string::npos,
                "isBinary reads digits only");
        require(binary == (text.find_first_not_of("01") == std::string::npos), "isBinary answers");
        const double decoded = mdlBin::binToDec(text);
        require(binary || decoded == 0, "binToDec of a non-binary text is 0");
    } catch (const std::invalid_argument&) {
        require(text.find_first_not_of("0123456789") != std::string::npos,
                "only non-digits are refused");
    }
    // The mask keeps 25 bits, one more than a colour has, so that both valid colours and ones that
    // must be refused occur; the value is never negative.
    const std::int32_t color = static_cast<std::int32_t>(in.word() & 0x01FFFFFF);
    // Channels run from 0 to 5, past the three colour channels 1 to 3. The others must be answered
    // too, since the handler below accepts a refusal only for a wide colour.
    const std::uint8_t channel = in.byte() % 6;
    try {
        require(mdlBin::colorChannel(color, channel) == channelOf(color, channel),
                "channels agree");
        require(color < (1 << 24), "wide colours are refused");
    } catch (const std::invalid_argument&) {
        require(color >= (1 << 24), "only wide colours are refused");
    }
}

void checkConversion(Input& in) {
    // Zero is a possible width and height, so empty pictures and rows without cells are converted
    // too.
    const int width = in.byte() % 24, height = in.byte() % 8;
    std::vector<ColorValue> pixels(static_cast<std::size_t>(width) * height);
    // With at most eight colours and transparency to pick from, neighbouring cells often share a
    // colour, and runs of equal cells get tested.
    const std::uint8_t palette = 1 + in.byte() % 8;
    for (auto& p : pixels) {
        const std::uint8_t pick = in.byte() % (palette + 1);
        p = pick == 0 ? testing::kTransparent
                      : static_cast<ColorValue>((pick * 0x2F1B07u) & 0xFFFFFF);
    }
    const testing::GridSurface surface(width, height, pixels);
    ConversionSettings settings{in.text(16), in.text(16), in.text(12)};
    const std::uint8_t looks = in.byte();
    settings.fill = looks & 1;
    settings.bold = looks & 2;
    // The background text goes into the page as it stands; one that holds markup of its own
    // would make the page unreadable for any reader, so the fuzzer keeps to other characters.
    std::erase_if(settings.bgcolor, [](char c) { return std::strchr("\"<>&;", c) != nullptr; });
    const std::string messageBytes = in.text(12);
    std::u32string message;
    // Multiplying by 37 spreads the bytes beyond Latin: 1 becomes 37, "%", and 255 becomes 9435.
    // The largest value stays below the surrogates, so each one is a valid code point.
    for (const char c : messageBytes)
        message += static_cast<char32_t>(static_cast<std::uint8_t>(c) * 37u);
    // An empty message would make the modulo by its size, further down, a division by zero.
    if (message.empty()) message = U"#";
    testing::LinesPage page;
    const std::uint8_t start = in.byte();
    MessageCycler cycler(message.size(), start);
    const RunOutcome outcome = convertPicture(page, surface, settings, message, cycler, {});
    require(outcome.end == RunEnd::Completed, "the run completes");
    // The one-cell rule and the rule that draws such characters through their shapes.
    const std::size_t rules =
        std::any_of(message.begin(), message.end(), takesOtherThanOneCell) ? 2 : 0;
    // Seven rows make 9 lines, or 11 when the message needs the two rules.
    require(page.lines.size() == static_cast<std::size_t>(height) + 2 + rules,
            "a line per row, header and footer, and the one-cell rules where the message needs "
            "them");
    require(page.lines.front() == asciiText(settings.header) &&
                page.lines.back() == asciiText(settings.footer),
            "header and footer, their characters beyond ASCII as references");
    // Read back, every row holds exactly the next message characters, one a cell, each in the
    // element of its pixel's colour (in the filled look, a background for colour cells).
    const std::vector<std::string> rows = testing::linesBetween(page.lines);
    // Both readers run on the same rows, but only the one that fits the chosen look is held to its
    // result.
    const testing::PageGrid grid = testing::readPageGrid(rows);
    const testing::LookGrid looked = testing::readLookGrid(rows);
    const bool look = settings.fill || settings.bold;
    require(look ? looked.problem.empty() : grid.problem.empty(), "the page keeps its format");
    // A start beyond the message is expected to fall back to its beginning: with five characters,
    // 3 stays 3 and 5 becomes 0.
    std::size_t next = start < message.size() ? start : 0;
    for (int y = 0; y < height; ++y) {
        const std::size_t cells = look ? looked.rows[y].size() : grid.rows[y].size();
        require(cells == static_cast<std::size_t>(width), "one character per cell");
        for (int x = 0; x < width; ++x) {
            const std::string& character =
                look ? looked.rows[y][x].character : grid.rows[y][x].character;
            require(character == htmlCharacter(message[next]), "the next message character");
            // The message advances on transparent cells too and runs on from one row to the next.
            // This has to come before the `continue` below, or filled cells would not be counted.
            next = (next + 1) % message.size();
            const ColorValue pixel = surface.at(x, y);
            if (settings.fill && pixel != testing::kTransparent) {
                // Seven characters are "#" and six digits. The filled cell's text colour and
                // boldness are not checked, as the loop moves on from here.
                require(looked.rows[y][x].background.size() == 7, "a filled cell's background");
                continue;
            }
            // Elements are shared by attributes alike but for case; the background's characters
            // beyond ASCII are references, as the header's are.
            std::string expected = asciiText(settings.bgcolor);
            if (pixel != testing::kTransparent) {
                // The text is given its full length first, because the colour's digits are written
                // in place behind the "#".
                expected = "#000000";
                writeColorText(pixel, expected.data() + 1);
            }
            const std::string& attribute =
                look ? looked.rows[y][x].color : grid.rows[y][x].attribute;
            require(foldCase(attribute) == foldCase(expected),
                    "each character in its pixel's element");
            // In the filled look only transparent cells get this far.
            require(!look || looked.rows[y][x].bold == settings.bold, "bold where bold is on");
        }
    }
}

// A compact page: blocks of at most 16 rows, each row the next message characters, the page
// estimated to the byte, and refused in words only for a bgcolor it cannot paint.
void checkCompactPage(Input& in) {
    // Up to 39 rows make as many as three blocks, the last of them often only partly full.
    const int width = in.byte() % 24, height = in.byte() % 40;
    std::vector<ColorValue> pixels(static_cast<std::size_t>(width) * height);
    for (auto& p : pixels)
        p = in.byte() % 3 == 0 ? testing::kTransparent
                               : static_cast<ColorValue>(in.word() & 0xFFFFFF);
    const testing::GridSurface surface(width, height, pixels);
    ConversionSettings settings = ConversionSettings::defaults();
    const std::uint8_t looks = in.byte();
    settings.compact = true;
    settings.fill = looks & 1;
    settings.bold = looks & 2;
    settings.rowPixels = looks & 4 ? 11 : 0;
    if (looks & 8) settings.bgcolor = in.text(8);
    // With a message of one plain character every row is simply `width` times "#", which is how
    // the rows are recognised among the page's lines below.
    std::u32string message = U"#";
    testing::LinesPage page;
    MessageCycler cycler(message.size(), 0);
    const RunOutcome outcome = convertPicture(page, surface, settings, message, cycler, {});
    if (compactPageProblem(settings, width)) {
        require(outcome.end == RunEnd::WriteFailed && page.lines.empty(),
                "a bgcolor it cannot paint is refused before anything is written");
        return;
    }
    require(outcome.end == RunEnd::Completed, "the run completes");
    std::uint64_t bytes = 0;
    std::size_t rowLines = 0;
    for (const std::string& line : page.lines) {
        // The lines are held without their endings, for which two bytes each are added.
        bytes += line.size() + 2;
        // At width 0 a row would be an empty text and could not be told from other empty lines, so
        // none are counted then.
        rowLines += line == std::string(static_cast<std::size_t>(width), '#') && width > 0;
    }
    // Rounded up: 0 rows make no block, 16 make one, 17 make two.
    const std::size_t blocks = (static_cast<std::size_t>(height) + 15) / 16;
    require(width == 0 || rowLines == static_cast<std::size_t>(height), "a line a row");
    // For example, 39 rows with a stated row height make 2 + 2 + 39 + 2 * 3 = 49 lines.
    require(page.lines.size() ==
                2 + (settings.rowPixels ? 2 : 0) + static_cast<std::size_t>(height) + 2 * blocks,
            "header, footer, and each block's opening and closing around its rows");
    require(estimatePage(surface, settings, message).bytes == bytes, "estimated to the byte");
}

// A scaled view of the surface: every cell a colour or uncovered, the size as asked.
void checkScaling(Input& in) {
    // Unlike in the conversion checks, neither side can be zero here.
    const int width = 1 + in.byte() % 40, height = 1 + in.byte() % 20;
    std::vector<ColorValue> pixels(static_cast<std::size_t>(width) * height);
    for (auto& p : pixels)
        p = in.byte() % 4 == 0 ? testing::kTransparent
                               : static_cast<ColorValue>(in.word() & 0xFFFFFF);
    const testing::GridSurface surface(width, height, pixels);
    // Up to 50 columns are asked for, which may be more than the picture has; the result must then
    // stay within its width. The cell's aspect ranges from 0.1 to 10.3.
    const PageSize size = scaledPageSize(width, height, 1 + in.byte() % 50, 0.1 + in.byte() / 25.0);
    require(size.columns >= 1 && size.columns <= width && size.rows >= 1, "a page of cells");
    const ScaledSurface scaled(surface, size);
    // One row's worth of room, reused for each row that is read.
    std::vector<ColorValue> scratch(static_cast<std::size_t>(size.columns));
    for (int y = 0; y < size.rows; ++y)
        for (const ColorValue cell : scaled.readRow(y, scratch))
            require(cell == kOutside || (cell >= 0 && cell <= 0xFFFFFF), "cells are colours");
}

// The units are arbitrary, so surrogates without a partner occur. Decoding directly and going
// through UTF-8 must treat them alike, and the code points that result must survive being encoded
// again.
void checkUtf16(Input& in) {
    std::u16string text;
    for (int n = in.byte() % 16; n > 0; --n)
        text += static_cast<char16_t>(in.byte() | (in.byte() << 8));
    const std::u32string points = decodeUtf16(std::u16string_view(text));
    require(decodeUtf8(utf8FromUtf16(std::u16string_view(text))) == points,
            "UTF-16 and UTF-8 agree");
    require(decodeUtf16(std::u16string_view(utf16FromUtf8<char16_t>(encodeUtf8(points)))) == points,
            "the code points round-trip");
}

}  // namespace

// The entry point libFuzzer calls for each input. All checks draw on the same Input, so their
// order, and how many bytes each one takes, decide what the later ones see: changing either gives
// saved inputs another meaning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    checkChannelOperations(in);
    checkConversion(in);
    checkScaling(in);
    checkUtf16(in);
    checkCompactPage(in);
    return 0;
}
