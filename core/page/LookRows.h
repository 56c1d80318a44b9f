#pragma once

// The rows of the bold and filled looks.
#include "ElementRows.h"
#include "FillColors.h"

#include <optional>

namespace kromatex::form {

// The looks' elements: rows in <b> for the bold look; in the filled look, each cell's background
// in a span, inside a span that gives the strokes' colour.
constexpr std::string_view kBoldOpen = "<b>";
constexpr std::string_view kBoldClose = "</b>";
constexpr std::string_view kStrokesOpen = "<span style=color:";
constexpr std::string_view kFillOpen = "<span style=background:#";
constexpr std::string_view kSpanClose = "</span>";
constexpr std::string_view kSpanEndTag = ">";
// What element a cell of the bold or filled look stands in. Filled colour cells are known by
// their background and strokes; background cells stand in the `bgcolor` element as in the default
// look, which in the filled look no colour cell shares.
struct LookElement {
    std::int64_t key;
    ColorValue color;  // of the character, or of a filled cell's background
    bool filled;       // a filled colour cell, with these strokes
    Strokes strokes;
};

class LookKeys {
  public:
    explicit LookKeys(const ConversionSettings& settings) : keys_(settings.bgcolor) {
        if (settings.fill) fill_.emplace(settings.bold);
    }
    LookElement of(ColorValue value) const {
        if (!fill_ || value < 0)
            return {fill_ ? kFilledBackground : keys_.of(value), value, false, Strokes::Light};
        const FilledCell cell = fill_->of(value);
        return {cell.background | (std::int64_t{static_cast<int>(cell.strokes)} << 24),
                cell.background, true, cell.strokes};
    }

  private:
    ElementKeys keys_;
    std::optional<FillColors> fill_;
};

// The rows of the bold and filled looks. Each row closes its own elements, so that they nest in
// the row's <b> and a page halted after any row is well formed.
template <typename Row, typename Message>
class LookRowConverter {
  public:
    LookRowConverter(const ConversionSettings& settings, Message& message)
        : bgcolor_(asciiText(settings.bgcolor)),
          keys_(settings),
          bold_(settings.bold),
          message_(message) {}

    void beginRow(Row& row) {
        if (bold_) row.put(kBoldOpen);
    }
    bool leavesAnElementOpen() const { return false; }
    void closeOpenElement(Row&) {}
    void endRow(Row& row) {
        closeElement(row);
        closeStrokes(row);
        if (bold_) row.put(kBoldClose);
    }

    void convert(std::span<const ColorValue> cells, Row& row) {
        std::size_t x = 0;
        while (x < cells.size()) {
            const ColorValue value = cells[x];
            const LookElement element = keys_.of(value);
            if (element.key != openKey_) openElement(element, row);
            const std::size_t run = runLength(cells.subspan(x), value);
            message_.put(row, run);
            x += run;
        }
    }

  private:
    void openElement(const LookElement& element, Row& row) {
        closeElement(row);
        openKey_ = element.key;
        openIsSpan_ = element.filled;
        if (!element.filled) {
            if (element.color < 0) {
                row.put(kOpenBackground);
                row.put(bgcolor_);
            } else {
                row.put(kOpenColor);
                writeColorText(element.color, row.reserve(6));
                row.commit(6);
            }
            row.put(kEndTag);
            return;
        }
        if (!strokesOpen_ || openStrokes_ != element.strokes) {
            closeStrokes(row);
            row.put(kStrokesOpen);
            row.put(element.strokes == Strokes::Light ? kLightStrokes : kDarkStrokes);
            row.put(kSpanEndTag);
            strokesOpen_ = true;
            openStrokes_ = element.strokes;
        }
        row.put(kFillOpen);
        writeColorText(element.color, row.reserve(6));
        row.commit(6);
        row.put(kSpanEndTag);
    }

    void closeElement(Row& row) {
        if (openKey_ == kNoElement) return;
        row.put(openIsSpan_ ? kSpanClose : kClose);
        openKey_ = kNoElement;
    }
    void closeStrokes(Row& row) {
        if (!strokesOpen_) return;
        row.put(kSpanClose);
        strokesOpen_ = false;
    }

    std::string bgcolor_;
    LookKeys keys_;
    bool bold_;
    Message& message_;
    std::int64_t openKey_ = kNoElement;
    bool openIsSpan_ = false;
    bool strokesOpen_ = false;
    Strokes openStrokes_ = Strokes::Light;
};

}  // namespace kromatex::form
