#include "HeaderReaders.h"

#include <algorithm>
#include <climits>

namespace kromatex::formats {

namespace {

// Record functions.
constexpr std::uint32_t kEndRecord = 0x0000, kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C,
                        kLineTo = 0x0213, kMoveTo = 0x0214, kRectangle = 0x041B, kEllipse = 0x0418,
                        kSetPixel = 0x041F, kRoundRect = 0x061C, kPatBlt = 0x061D, kArc = 0x0817,
                        kPie = 0x081A, kChord = 0x0830, kPolygon = 0x0324, kPolyline = 0x0325,
                        kPolyPolygon = 0x0538, kTextOut = 0x0521, kExtTextOut = 0x0A32,
                        kBitBlt = 0x0922, kStretchBlt = 0x0B23, kDibBitBlt = 0x0940,
                        kDibStretchBlt = 0x0B41, kStretchDib = 0x0F43;
constexpr std::uint32_t kHeaderBytes = 18;

// The smallest rectangle around the points given, in logical units.
class Bounds {
  public:
    void add(std::int32_t x, std::int32_t y) {
        left_ = std::min(left_, x), right_ = std::max(right_, x);
        top_ = std::min(top_, y), bottom_ = std::max(bottom_, y);
    }
    // A rectangle from its corner and its size, either of which may be negative.
    void addArea(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
        add(x, y);
        add(x + width, y + height);
    }
    bool empty() const { return right_ <= left_ || bottom_ <= top_; }
    std::int32_t left() const { return left_; }
    std::int32_t top() const { return top_; }
    std::int32_t width() const { return right_ - left_; }
    std::int32_t height() const { return bottom_ - top_; }

  private:
    std::int32_t left_ = INT_MAX, top_ = INT_MAX, right_ = INT_MIN, bottom_ = INT_MIN;
};

// Adds what a drawing record covers. Parameters stand in reverse order: y before x, the bottom
// right corner before the top left one.
void addDrawing(Bytes record, std::uint32_t function, Bounds& bounds) {
    const auto at = [&record](std::size_t word) { return le16s(record, 6 + 2 * word); };
    const std::size_t words = (record.size() - 6) / 2;
    const auto points = [&](std::size_t first, std::size_t count) {
        for (std::size_t i = 0; i < count && first + 2 * i + 1 < words; ++i)
            bounds.add(at(first + 2 * i), at(first + 2 * i + 1));
    };
    switch (function) {
        case kLineTo:
        case kMoveTo:
            bounds.add(at(1), at(0));
            break;
        case kSetPixel:  // the colour, then y and x
            bounds.addArea(at(3), at(2), 1, 1);
            break;
        case kRectangle:
        case kEllipse:
            bounds.add(at(3), at(2)), bounds.add(at(1), at(0));
            break;
        case kRoundRect:
            bounds.add(at(5), at(4)), bounds.add(at(3), at(2));
            break;
        case kArc:
        case kPie:
        case kChord:
            bounds.add(at(7), at(6)), bounds.add(at(5), at(4));
            break;
        case kPatBlt:  // the raster operation, then height, width, y, x
            bounds.addArea(at(5), at(4), at(3), at(2));
            break;
        case kPolygon:
        case kPolyline:
            points(1, static_cast<std::uint16_t>(at(0)));
            break;
        case kPolyPolygon: {
            const std::size_t polygons = static_cast<std::uint16_t>(at(0));
            std::size_t count = 0;
            for (std::size_t i = 0; i < polygons && 1 + i < words; ++i)
                count += static_cast<std::uint16_t>(at(1 + i));
            points(1 + polygons, count);
            break;
        }
        case kTextOut: {  // the length, the string padded to words, then y and x
            const std::size_t after = 1 + (static_cast<std::uint16_t>(at(0)) + 1) / 2;
            bounds.add(at(after + 1), at(after));
            break;
        }
        case kExtTextOut:  // y, x, the length, the options, a rectangle where they say so
            bounds.add(at(1), at(0));
            if (at(3) & 0x0006) bounds.add(at(4), at(5)), bounds.add(at(6), at(7));
            break;
        case kBitBlt:
        case kDibBitBlt: {
            // The raster operation, y and x of the source, then height, width, y and x; a blit
            // without a bitmap has a word more before them.
            const std::size_t skip = words == 9 ? 1 : 0;
            bounds.addArea(at(skip + 7), at(skip + 6), at(skip + 5), at(skip + 4));
            break;
        }
        case kStretchBlt:
        case kDibStretchBlt: {  // the raster operation, the source's four, the destination's
            const std::size_t skip = words == 11 ? 1 : 0;
            bounds.addArea(at(skip + 9), at(skip + 8), at(skip + 7), at(skip + 6));
            break;
        }
        case kStretchDib:  // the raster operation, the usage, the source's four, the destination's
            bounds.addArea(at(10), at(9), at(8), at(7));
            break;
        default:
            break;
    }
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

bool isStandardMetafileHeader(Bytes bytes) {
    const std::uint32_t type = le(bytes, 0, 2), headerWords = le(bytes, 2, 2),
                        version = le(bytes, 4, 2);
    return bytes.size() >= kHeaderBytes && (type == 1 || type == 2) && headerWords == 9 &&
           (version == 0x100 || version == 0x300);
}

// The records must each lie inside the file and end with the end record, so that playing it
// never runs past the file. Like other readers, the records are read to the end record even
// where the header's size field says less; a file shorter than it says is cut short.
void readMetafileHeader(Bytes bytes, std::size_t header, PictureDescription& description) {
    const auto metafile = bytes.subspan(std::min(header, bytes.size()));
    if (metafile.size() < kHeaderBytes || 2 * std::uint64_t{le(metafile, 6, 4)} > metafile.size()) {
        description.problem = "the metafile is shorter than it declares";
        return;
    }
    const bool standard = header == 0;  // a placeable header gives the size otherwise
    std::optional<std::pair<std::int32_t, std::int32_t>> origin, extent;
    Bounds drawn;
    std::uint64_t at = 2 * std::uint64_t{le(metafile, 2, 2)};
    for (;;) {
        if (at + 6 > metafile.size()) {
            description.problem = "the metafile has no end record";
            return;
        }
        const std::uint64_t size = 2 * std::uint64_t{le(metafile, at, 4)};
        if (size < 6 || at + size > metafile.size()) {
            description.problem = "a metafile record lies outside the file";
            return;
        }
        const std::uint32_t function = le(metafile, at + 4, 2);
        if (function == kEndRecord) break;
        if (standard) {
            const auto record = metafile.subspan(at, size);
            if (function == kSetWindowExt && size >= 10)
                extent = std::pair{le16s(record, 8), le16s(record, 6)};
            else if (function == kSetWindowOrg && size >= 10)
                origin = std::pair{le16s(record, 8), le16s(record, 6)};
            else
                addDrawing(record, function, drawn);
        }
        at += size;
    }
    WindowsMetafile found{header, at + 6, !standard, 0, 0, 0, 0, true};
    if (standard) {
        if (extent && extent->first != 0 && extent->second != 0) {
            found.width = std::abs(extent->first);
            found.height = std::abs(extent->second);
            if (origin) found.left = origin->first, found.top = origin->second;
        } else if (!drawn.empty()) {
            found.left = drawn.left(), found.top = drawn.top();
            found.width = drawn.width(), found.height = drawn.height();
            found.setsExtent = false;
        } else {
            description.problem =
                "the metafile sets no size of its own (no window extent) and draws nothing";
            return;
        }
        description.size = PixelSize{found.width, found.height};
    }
    description.metafile = found;
}

std::vector<std::uint8_t> asPlaceableMetafile(std::span<const std::uint8_t> file,
                                              const WindowsMetafile& metafile) {
    std::vector<std::uint8_t> out;
    if (metafile.placeable) out.assign(file.begin(), file.begin() + metafile.header);
    const Bytes bytes = file.subspan(metafile.header);
    if (!metafile.placeable) {
        put32(out, kPlaceableMetafile);
        put16(out, 0);  // handle
        put16(out, 0);  // bounds: left, top, right, bottom, at 96 units an inch
        put16(out, 0);
        put16(out, static_cast<std::uint32_t>(metafile.width));
        put16(out, static_cast<std::uint32_t>(metafile.height));
        put16(out, 96);
        put32(out, 0);  // reserved
        std::uint32_t checksum = 0;
        for (std::size_t i = 0; i < out.size(); i += 2) checksum ^= out[i] | (out[i + 1] << 8);
        put16(out, checksum);
    }

    // The header of a metafile in memory (type 1, version 3), the only one the player reads.
    const std::size_t header = out.size();
    const std::uint32_t headerWords = le(bytes, 2, 2);
    put16(out, 1);
    put16(out, 9);
    put16(out, 0x300);
    put32(out, 0);  // the size in words, once known
    put16(out, le(bytes, 10, 2));
    put32(out, std::max<std::uint32_t>(le(bytes, 12, 4), 5));
    put16(out, 0);
    if (!metafile.setsExtent) {  // the window that shows what the records draw
        const auto setWindow = [&out](std::uint32_t function, std::int32_t x, std::int32_t y) {
            put32(out, 5);
            put16(out, function);
            put16(out, static_cast<std::uint32_t>(y));
            put16(out, static_cast<std::uint32_t>(x));
        };
        setWindow(kSetWindowOrg, metafile.left, metafile.top);
        setWindow(kSetWindowExt, metafile.width, metafile.height);
    }
    for (std::uint64_t at = 2 * std::uint64_t{headerWords}; at < metafile.end;) {
        const std::uint64_t size = 2 * std::uint64_t{le(bytes, at, 4)};
        const std::size_t record = out.size();
        out.insert(out.end(), bytes.begin() + at, bytes.begin() + at + size);
        // The file's own origin would move the window off what it draws.
        if (!metafile.setsExtent && le(bytes, at + 4, 2) == kSetWindowOrg && size >= 10) {
            out[record + 6] = static_cast<std::uint8_t>(metafile.top);
            out[record + 7] = static_cast<std::uint8_t>(metafile.top >> 8);
            out[record + 8] = static_cast<std::uint8_t>(metafile.left);
            out[record + 9] = static_cast<std::uint8_t>(metafile.left >> 8);
        }
        at += size;
    }
    const std::uint32_t words = static_cast<std::uint32_t>((out.size() - header) / 2);
    for (int i = 0; i < 4; ++i) out[header + 6 + i] = static_cast<std::uint8_t>(words >> (8 * i));
    return out;
}

}  // namespace kromatex::formats
