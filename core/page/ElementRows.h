#pragma once

// The rows of the default look: each run of cells of one colour one font element, which an
// element open at the end of a row carries on into the next.
#include "ColorValue.h"
#include "ConversionSettings.h"
#include "HtmlText.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace kromatex::form {

constexpr std::string_view kClose = "</font>";
constexpr std::string_view kOpenBackground = "<font color=\"";
constexpr std::string_view kOpenColor = "<font color=\"#";
constexpr std::string_view kEndTag = "\">";
constexpr std::string_view kRowEnd = "<br>";
constexpr std::string_view kColorTag = "</font><font color=\"#000000\">";
// Elements are shared by neighbouring cells whose colour attributes are the same ignoring case.
// An element is known by a key: the colour value its attribute names, or kPlainBackground for a
// background attribute that names no colour.
constexpr std::int64_t kNoElement = -2;
constexpr std::int64_t kPlainBackground = -1;
// A background cell of the filled look, which no colour cell shares.
constexpr std::int64_t kFilledBackground = -3;

// The key of the element a cell stands in.
class ElementKeys {
  public:
    explicit ElementKeys(std::string_view bgcolor)
        : background_(colorOfAttribute(bgcolor).value_or(kPlainBackground)) {}
    std::int64_t of(ColorValue value) const { return value < 0 ? background_ : value; }

  private:
    std::int64_t background_;
};

// How many cells from the first have the same value; looks at eight at a time without a branch
// per cell, so that flat pictures go at memory speed.
inline std::size_t runLength(std::span<const ColorValue> cells, ColorValue value) {
    std::size_t run = 1;
    if (cells.size() < 2 || cells[1] != value) return run;  // the common case in a photo
    for (; run + 8 <= cells.size(); run += 8) {
        unsigned differs = 0;
        for (unsigned k = 0; k < 8; ++k) differs |= unsigned{cells[run + k] != value} << k;
        if (differs != 0) return run + static_cast<std::size_t>(std::countr_zero(differs));
    }
    while (run < cells.size() && cells[run] == value) ++run;
    return run;
}

// The rows of the default look: an element open at the end of a row carries on into the next.
// Rows are written into a Row (RowText, or RowBytes to count them) with the characters of a
// Message (MessageRing, or MessageBytes).
template <typename Row, typename Message>
class RowConverter {
  public:
    RowConverter(const ConversionSettings& settings, Message& message)
        : bgcolor_(asciiText(settings.bgcolor)), keys_(settings.bgcolor), message_(message) {}

    void beginRow(Row&) {}
    void endRow(Row&) {}
    // Whether an element is still open after the last row (the footer closes it on a still page).
    bool leavesAnElementOpen() const { return openKey_ != kNoElement; }
    // Closes the element left open, so that the next row opens its own (a block of rows ends).
    void closeOpenElement(Row& row) {
        if (openKey_ == kNoElement) return;
        row.put(kClose);
        openKey_ = kNoElement;
    }

    // Puts the cells into the row; an open element carries on from one call to the next.
    void convert(std::span<const ColorValue> cells, Row& row) {
        std::size_t x = 0;
        while (x < cells.size()) {
            const ColorValue value = cells[x];
            const std::int64_t key = keys_.of(value);
            if (key != openKey_) {
                openElement(value, row);
                openKey_ = key;
            }
            const std::size_t run = runLength(cells.subspan(x), value);
            message_.put(row, run);
            x += run;
        }
    }

  private:
    void openElement(ColorValue value, Row& row) {
        if (value < 0) {
            if (openKey_ != kNoElement) row.put(kClose);
            row.put(kOpenBackground);
            row.put(bgcolor_);
            row.put(kEndTag);
            return;
        }
        // One fixed-size copy of the whole tag, then its six colour digits.
        const std::string_view tag =
            openKey_ == kNoElement ? kColorTag.substr(kClose.size()) : kColorTag;
        char* out = row.reserve(kColorTag.size());
        std::memcpy(out, kColorTag.data() + kColorTag.size() - tag.size(), tag.size());
        writeColorText(value, out + tag.size() - 6 - kEndTag.size());
        row.commit(tag.size());
    }

    std::string bgcolor_;  // as the page holds it: characters beyond ASCII as references
    ElementKeys keys_;
    Message& message_;
    std::int64_t openKey_ = kNoElement;
};

}  // namespace kromatex::form
