// Feeds the conversion random surfaces, settings and messages, and the colour channel operations
// random inputs, checking what must always hold.
#include "HtmlText.h"
#include "convertPicture.h"
#include "mdlBin.h"

#include "GridSurface.h"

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
    std::uint8_t byte() { return size_ ? (--size_, *data_++) : 0; }
    std::uint32_t word() {
        return byte() | (byte() << 8) | (byte() << 16) | (std::uint32_t{byte()} << 24);
    }
    double number() {
        std::uint64_t bits = word() | (std::uint64_t{word()} << 32);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string text(std::size_t most) {
        std::string out;
        for (std::size_t n = byte() % (most + 1); n > 0 && size_; --n)
            out += static_cast<char>(byte());
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void checkChannelOperations(Input& in) {
    const double value = in.number();
    try {
        const std::string bits = mdlBin::decToBin(value);
        require(bits.find_first_not_of("01") == std::string::npos, "decToBin writes binary digits");
        require(!(value >= 2147483648.0), "decToBin refuses values beyond 32 bits");
        require(bits.empty() == !(value >= 1), "decToBin is empty below 1");
    } catch (const std::overflow_error&) {
        require(value >= 2147483647.5 || std::isinf(value), "only large values overflow");
    }
    const std::string text = in.text(40);
    try {
        const bool binary = mdlBin::isBinary(text);
        require(text.find_first_not_of("0123456789") == std::string::npos,
                "isBinary reads digits only");
        require(binary == (text.find_first_not_of("01") == std::string::npos), "isBinary answers");
        const double decoded = mdlBin::binToDec(text);
        require(binary || decoded == 0, "binToDec of a non-binary text is 0");
    } catch (const std::invalid_argument&) {
        require(text.find_first_not_of("0123456789") != std::string::npos,
                "only non-digits are refused");
    }
    const std::int32_t color = static_cast<std::int32_t>(in.word() & 0x01FFFFFF);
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
    const int width = in.byte() % 24, height = in.byte() % 8;
    std::vector<ColorValue> pixels(static_cast<std::size_t>(width) * height);
    const std::uint8_t palette = 1 + in.byte() % 8;
    for (auto& p : pixels) {
        const std::uint8_t pick = in.byte() % (palette + 1);
        p = pick == 0 ? testing::kTransparent
                      : static_cast<ColorValue>((pick * 0x2F1B07u) & 0xFFFFFF);
    }
    const testing::GridSurface surface(width, height, pixels);
    ConversionSettings settings{in.text(16), in.text(16), in.text(12)};
    const std::string messageBytes = in.text(12);
    std::u32string message;
    for (const char c : messageBytes)
        message += static_cast<char32_t>(static_cast<std::uint8_t>(c) * 37u);
    if (message.empty()) message = U"#";
    testing::LinesPage page;
    const std::uint8_t start = in.byte();
    MessageCycler cycler(message.size(), start);
    const RunOutcome outcome = convertPicture(page, surface, settings, message, cycler, {});
    require(outcome.end == RunEnd::Completed, "the run completes");
    require(page.lines.size() == static_cast<std::size_t>(height) + 2,
            "a line per row, header and footer");
    require(page.lines.front() == settings.header && page.lines.back() == settings.footer,
            "header and footer");
    // Without its tags, every row holds exactly the next message characters, one a cell.
    const std::string backgroundTag = "<font color=\"" + settings.bgcolor + "\">";
    const auto isColourTag = [](const std::string& row, std::size_t at) {
        if (row.compare(at, 14, "<font color=\"#") != 0 || row.size() < at + 22) return false;
        for (std::size_t i = at + 14; i < at + 20; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(row[i]))) return false;
        return row.compare(at + 20, 2, "\">") == 0;
    };
    std::size_t next = start < message.size() ? start : 0;
    for (int y = 0; y < height; ++y) {
        const std::string& row = page.lines[1 + y];
        require(row.size() >= 4 && row.compare(row.size() - 4, 4, "<br>") == 0,
                "every row ends in <br>");
        std::size_t cells = 0;
        for (std::size_t at = 0; at < row.size() - 4;) {
            if (row.compare(at, 7, "</font>") == 0) {
                at += 7;
            } else if (row.compare(at, backgroundTag.size(), backgroundTag) == 0) {
                at += backgroundTag.size();
            } else if (isColourTag(row, at)) {
                at += 22;
            } else {
                const std::string character = htmlCharacter(message[next]);
                require(row.compare(at, character.size(), character) == 0,
                        "the next message character");
                at += character.size();
                next = (next + 1) % message.size();
                ++cells;
            }
        }
        require(cells == static_cast<std::size_t>(width), "one character per cell");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    checkChannelOperations(in);
    checkConversion(in);
    return 0;
}
