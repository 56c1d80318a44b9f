/*
 * Draws a page of characters as pixels, and works out beforehand whether the picture would stay
 * within its limits. The checks turn a picture's size into cells, the cells into pixels, and a
 * refusal into a sentence that can name the widest page that fits. The painter then takes one row
 * of cells at a time, pairs each cell with the next message character, and mixes two colours by
 * the character's coverage. The message position lives in the caller's cycler, so rows must be
 * painted from top to bottom.
 */
#include "PagePicture.h"

#include "FillColors.h"
#include "HtmlText.h"
#include "PageRows.h"
#include "ScaledSurface.h"

#include <optional>

namespace kromatex {

namespace {

// Adding 127 before the division rounds to the nearest value, so coverage 0 gives exactly `under`
// and 255 exactly `over`. White under black at coverage 128 gives (255 * 127 + 127) / 255 = 127.
std::uint8_t blend(int under, int over, int coverage) {
    return static_cast<std::uint8_t>((under * (255 - coverage) + over * coverage + 127) / 255);
}

}  // namespace

std::optional<std::string> pagePictureProblem(std::int64_t columns, std::int64_t rows,
                                              std::u32string_view message, std::string_view bgcolor,
                                              std::optional<int> widestFitting, int mostSide) {
    if (message.empty()) return "an empty message draws nothing";
    if (!colorOfAttribute(bgcolor))
        return "a picture's background is the page's bgcolor, which must then be written #RRGGBB";
    // Widened to 64 bits before multiplying, since the pixel count of a large page would not fit
    // an int.
    const std::uint64_t width = static_cast<std::uint64_t>(columns) * kCellPixelsWide,
                        height = static_cast<std::uint64_t>(rows) * kCellPixelsHigh;
    const std::string fitting =
        widestFitting
            ? "a page of at most " + std::to_string(*widestFitting) + " characters a row fits"
            : std::string("a width makes it smaller");
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width * height > kMostPicturePixels)
        return "the picture would be " + size + " pixels; it may have at most 100 million (" +
               fitting + ")";
    if (mostSide > 0 && (width > static_cast<std::uint64_t>(mostSide) ||
                         height > static_cast<std::uint64_t>(mostSide)))
        return "the picture would be " + size + " pixels; a WebP picture may have at most " +
               std::to_string(mostSide) + " a side (" + fitting + ")";
    return std::nullopt;
}

std::optional<std::string> pagePictureProblemOf(int width, int height, int columns,
                                                double cellAspect,
                                                const ConversionSettings& settings,
                                                std::u32string_view message, int mostSide) {
    const PageSize cells = scaledPageSize(width, height, columns, cellAspect);
    // With no width given, the advice is about a page that would have one, so its cell shape is
    // asked for with a column count of 1; rowLayoutOf only tests that the count is above 0.
    const double widthCells =
        columns > 0 ? cellAspect : rowLayoutOf(settings, 1, std::nullopt).cellAspect;
    return pagePictureProblem(cells.columns, cells.rows, message, settings.bgcolor,
                              widestPagePicture(width, height, widthCells, mostSide), mostSide);
}

// A binary search, which works because pixels never shrink as columns grow. For 10000 x 10000
// pixels in cells of 6/11, 1666 columns make 909 rows and 9996 x 9999 pixels, which fits; 1667
// make 10002 x 9999, over 100 million. The result is 0 when not even one column fits.
int widestPagePicture(int width, int height, double cellAspect, int mostSide) {
    const auto fits = [&](int columns) {
        const PageSize cells = scaledPageSize(width, height, columns, cellAspect);
        const std::uint64_t wide = std::uint64_t{static_cast<unsigned>(cells.columns)} *
                                   kCellPixelsWide,
                            high =
                                std::uint64_t{static_cast<unsigned>(cells.rows)} * kCellPixelsHigh;
        return wide * high <= kMostPicturePixels &&
               (mostSide <= 0 || (wide <= static_cast<std::uint64_t>(mostSide) &&
                                  high <= static_cast<std::uint64_t>(mostSide)));
    };
    int most = 0;
    for (int low = 1, high = std::max(width, 1); low <= high;) {
        const int middle = low + (high - low) / 2;
        if (fits(middle)) {
            most = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return most;
}

// The message is copied, but the cycler and shapes are held by reference and must outlive the
// painter.
PagePainter::PagePainter(const ConversionSettings& settings, std::u32string_view message,
                         MessageCycler& cycler, CharacterShapes& shapes)
    : message_(message),
      cycler_(cycler),
      shapes_(shapes),
      background_(colorOfAttribute(settings.bgcolor).value_or(0)) {
    if (settings.fill) fill_.emplace(settings.bold);
}

// Each character's shape is asked for once and then kept; blanks get zero coverage without asking.
// The reference stays valid as the map grows, because an unordered_map does not move its elements.
const CellCoverage& PagePainter::coverageOf(char32_t c) {
    auto found = coverage_.find(c);
    if (found == coverage_.end())
        found =
            coverage_.emplace(c, showsAsBlank(c) ? CellCoverage{} : shapes_.coverageOf(c)).first;
    return found->second;
}

void PagePainter::paintRow(std::span<const ColorValue> cells, std::span<std::uint8_t> pixels) {
    const std::size_t stride = cells.size() * kCellPixelsWide * 3;
    for (std::size_t x = 0; x < cells.size(); ++x) {
        // Uncovered cells use up a character too, which keeps the message in step with the grid.
        const CellCoverage& coverage = coverageOf(message_[cycler_.nextIndex()]);
        // Under the character, and what it is drawn in at full coverage.
        ColorValue under = background_, over = background_;
        int alpha = 255;
        // A negative cell is one the picture does not cover: both colours stay the page's
        // background, so its character leaves no mark.
        if (cells[x] >= 0 && fill_) {
            const FilledCell cell = fill_->of(cells[x]);
            under = cell.background;
            over = cell.strokes == Strokes::Light ? 0xFFFFFF : 0x000000;
            alpha = cell.strokes == Strokes::Light ? kLightStrokesAlpha : kDarkStrokesAlpha;
        } else if (cells[x] >= 0) {
            over = cells[x];
        }
        for (int y = 0; y < kCellPixelsHigh; ++y) {
            std::uint8_t* out = &pixels[y * stride + x * kCellPixelsWide * 3];
            for (int i = 0; i < kCellPixelsWide; ++i, out += 3) {
                // The strokes' alpha scales the shape's coverage: a fully covered pixel under
                // light strokes gets (255 * 51 + 127) / 255 = 51, a fifth of white.
                const int covered = (coverage[y * kCellPixelsWide + i] * alpha + 127) / 255;
                // Channel 1 is red, so counting down from 3 writes blue, green, red.
                for (int channel = 0; channel < 3; ++channel)
                    out[channel] =
                        blend(channelOf(under, 3 - channel), channelOf(over, 3 - channel), covered);
            }
        }
    }
}

}  // namespace kromatex
