/*
 * Builds a bitmap file in memory as a string of bytes and writes it out as base64. The constructor
 * lays a finished header before zeroed pixels, put fills single rows in whatever order they come,
 * and keepRows closes up the rows kept and corrects the header to match. Places in the file are
 * worked out from the same two sizes, of the header and of a padded row, so the counted length and
 * the text made agree.
 */
#include "CellMap.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kromatex {

namespace {

// Lowest byte first, whatever the machine's own order: 300 in four bytes is 2C 01 00 00. The
// string must already reach to `at + bytes`, as nothing is appended.
void putLittleEndian(std::string& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::size_t CellMap::headerBytes(bool alpha) {
    return 14 + (alpha ? 108 : 40);  // the file header, and the bitmap's: version 4 for alpha
}

std::size_t CellMap::rowBytes(int columns, bool alpha) {
    const std::size_t bytes = static_cast<std::size_t>(columns) * (alpha ? 4 : 3);
    // Five columns of 24 bits are 15 bytes, padded to 16; with alpha a row is a multiple of four
    // already.
    return (bytes + 3) / 4 * 4;  // rows end on four bytes
}

// Must follow the constructor's size and base64()'s padding. For 5 columns and 2 rows without
// alpha: 54 + 16 * 2 = 86 bytes, in 29 groups of three, so 116 characters.
std::size_t CellMap::base64Length(int columns, int rows, bool alpha) {
    const std::size_t bytes = headerBytes(alpha) + rowBytes(columns, alpha) * rows;
    return (bytes + 2) / 3 * 4;
}

CellMap::CellMap(int columns, int rows, bool alpha)
    : columns_(columns),
      rows_(rows),
      alpha_(alpha),
      bitmap_(headerBytes(alpha) + rowBytes(columns, alpha) * static_cast<std::size_t>(rows),
              '\0') {
    // The zeros the bitmap starts with also serve as row padding, and as the pixels of rows never
    // put: black, or transparent with alpha.
    const std::size_t pixels = rowBytes(columns, alpha) * static_cast<std::size_t>(rows);
    bitmap_[0] = 'B';
    bitmap_[1] = 'M';
    putLittleEndian(bitmap_, 2, static_cast<std::uint32_t>(bitmap_.size()), 4);
    putLittleEndian(bitmap_, 10, static_cast<std::uint32_t>(headerBytes(alpha)), 4);
    putLittleEndian(bitmap_, 14, alpha ? 108 : 40, 4);
    putLittleEndian(bitmap_, 18, static_cast<std::uint32_t>(columns), 4);
    // A negative height tells readers that the first row stored is the top one, which lets put use
    // `y` as the row's place directly.
    putLittleEndian(bitmap_, 22, static_cast<std::uint32_t>(-rows), 4);  // top to bottom
    putLittleEndian(bitmap_, 26, 1, 2);
    putLittleEndian(bitmap_, 28, alpha ? 32 : 24, 2);
    putLittleEndian(bitmap_, 30, alpha ? 3 : 0, 4);  // bit fields, for the alpha's mask
    putLittleEndian(bitmap_, 34, static_cast<std::uint32_t>(pixels), 4);
    // Without alpha the pixels begin at byte 54, just where the masks would be written.
    if (!alpha) return;
    // The masks of red, green, blue and alpha, in sRGB.
    putLittleEndian(bitmap_, 54, 0x00FF0000, 4);
    putLittleEndian(bitmap_, 58, 0x0000FF00, 4);
    putLittleEndian(bitmap_, 62, 0x000000FF, 4);
    putLittleEndian(bitmap_, 66, 0xFF000000, 4);
    putLittleEndian(bitmap_, 70, 0x73524742, 4);  // "sRGB"
}

void CellMap::put(int y, std::span<const ColorValue> cells,
                  const std::function<ColorValue(ColorValue)>& colorOf) {
    if (y < 0 || y >= rows_) return;
    char* out = bitmap_.data() + headerBytes(alpha_) + rowBytes(columns_, alpha_) * y;
    // Cells beyond the last column are dropped; a shorter row leaves its remaining pixels as they
    // were.
    const std::size_t count = std::min(cells.size(), static_cast<std::size_t>(columns_));
    for (std::size_t x = 0; x < count; ++x) {
        const ColorValue color = colorOf(cells[x]);
        // Tested before the channels are taken, as the low 24 bits of -1 would come out as white.
        const bool shown = color != kOutside;
        // Blue, green, red (and alpha), from a colour value of red in its lowest byte.
        *out++ = static_cast<char>(shown ? (color >> 16) & 0xFF : 0);
        *out++ = static_cast<char>(shown ? (color >> 8) & 0xFF : 0);
        *out++ = static_cast<char>(shown ? color & 0xFF : 0);
        if (alpha_) *out++ = static_cast<char>(shown ? 0xFF : 0);
    }
}

// Here `rows` counts within one frame, and a number that is negative or would remove nothing
// changes nothing. Of 3 frames in 30 rows, keeping 6 moves rows 10-15 to 6-11 and 20-25 to 12-17,
// leaving 18. Source and target can overlap, hence memmove; going upwards, no frame is overwritten
// before it has been moved.
void CellMap::keepRows(int rows, int frames) {
    const int frameRows = rows_ / std::max(frames, 1);
    if (rows < 0 || rows >= frameRows) return;
    const std::size_t stride = rowBytes(columns_, alpha_), header = headerBytes(alpha_);
    for (int k = 1; k < frames; ++k)
        std::memmove(bitmap_.data() + header + stride * static_cast<std::size_t>(k) * rows,
                     bitmap_.data() + header + stride * static_cast<std::size_t>(k) * frameRows,
                     stride * static_cast<std::size_t>(rows));
    rows *= std::max(frames, 1);
    rows_ = rows;
    const std::size_t pixels = rowBytes(columns_, alpha_) * static_cast<std::size_t>(rows);
    bitmap_.resize(headerBytes(alpha_) + pixels);
    // The file's size, the height and the pixels' size are the header fields that depend on the
    // rows.
    putLittleEndian(bitmap_, 2, static_cast<std::uint32_t>(bitmap_.size()), 4);
    putLittleEndian(bitmap_, 22, static_cast<std::uint32_t>(-rows), 4);
    putLittleEndian(bitmap_, 34, static_cast<std::uint32_t>(pixels), 4);
}

std::string CellMap::base64() const {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bitmap_.size() + 2) / 3 * 4);
    // Reads past the end give zero bits, which complete the last group.
    const auto byte = [this](std::size_t i) {
        return i < bitmap_.size()
                   ? static_cast<std::uint32_t>(static_cast<unsigned char>(bitmap_[i]))
                   : 0u;
    };
    for (std::size_t i = 0; i < bitmap_.size(); i += 3) {
        const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        text += kDigits[(group >> 18) & 63];
        text += kDigits[(group >> 12) & 63];
        // A last group of two bytes ends in one '=', a group of one byte in two.
        text += i + 1 < bitmap_.size() ? kDigits[(group >> 6) & 63] : '=';
        text += i + 2 < bitmap_.size() ? kDigits[group & 63] : '=';
    }
    return text;
}

}  // namespace kromatex
