/*
 * Turns message characters into ASCII page text and reads a colour value back from an attribute. A
 * message character goes through the markup and blank cases first, then the range tables, which
 * decide whether its numeric reference is wrapped in an element one cell wide. Whole texts take
 * another path, through the UTF-8 decoder, where only characters beyond ASCII are replaced.
 * Nothing here keeps state between calls.
 */
#include "HtmlText.h"

#include "Utf8.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>
#include <cstdint>

namespace kromatex {

namespace {

// Other characters give -1, so a caller can tell a bad digit by its sign.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string htmlCharacter(char32_t c) {
    switch (c) {
        case U'&':
            return "&amp;";
        case U'<':
            return "&lt;";
        case U'>':
            return "&gt;";
        default:
            break;
    }
    // C1's control characters too, which HTML would read as Windows-1252 letters.
    if (showsAsBlank(c)) return "&nbsp;";
    // Blanks and 0x7F have returned by now, so this leaves 0x21 to 0x7E.
    if (c < 0x7F) return std::string(1, static_cast<char>(c));
    // Surrogates and values above 0x10FFFF stand for no character, so the replacement character
    // fills their cell.
    const bool representable = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (!representable) return numericReference(kReplacementCharacter);
    // Must come before the next test, which is also true for these emoji and would put them in the
    // other element.
    if (showsInColoursOfItsOwn(c)) return "<k-e>" + numericReference(c) + "</k-e>";
    if (takesOtherThanOneCell(c)) return "<k-w>" + numericReference(c) + "</k-w>";
    return numericReference(c);
}

namespace {

// Ranges of code points, first and last, in order.
using CodeRange = std::pair<char32_t, char32_t>;

// The ranges must be sorted and must not overlap: the last one starting at or before c is then the
// only one that can hold it. In the emoji table, 0x23F0 finds 0x23E9 to 0x23F3 and is inside;
// 0x2400 finds the same range but lies past its end.
bool inRanges(std::span<const CodeRange> ranges, char32_t c) {
    const auto range =
        std::upper_bound(ranges.begin(), ranges.end(), c,
                         [](char32_t value, const CodeRange& r) { return value < r.first; });
    return range != ranges.begin() && c <= std::prev(range)->second;
}

// The wide emoji.
constexpr CodeRange kWideEmoji[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F5},   {0x26FA, 0x26FA},
    {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274E},   {0x2753, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},
    {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B55},   {0x1F004, 0x1F004},
    {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7FF}, {0x1F900, 0x1F9FF},
    {0x1FA70, 0x1FAFF},
};

}  // namespace

bool showsInColoursOfItsOwn(char32_t c) {
    return inRanges(kWideEmoji, c);
}

bool takesOtherThanOneCell(char32_t c) {
    // The other wide characters, and those of no width of their own.
    static constexpr CodeRange kOthers[] = {
        {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x0610, 0x061A},
        {0x064B, 0x065F},   {0x1100, 0x115F},   {0x1AB0, 0x1AFF},   {0x1DC0, 0x1DFF},
        {0x200B, 0x200F},   {0x2060, 0x2064},   {0x20D0, 0x20FF},   {0x2329, 0x232A},
        {0x2E80, 0x303E},   {0x3041, 0x4DBF},   {0x4E00, 0xA4CF},   {0xA960, 0xA97F},
        {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE00, 0xFE0F},   {0xFE10, 0xFE19},
        {0xFE20, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
        {0x17000, 0x18CFF}, {0x1AFF0, 0x1B2FF}, {0x1F200, 0x1F265}, {0x20000, 0x3FFFD},
        {0xE0100, 0xE01EF}};
    return showsInColoursOfItsOwn(c) || inRanges(kOthers, c);
}

std::string numericReference(char32_t c) {
    return "&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";";
}

// Markup characters stay as they are, unlike in htmlCharacter, so tags in the text remain tags.
std::string asciiText(std::string_view utf8) {
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (std::all_of(utf8.begin(), utf8.end(), ascii)) return std::string(utf8);
    std::string text;
    text.reserve(utf8.size() + utf8.size() / 2);
    for (const char32_t c : decodeUtf8(utf8)) {
        if (c < 0x80)
            text += static_cast<char>(c);
        else
            text += numericReference(c);
    }
    return text;
}

std::optional<ColorValue> colorOfAttribute(std::string_view attribute) {
    // The exact length keeps the digit indices 1 to 6 below within the text.
    if (attribute.size() != 7 || attribute[0] != '#') return std::nullopt;
    ColorValue color = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const int high = hexDigit(attribute[1 + 2 * channel]);
        const int low = hexDigit(attribute[2 + 2 * channel]);
        if (high < 0 || low < 0) return std::nullopt;
        // The first pair, red, goes into the lowest byte: "#FF8000" gives 0x0080FF.
        color |= (high * 16 + low) << (8 * channel);
    }
    return color;
}

}  // namespace kromatex
