#include "convertPicture.h"

#include "CellMap.h"
#include "FillColors.h"
#include "HtmlText.h"
#include "Rounding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

namespace kromatex {

namespace {

constexpr std::string_view kClose = "</font>";
constexpr std::string_view kOpenBackground = "<font color=\"";
constexpr std::string_view kOpenColor = "<font color=\"#";
constexpr std::string_view kEndTag = "\">";
constexpr std::string_view kRowEnd = "<br>";
constexpr std::string_view kColorTag = "</font><font color=\"#000000\">";
// The looks' elements: rows in <b> for the bold look; in the filled look, each cell's background
// in a span, inside a span that gives the strokes' colour.
constexpr std::string_view kBoldOpen = "<b>";
constexpr std::string_view kBoldClose = "</b>";
constexpr std::string_view kStrokesOpen = "<span style=color:";
constexpr std::string_view kFillOpen = "<span style=background:#";
constexpr std::string_view kSpanClose = "</span>";
constexpr std::string_view kSpanEndTag = ">";
// The element of a page that states its rows' height.
constexpr std::string_view kRowsClose = "</div>";

std::string rowsOpen(int rowPixels) {
    return "<div style=\"line-height:" + std::to_string(rowPixels) + "px\">";
}

// Elements are shared by neighbouring cells whose colour attributes are the same ignoring case.
// An element is known by a key: the colour value its attribute names, or kPlainBackground for a
// background attribute that names no colour.
constexpr std::int64_t kNoElement = -2;
constexpr std::int64_t kPlainBackground = -1;
// A background cell of the filled look, which no colour cell shares.
constexpr std::int64_t kFilledBackground = -3;

// The row being built: a byte buffer that grows before each piece is put into it.
class RowText {
  public:
    void clear() { used_ = 0; }
    char* reserve(std::size_t extra) {
        if (used_ + extra > buffer_.size())
            buffer_.resize(std::max(2 * buffer_.size(), used_ + extra));
        return buffer_.data() + used_;
    }
    void commit(std::size_t count) { used_ += count; }
    void put(std::string_view text) {
        std::memcpy(reserve(text.size()), text.data(), text.size());
        commit(text.size());
    }
    std::string_view text() const { return {buffer_.data(), used_}; }

  private:
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// What the rows of a page would take, counted as the row writers write them: the estimate's row.
class RowBytes {
  public:
    void clear() { used_ = 0; }
    char* reserve(std::size_t extra) {
        if (extra > scratch_.size()) scratch_.resize(extra);
        return scratch_.data();
    }
    void commit(std::size_t count) { used_ += count; }
    void put(std::string_view text) { used_ += text.size(); }
    std::size_t size() const { return used_; }

  private:
    std::vector<char> scratch_;
    std::size_t used_ = 0;
};

// What the lines of a page would take, CR LF included.
class PageBytes {
  public:
    bool writeLine(std::string_view text) {
        bytes_ += text.size() + 2;
        return true;
    }
    bool writeRow(const RowBytes& row) {
        bytes_ += row.size() + 2;
        return true;
    }
    // A line of `size` bytes, counted without being made.
    bool writeLineOf(std::size_t size) {
        bytes_ += size + 2;
        return true;
    }
    std::string failure() const { return {}; }
    std::uint64_t bytes() const { return bytes_; }

  private:
    std::uint64_t bytes_ = 0;
};

bool writeRow(PageOutput& page, const RowText& row) {
    return page.writeLine(row.text());
}
bool writeRow(PageBytes& page, const RowBytes& row) {
    return page.writeRow(row);
}

// The message's characters as the estimate counts them: the mean bytes of a character each.
class MessageBytes {
  public:
    explicit MessageBytes(std::u32string_view message) {
        std::uint64_t bytes = 0;
        for (const char32_t c : message) bytes += htmlCharacter(c).size();
        bytesPerCharacter_ = message.empty() ? 0 : static_cast<double>(bytes) / message.size();
    }
    void put(RowBytes&, std::size_t count) { characters_ += count; }
    std::uint64_t bytes() const {
        return static_cast<std::uint64_t>(bytesPerCharacter_ * static_cast<double>(characters_));
    }

  private:
    double bytesPerCharacter_ = 0;
    std::uint64_t characters_ = 0;
};

// The message as page text, repeated often enough that a long run of cells takes its characters
// with a few large copies.
class MessageRing {
  public:
    MessageRing(std::u32string_view message, MessageCycler& cycler)
        : cycler_(cycler), length_(message.size()) {
        if (length_ == 0) return;
        std::string period;
        std::vector<std::uint32_t> offsets;
        for (const char32_t c : message) {
            offsets.push_back(static_cast<std::uint32_t>(period.size()));
            period += htmlCharacter(c);
        }
        singleBytes_ = period.size() == length_;
        const std::size_t repeats = 1 + (kRingCharacters + length_ - 1) / length_;
        ringLength_ = repeats * length_;
        rewind_ = ringLength_ - length_;
        ring_.reserve(repeats * period.size());
        for (std::size_t i = 0; i < repeats; ++i) {
            if (!singleBytes_)
                for (const std::uint32_t offset : offsets)
                    ringOffsets_.push_back(static_cast<std::uint32_t>(ring_.size() + offset));
            ring_ += period;
        }
        ringOffsets_.push_back(static_cast<std::uint32_t>(ring_.size()));
        ring_.append(kShortCopy, '\0');  // so that a short run is always one fixed-size copy
        MessageCycler probe = cycler;    // the position moves only when characters are handed out
        next_ = probe.nextIndex();
    }

    // Hands the message position back once the run is over.
    ~MessageRing() {
        if (!handedOut_) return;
        const std::size_t next = length_ == 0 ? 0 : next_ % length_;
        cycler_.setPosition(length_ == 0 ? 1 : (next == 0 ? length_ : next));
    }
    MessageRing(const MessageRing&) = delete;
    MessageRing& operator=(const MessageRing&) = delete;

    // Puts the next `count` characters into the row.
    void put(RowText& row, std::size_t count) {
        if (count == 0) return;
        handedOut_ = true;
        if (length_ == 0) return;
        while (count > 0) {
            const std::size_t take = std::min(count, ringLength_ - next_);
            const std::size_t begin = byteOffset(next_);
            const std::size_t size = byteOffset(next_ + take) - begin;
            // Short runs, the common case in photos, copy a fixed size past their end.
            char* out = row.reserve(size + kShortCopy);
            if (size <= kShortCopy)
                std::memcpy(out, ring_.data() + begin, kShortCopy);
            else
                std::memcpy(out, ring_.data() + begin, size);
            row.commit(size);
            count -= take;
            next_ += take;
            // Stepping back whole periods keeps at least kRingCharacters ahead without a division.
            if (next_ >= rewind_) next_ -= rewind_;
        }
    }

  private:
    static constexpr std::size_t kRingCharacters = 4096;
    static constexpr std::size_t kShortCopy = 16;

    std::size_t byteOffset(std::size_t index) const {
        return singleBytes_ ? index : ringOffsets_[index];
    }

    MessageCycler& cycler_;
    std::size_t length_;
    bool singleBytes_ = true;
    std::string ring_;
    std::vector<std::uint32_t> ringOffsets_;  // where each character starts, for multi-byte texts
    std::size_t ringLength_ = 0;              // characters in the ring
    std::size_t rewind_ = 0;                  // all periods of the ring but one
    std::size_t next_ = 0;                    // ring index of the next character
    bool handedOut_ = false;
};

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
std::size_t runLength(std::span<const ColorValue> cells, ColorValue value) {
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

// A page that states its rows holds them in blocks of kRowBlock rows, each a pre of the rows' own
// font as wide as its rows, whose rows end in line breaks of their own: a block out of view is
// then skipped by the browser at its stated height, and drawn where it comes into view, pixel
// for pixel as rows of elements with <br> between them (its paint reaches 2 px past its edges,
// where the filled look's backgrounds overhang the last row).
constexpr int kRowBlock = 16;

// The start of a block's pre: the rows' own font, as wide as its rows.
constexpr std::string_view kRowsPre = "<pre style=\"font:inherit;margin:0;width:max-content;";

// The height a block of `rows` rows states for the browser to keep while it skips the block.
std::string statedHeight(int rows, int rowPixels) {
    return "contain-intrinsic-size:auto 0px auto " + std::to_string(rows * rowPixels) + "px";
}

std::string rowBlockOpen(int rows, int rowPixels) {
    return std::string(kRowsPre) + "content-visibility:auto;overflow-clip-margin:2px;" +
           statedHeight(rows, rowPixels) + "\">";
}
constexpr std::string_view kRowBlockClose = "</pre>";

// The rows of a surface, written to a Page (PageOutput, or PageBytes to count them); what comes
// around them is the caller's. A halt ends the rows after the row it comes in.
// `closeAtEnd`: an element left open after the last row is closed, as an animation's frames
// close theirs.
template <template <typename, typename> typename Converter, typename Page, typename Row,
          typename Message>
RunOutcome convertRows(Page& page, const PictureSurface& surface,
                       const ConversionSettings& settings, Message& message,
                       const ConversionCallbacks& callbacks, bool closeAtEnd) {
    const int width = std::max(surface.width(), 0);
    const int height = std::max(surface.height(), 0);
    const std::int64_t cellCount = static_cast<std::int64_t>(width) * height;
    const bool blocks = settings.rowPixels > 0;
    std::vector<ColorValue> scratch(static_cast<std::size_t>(width));
    Row row;
    Converter<Row, Message> converter(settings, message);
    std::int64_t cellsDone = 0;
    const auto failed = [&page] { return RunOutcome{RunEnd::WriteFailed, page.failure()}; };
    // A block ends with its last row; one that a halt ends, after the rows written.
    const auto closeBlock = [&] {
        row.clear();
        converter.closeOpenElement(row);
        row.put(kRowBlockClose);
        return writeRow(page, row);
    };

    for (int y = 0; y < height; ++y) {
        if (callbacks.chgProgress) callbacks.chgProgress(percentDone(cellsDone, cellCount));
        if (blocks && y % kRowBlock == 0 &&
            !page.writeLine(rowBlockOpen(std::min(kRowBlock, height - y), settings.rowPixels)))
            return failed();
        row.clear();
        converter.beginRow(row);
        const std::span<const ColorValue> cells = surface.readRow(y, scratch);
        for (int x = 0; x < width; x += kCellsPerCheckpoint) {
            if (callbacks.haltRequested && callbacks.haltRequested()) {
                if (blocks && !closeBlock()) return failed();
                return {RunEnd::Halted, {}};
            }
            if (callbacks.pumpEvents && !callbacks.pumpEvents()) return {RunEnd::Abandoned, {}};
            const int count = std::min(kCellsPerCheckpoint, width - x);
            converter.convert(cells.subspan(x, count), row);
            cellsDone += count;
        }
        converter.endRow(row);
        const bool lastOfBlock = blocks && (y % kRowBlock == kRowBlock - 1 || y == height - 1);
        if (lastOfBlock) {
            converter.closeOpenElement(row);
            row.put(kRowBlockClose);
        } else if (!blocks) {
            row.put(kRowEnd);
        }
        if (!writeRow(page, row)) return failed();
    }
    if (closeAtEnd && converter.leavesAnElementOpen() && !page.writeLine(kClose)) return failed();
    return {RunEnd::Completed, {}};
}

// The rows of the frames: of the one frame a page of elements shows at a time, or of every frame
// of a compact page, each block's maps holding them all.
template <typename Page, typename Row, typename Message>
RunOutcome convertRowsInLook(Page& page, const Animation& frames,
                             const ConversionSettings& settings, Message& message,
                             const ConversionCallbacks& callbacks, bool closeAtEnd) {
    if (settings.compact)
        return convertCompactRows<Page, Row>(page, frames, settings, message, callbacks);
    const PictureSurface& surface = *frames.frames.front();
    return settings.fill || settings.bold
               ? convertRows<LookRowConverter, Page, Row>(page, surface, settings, message,
                                                          callbacks, closeAtEnd)
               : convertRows<RowConverter, Page, Row>(page, surface, settings, message, callbacks,
                                                      closeAtEnd);
}

// The compact page: blocks of kRowBlock rows, each row one line of the message's
// characters in a pre of the rows' own font, coloured through its characters by a picture of the
// block's cells (one pixel a cell, stretched over the block and drawn unsmoothed); in the filled
// look the strokes' colours so, over a second picture, of the cells' backgrounds, under the
// rows. Where the rows are stated, a block out of view is skipped by the browser, at its height.
constexpr std::string_view kMapOpen = "background:url(data:image/bmp;base64,";
constexpr std::string_view kThroughCharacters =
    ";-webkit-background-clip:text;background-clip:text;color:transparent";

// A block's opening line: its texts, with a map after each but the last.
struct CompactOpening {
    std::vector<std::string> texts;
    std::vector<const CellMap*> maps;
};

// A map stretched over its block: of an animation, a strip of every frame, one frame's height
// showing at a time.
std::string mapClose(std::size_t frames) {
    return ") 0 0/100% " + std::to_string(100 * frames) + "%;image-rendering:pixelated";
}

CompactOpening compactOpening(const ConversionSettings& settings, int rows, std::size_t frames,
                              const CellMap* characters, const CellMap* backgrounds) {
    const std::string mapEnd = mapClose(frames);
    const std::string skipped = settings.rowPixels > 0 ? ";content-visibility:auto;" +
                                                             statedHeight(rows, settings.rowPixels)
                                                       : std::string();
    const std::string pre =
        std::string(kRowsPre) + (settings.bold ? "font-weight:bold;" : "") + std::string(kMapOpen);
    const std::string preEnd = mapEnd + std::string(kThroughCharacters);
    if (!settings.fill) return {{pre, preEnd + skipped + "\">"}, {characters}};
    return {{"<div style=\"width:max-content;" + std::string(kMapOpen),
             mapEnd + skipped + "\">" + pre, preEnd + "\">"},
            {backgrounds, characters}};
}

bool writeOpening(PageOutput& page, const CompactOpening& opening) {
    std::string line = opening.texts[0];
    for (std::size_t i = 0; i < opening.maps.size(); ++i)
        line += opening.maps[i]->base64() + opening.texts[i + 1];
    return page.writeLine(line);
}

// Counted from the maps' sizes alone (`rows` of every frame together): an estimate makes no map.
// The characters' map has no alpha; the filled look's backgrounds, the second map, have.
bool writeOpening(PageBytes& page, const CompactOpening& opening, int columns, int rows) {
    std::size_t bytes = CellMap::base64Length(columns, rows, false);
    if (opening.maps.size() == 2) bytes += CellMap::base64Length(columns, rows, true);
    for (const std::string& text : opening.texts) bytes += text.size();
    return page.writeLineOf(bytes);
}

template <typename Page, typename Row, typename Message>
RunOutcome convertCompactRows(Page& page, const Animation& animation,
                              const ConversionSettings& settings, Message& message,
                              const ConversionCallbacks& callbacks) {
    constexpr bool counting = std::is_same_v<Page, PageBytes>;
    const PictureSurface& first = *animation.frames.front();
    const int width = std::max(first.width(), 0);
    const int height = std::max(first.height(), 0);
    const int frames = static_cast<int>(animation.frames.size());
    const std::int64_t cellCount = static_cast<std::int64_t>(width) * height;
    // Cells the picture does not cover show their characters in the bgcolor (which a compact page
    // needs as #RRGGBB), over nothing of their own.
    const ColorValue outside = colorOfAttribute(settings.bgcolor).value_or(0);
    std::optional<FillColors> fill;
    if (settings.fill) fill.emplace(settings.bold);
    const auto characterColor = [&](ColorValue cell) {
        return cell < 0 ? outside : fill ? strokesOver(fill->of(cell)) : cell;
    };
    const auto backgroundColor = [&](ColorValue cell) {
        return cell < 0 ? kOutside : fill->of(cell).background;
    };
    std::vector<ColorValue> scratch(static_cast<std::size_t>(width));
    Row row;
    for (int top = 0; top < height; top += kRowBlock) {
        const int wanted = std::min(kRowBlock, height - top);
        std::optional<CellMap> characters, backgrounds;
        if (!counting) {
            characters.emplace(width, wanted * frames, false);
            if (fill) backgrounds.emplace(width, wanted * frames, true);
        }
        // The block's cells of every frame into its maps, a row at a time, each frame's rows
        // below the frame's before it; a halt ends the block there.
        int rows = 0;
        bool halted = false;
        for (; rows < wanted; ++rows) {
            const int y = top + rows;
            if (callbacks.chgProgress)
                callbacks.chgProgress(percentDone(static_cast<std::int64_t>(y) * width, cellCount));
            if (callbacks.haltRequested && callbacks.haltRequested()) {
                halted = true;
                break;
            }
            if (callbacks.pumpEvents && !callbacks.pumpEvents()) return {RunEnd::Abandoned, {}};
            if constexpr (!counting) {
                for (int k = 0; k < frames; ++k) {
                    const std::span<const ColorValue> cells =
                        animation.frames[static_cast<std::size_t>(k)]->readRow(y, scratch);
                    characters->put(k * wanted + rows, cells, characterColor);
                    if (fill) backgrounds->put(k * wanted + rows, cells, backgroundColor);
                }
            }
        }
        if (rows > 0) {
            bool written = false;
            const std::size_t shown = static_cast<std::size_t>(frames);
            if constexpr (counting) {
                written =
                    writeOpening(page, compactOpening(settings, rows, shown, nullptr, nullptr),
                                 width, rows * frames);
            } else {
                characters->keepRows(rows, frames);
                if (backgrounds) backgrounds->keepRows(rows, frames);
                written = writeOpening(page, compactOpening(settings, rows, shown, &*characters,
                                                            backgrounds ? &*backgrounds : nullptr));
            }
            if (!written) return {RunEnd::WriteFailed, page.failure()};
            for (int y = 0; y < rows; ++y) {
                row.clear();
                message.put(row, static_cast<std::size_t>(width));
                if (!writeRow(page, row)) return {RunEnd::WriteFailed, page.failure()};
            }
            if (!page.writeLine(fill ? "</pre></div>" : "</pre>"))
                return {RunEnd::WriteFailed, page.failure()};
        }
        if (halted) return {RunEnd::Halted, {}};
    }
    return {RunEnd::Completed, {}};
}

// A share of a whole in percent, as CSS keyframes take it: up to four decimals.
std::string percentText(std::uint64_t part, std::uint64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f",
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    std::string percent = text;
    percent.erase(percent.find_last_not_of('0') + 1);
    if (percent.back() == '.') percent.pop_back();
    return percent + "%";
}

// The clock of an animated page: one animation of a number on the page's element, which steps
// from frame to frame for each frame's delay, as many times as the animation plays; where nothing
// plays (a browser asked for less motion) the number stays at the first frame. Every frame follows
// this one clock, so frames keep in step however the browser loads and styles the page.
std::vector<std::string> frameClock(const Animation& animation, std::string_view element) {
    std::uint64_t loop = 0;
    for (const int delay : animation.delays) loop += static_cast<unsigned>(std::max(delay, 1));
    const std::size_t last = animation.frames.size() - 1;
    std::string steps = "@keyframes kromatex-frames{0%{--kromatex-frame:0}";
    std::uint64_t start = 0;
    for (std::size_t k = 1; k <= last; ++k) {
        start += static_cast<unsigned>(std::max(animation.delays[k - 1], 1));
        steps += percentText(start, loop) + "{--kromatex-frame:" + std::to_string(k) + "}";
    }
    // The end holds the last frame, as a picture that stops shows it.
    steps += "100%{--kromatex-frame:" + std::to_string(last) + "}}";
    const std::string name(element);
    return {"@property --kromatex-frame{syntax:\"<number>\";inherits:true;initial-value:0}",
            "." + name + "{animation:" + std::to_string(loop) + "ms step-end " +
                (animation.plays == 0 ? std::string("infinite") : std::to_string(animation.plays)) +
                " forwards kromatex-frames}",
            "@media (prefers-reduced-motion:reduce){." + name + "{animation:none}}", steps};
}

// The style of an animated page: its frames stack in one grid cell, each shown while the clock
// is at its number (its opacity 1 less the square of how far the clock is from it) and never
// else; the first where nothing plays.
std::vector<std::string> animationStyle(const Animation& animation) {
    std::vector<std::string> lines{
        "<style>", ".kromatex-animation{display:grid}",
        ".kromatex-animation>div{grid-area:1/1;opacity:calc(1 - (var(--kromatex-frame) - "
        "var(--kromatex-shown)) * (var(--kromatex-frame) - var(--kromatex-shown)))}"};
    const std::vector<std::string> clock = frameClock(animation, "kromatex-animation");
    lines.insert(lines.end(), clock.begin(), clock.end());
    lines.push_back("</style>");
    return lines;
}

// The style of a compact animation: every block's pictures follow the clock to show that frame's
// part of their strip.
std::vector<std::string> compactAnimationStyle(const Animation& animation) {
    std::vector<std::string> lines{"<style>",
                                   ".kromatex-frames>*,.kromatex-frames pre{background-position:0 "
                                   "calc(var(--kromatex-frame) * 100% / " +
                                       std::to_string(animation.frames.size() - 1) +
                                       ")!important}"};
    const std::vector<std::string> clock = frameClock(animation, "kromatex-frames");
    lines.insert(lines.end(), clock.begin(), clock.end());
    lines.push_back("</style>");
    return lines;
}

// Writes a whole page: the header, the frames' rows (one frame for a still page) inside the
// elements the page needs, and the footer; a halt closes what is open and ends with the footer.
// `convertFrames(frames, callbacks)` writes rows with the message as it starts: of one frame at a
// time, or of all at once for a compact animation, whose blocks hold every frame.
template <typename Page, typename ConvertFrame>
RunOutcome writeWholePage(Page& page, const Animation& animation,
                          const ConversionSettings& settings, std::u32string_view message,
                          const ConversionCallbacks& callbacks, ConvertFrame&& convertFrames) {
    const auto failed = [&page] { return RunOutcome{RunEnd::WriteFailed, page.failure()}; };
    const bool animated = animation.frames.size() > 1;
    const bool oneStrip = animated && settings.compact;
    const bool statesRows = settings.rowPixels > 0;
    std::vector<std::string> opening{asciiText(settings.header)};
    if (!settings.mail && std::any_of(message.begin(), message.end(), takesOtherThanOneCell)) {
        opening.emplace_back(kOneCellStyle);
        // A compact page draws every character through its shape already.
        if (!settings.compact) opening.emplace_back(kShapeInColourStyle);
    }
    if (animated) {
        const std::vector<std::string> style =
            oneStrip ? compactAnimationStyle(animation) : animationStyle(animation);
        opening.insert(opening.end(), style.begin(), style.end());
        opening.push_back(
            std::string(oneStrip ? "<div class=\"kromatex-frames\""
                                 : "<div class=\"kromatex-animation\"") +
            (statesRows ? " style=\"line-height:" + std::to_string(settings.rowPixels) + "px\""
                        : std::string()) +
            ">");
    } else if (statesRows) {
        opening.push_back(rowsOpen(settings.rowPixels));
    }
    for (const std::string& line : opening)
        if (!page.writeLine(line)) return failed();
    const auto writeEnd = [&](bool inFrame) {
        return (!inFrame || page.writeLine(kRowsClose)) &&
               (!(animated || statesRows) || page.writeLine(kRowsClose)) &&
               page.writeLine(asciiText(settings.footer));
    };
    if (oneStrip) {
        const RunOutcome outcome = convertFrames(animation, callbacks);
        if (outcome.end == RunEnd::WriteFailed || outcome.end == RunEnd::Abandoned) return outcome;
        if (!writeEnd(false)) return failed();
        return outcome;
    }
    const std::size_t frames = animation.frames.size();
    for (std::size_t k = 0; k < frames; ++k) {
        if (animated &&
            !page.writeLine("<div style=\"--kromatex-shown:" + std::to_string(k) + "\">"))
            return failed();
        // Progress runs over all frames.
        ConversionCallbacks frameCallbacks = callbacks;
        if (callbacks.chgProgress && animated)
            frameCallbacks.chgProgress = [&callbacks, k, frames](int percent) {
                callbacks.chgProgress(
                    static_cast<int>((static_cast<std::int64_t>(k) * 100 + percent) /
                                     static_cast<std::int64_t>(frames)));
            };
        const RunOutcome outcome =
            convertFrames(stillAnimation(*animation.frames[k]), frameCallbacks);
        if (outcome.end == RunEnd::WriteFailed || outcome.end == RunEnd::Abandoned) return outcome;
        if (outcome.end == RunEnd::Halted) {
            if (!writeEnd(animated)) return failed();
            return outcome;
        }
        if (animated && !page.writeLine(kRowsClose)) return failed();
    }
    if (!writeEnd(false)) return failed();
    return {RunEnd::Completed, {}};
}

// What the page of these frames will hold, counted by the page's own writers.
PageEstimate estimateFrames(const Animation& animation, const ConversionSettings& settings,
                            std::u32string_view message) {
    PageBytes page;
    MessageBytes characters(message);
    std::uint64_t cells = 0;
    writeWholePage(
        page, animation, settings, message, {},
        [&](const Animation& frames, const ConversionCallbacks& callbacks) {
            const PictureSurface& surface = *frames.frames.front();
            cells += std::uint64_t{static_cast<unsigned>(std::max(surface.width(), 0))} *
                     static_cast<unsigned>(std::max(surface.height(), 0)) * frames.frames.size();
            return convertRowsInLook<PageBytes, RowBytes>(page, frames, settings, characters,
                                                          callbacks, animation.frames.size() > 1);
        });
    return {cells, page.bytes() + characters.bytes()};
}

}  // namespace

Animation stillAnimation(const PictureSurface& surface) {
    return {{&surface}, {0}, 1};
}

PageEstimate estimatePage(const PictureSurface& surface, const ConversionSettings& settings,
                          std::u32string_view message) {
    return estimateFrames(stillAnimation(surface), settings, message);
}

PageEstimate estimateAnimation(const Animation& animation, const ConversionSettings& settings,
                               std::u32string_view message) {
    return estimateFrames(animation, settings, message);
}

int percentDone(std::int64_t cellsDone, std::int64_t cellCount) {
    if (cellCount <= 0) return 0;
    const double percent = static_cast<double>(cellsDone) / static_cast<double>(cellCount) * 100.0;
    return static_cast<int>(roundHalfEven(roundHalfEven(percent * 1000.0) / 1000.0));
}

RunOutcome convertPicture(PageOutput& page, const PictureSurface& surface,
                          const ConversionSettings& settings, std::u32string_view message,
                          MessageCycler& cycler, const ConversionCallbacks& callbacks) {
    return convertAnimation(page, stillAnimation(surface), settings, message, cycler, callbacks);
}

std::optional<std::string> compactPageProblem(const ConversionSettings& settings, int columns) {
    if (!settings.compact) return std::nullopt;
    if (!colorOfAttribute(settings.bgcolor))
        return "a compact page paints its transparent parts in the bgcolor, which must then be "
               "written #RRGGBB";
    if (columns > kMostCompactColumns)
        return "a compact page of " + std::to_string(columns) +
               " characters a row is wider than browsers show: it may have at most " +
               std::to_string(kMostCompactColumns) + " (a width makes it narrower)";
    return std::nullopt;
}

RunOutcome convertAnimation(PageOutput& page, const Animation& animation,
                            const ConversionSettings& settings, std::u32string_view message,
                            MessageCycler& cycler, const ConversionCallbacks& callbacks) {
    const int columns = animation.frames.empty() ? 0 : animation.frames.front()->width();
    if (const auto problem = compactPageProblem(settings, columns))
        return {RunEnd::WriteFailed, *problem};
    // Every frame starts the message where the page starts it, so that the text stands still
    // while the colours move; the page goes on from where its first frame ends.
    const MessageCycler start = cycler;
    bool first = true;
    return writeWholePage(page, animation, settings, message, callbacks,
                          [&](const Animation& frames, const ConversionCallbacks& frameCallbacks) {
                              MessageCycler frameCycler = start;
                              RunOutcome outcome;
                              {
                                  MessageRing ring(message, first ? cycler : frameCycler);
                                  outcome = convertRowsInLook<PageOutput, RowText>(
                                      page, frames, settings, ring, frameCallbacks,
                                      animation.frames.size() > 1);
                              }
                              first = false;
                              return outcome;
                          });
}

}  // namespace kromatex
