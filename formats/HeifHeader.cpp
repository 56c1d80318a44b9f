#include "CheckedArithmetic.h"
#include "HeaderReaders.h"

#include <algorithm>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace kromatex::formats {

PictureKind heifKindOf(Bytes bytes) {
    if (bytes.size() < 16 || !std::equal(bytes.begin() + 4, bytes.begin() + 8, "ftyp"))
        return PictureKind::Unknown;
    const std::size_t boxEnd = std::min<std::size_t>(bytes.size(), be(bytes, 0, 4));
    bool heif = false;
    // The major brand, then the compatible ones after the minor version.
    for (std::size_t at = 8; at + 4 <= boxEnd; at += at == 8 ? 8 : 4) {
        const std::string_view brand(reinterpret_cast<const char*>(&bytes[at]), 4);
        if (brand == "avif" || brand == "avis") return PictureKind::Avif;
        constexpr std::array<std::string_view, 7> kHevc = {"heic", "heix", "heim", "heis",
                                                           "hevc", "hevx", "mif1"};
        for (const std::string_view hevc : kHevc) heif = heif || brand == hevc;
    }
    return heif ? PictureKind::Heif : PictureKind::Unknown;
}

std::optional<BoxHeader> boxHeaderAt(Bytes bytes, std::uint64_t at) {
    if (at > bytes.size() || bytes.size() - at < 8) return std::nullopt;
    std::uint64_t size = be(bytes, at, 4), header = 8;
    if (size == 1) {
        size = std::uint64_t{be(bytes, at + 8, 4)} << 32 | be(bytes, at + 12, 4);
        header = 16;
    } else if (size == 0) {
        size = bytes.size() - at;
    }
    if (size < header) return std::nullopt;
    return BoxHeader{{reinterpret_cast<const char*>(&bytes[at + 4]), 4}, header, size};
}

namespace {

// One box of the file: its type and what it holds, within the bytes at hand.
struct Box {
    std::string_view type;
    Bytes content;
};

// The boxes one after another in `bytes`; a box that claims more than there is ends the list.
std::vector<Box> boxesIn(Bytes bytes) {
    std::vector<Box> boxes;
    for (std::uint64_t at = 0;;) {
        const auto box = boxHeaderAt(bytes, at);
        if (!box || box->size > bytes.size() - at) break;
        boxes.push_back({box->type, bytes.subspan(at + box->header, box->size - box->header)});
        at += box->size;
    }
    return boxes;
}

std::optional<Bytes> boxOf(const std::vector<Box>& boxes, std::string_view type) {
    for (const Box& box : boxes)
        if (box.type == type) return box.content;
    return std::nullopt;
}

// Reads numbers of a box's content in turn, big-endian; reading past the end leaves it not ok.
class Fields {
  public:
    explicit Fields(Bytes bytes) : bytes_(bytes) {}
    std::uint64_t next(int size) {
        if (size == 0) return 0;
        if (at_ + size > bytes_.size()) {
            ok_ = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) value = value << 8 | bytes_[at_ + i];
        at_ += size;
        return value;
    }
    std::string_view type() {
        if (at_ + 4 > bytes_.size()) {
            ok_ = false;
            return {};
        }
        at_ += 4;
        return {reinterpret_cast<const char*>(&bytes_[at_ - 4]), 4};
    }
    bool ok() const { return ok_; }

  private:
    Bytes bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Where a piece of an item's data lies: in the file, or in the meta box's idat.
struct Extent {
    int construction;  // 0: the file; 1: idat
    std::uint64_t offset, length;
};

// The extents of every item, by its number, in their order; libheif joins an item's extents
// into its data.
std::vector<std::pair<std::uint64_t, std::vector<Extent>>> itemExtentsOf(Bytes iloc) {
    std::vector<std::pair<std::uint64_t, std::vector<Extent>>> items;
    Fields fields(iloc);
    const int version = static_cast<int>(fields.next(1));
    fields.next(3);
    const int sizes = static_cast<int>(fields.next(1)), more = static_cast<int>(fields.next(1));
    const int offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
    const int indexSize = version == 1 || version == 2 ? more & 15 : 0;
    const std::uint64_t count = fields.next(version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < count && fields.ok(); ++i) {
        const std::uint64_t id = fields.next(version < 2 ? 2 : 4);
        const int construction =
            version == 1 || version == 2 ? static_cast<int>(fields.next(2) & 15) : 0;
        fields.next(2);  // data reference
        const std::uint64_t base = fields.next(baseSize);
        const std::uint64_t extents = fields.next(2);
        std::vector<Extent> pieces;
        for (std::uint64_t e = 0; e < extents && fields.ok(); ++e) {
            fields.next(indexSize);
            const std::uint64_t offset = fields.next(offsetSize), length = fields.next(lengthSize);
            if (const auto at = checkedSum({base, offset}))
                pieces.push_back(Extent{construction, *at, length});
        }
        if (fields.ok()) items.emplace_back(id, std::move(pieces));
    }
    return items;
}

// The first `most` bytes of an item's data, its extents joined; fewer where they run out.
std::vector<std::uint8_t> itemData(const std::vector<Extent>& extents, Bytes file, Bytes idat,
                                   std::size_t most) {
    std::vector<std::uint8_t> data;
    for (const Extent& extent : extents) {
        const Bytes within = extent.construction == 1 ? idat : file;
        if (extent.construction > 1 || extent.offset >= within.size()) break;
        const std::uint64_t length = std::min(
            {extent.length, within.size() - extent.offset, std::uint64_t{most - data.size()}});
        data.insert(data.end(), within.begin() + static_cast<std::ptrdiff_t>(extent.offset),
                    within.begin() + static_cast<std::ptrdiff_t>(extent.offset + length));
        if (data.size() == most || length < extent.length) break;
    }
    return data;
}

// The output size a derived image's data states: a grid's or an overlay's.
std::optional<PixelSize> derivedSizeOf(std::string_view type, Bytes data) {
    Fields fields(data);
    fields.next(1);  // version
    const bool wide = fields.next(1) & 1;
    fields.next(type == "grid" ? 2 : 8);  // rows and columns, or the canvas's fill
    const std::uint64_t width = fields.next(wide ? 4 : 2), height = fields.next(wide ? 4 : 2);
    if (!fields.ok()) return std::nullopt;
    return PixelSize{static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)};
}

// Whether `size` has more pixels than `than`; a product too large for 64 bits has more.
bool morePixels(const PixelSize& size, const std::optional<PixelSize>& than) {
    if (!than) return true;
    const auto area = checkedProduct(
        {static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height)});
    const auto other = checkedProduct(
        {static_cast<std::uint64_t>(than->width), static_cast<std::uint64_t>(than->height)});
    return !area ? other.has_value() : other && *area > *other;
}

}  // namespace

// The size of the picture libheif will make: the primary image's extent (ispe), or, for a grid or
// an overlay, the output size its data states (all of its extents joined, as libheif joins
// them), which the decoder allocates whatever the extent says. Where an image of the file is
// larger still (a tile, which is decoded whole, or an auxiliary image's grid), that one, so that
// every image the decode holds is within the limits. Only sizes read from the structure itself
// are given.
void readHeifHeader(Bytes bytes, PictureDescription& description) {
    const auto meta = boxOf(boxesIn(bytes), "meta");
    if (!meta || meta->size() < 4) return;
    const std::vector<Box> inMeta = boxesIn(meta->subspan(4));
    const auto pitm = boxOf(inMeta, "pitm");
    const auto iinf = boxOf(inMeta, "iinf");
    const auto iprp = boxOf(inMeta, "iprp");
    if (!pitm || !iinf || !iprp) return;
    Fields primaryField(*pitm);
    const int primaryVersion = static_cast<int>(primaryField.next(1));
    primaryField.next(3);
    const std::uint64_t primary = primaryField.next(primaryVersion == 0 ? 2 : 4);
    // Every item's type, from its item information entry.
    std::vector<std::pair<std::uint64_t, std::string_view>> types;
    Fields entries(*iinf);
    const int infoVersion = static_cast<int>(entries.next(1));
    entries.next(3);
    entries.next(infoVersion == 0 ? 2 : 4);
    for (const Box& infe :
         boxesIn(iinf->subspan(std::min<std::size_t>(iinf->size(), infoVersion == 0 ? 6 : 8)))) {
        if (infe.type != "infe") continue;
        Fields entry(infe.content);
        const int version = static_cast<int>(entry.next(1));
        entry.next(3);
        if (version < 2) continue;
        const std::uint64_t id = entry.next(version == 2 ? 2 : 4);
        entry.next(2);  // protection
        const std::string_view type = entry.type();
        if (entry.ok()) types.emplace_back(id, type);
    }
    // Every image extent, and which of them is the primary item's.
    const std::vector<Box> inProperties = boxesIn(*iprp);
    const auto ipco = boxOf(inProperties, "ipco");
    const auto ipma = boxOf(inProperties, "ipma");
    if (!ipco || !ipma) return;
    const std::vector<Box> properties = boxesIn(*ipco);
    const auto extentOf = [&](const Box& box) -> std::optional<PixelSize> {
        Fields fields(box.content);
        fields.next(4);
        const std::uint64_t width = fields.next(4), height = fields.next(4);
        if (box.type != "ispe" || !fields.ok()) return std::nullopt;
        return PixelSize{static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)};
    };
    std::optional<PixelSize> largest, primaryExtent;
    for (const Box& property : properties)
        if (const auto extent = extentOf(property); extent && morePixels(*extent, largest))
            largest = extent;
    Fields associations(*ipma);
    const int associationVersion = static_cast<int>(associations.next(1));
    const bool wideIndex = associations.next(3) & 1;
    const std::uint64_t associated = associations.next(4);
    for (std::uint64_t i = 0; i < associated && associations.ok(); ++i) {
        const std::uint64_t id = associations.next(associationVersion < 1 ? 2 : 4);
        const std::uint64_t count = associations.next(1);
        for (std::uint64_t k = 0; k < count && associations.ok(); ++k) {
            const std::uint64_t index =
                associations.next(wideIndex ? 2 : 1) & (wideIndex ? 0x7FFF : 0x7F);
            if (id == primary && index >= 1 && index <= properties.size())
                if (const auto extent = extentOf(properties[index - 1])) primaryExtent = extent;
        }
    }
    // Every derived image (the primary's, an auxiliary alpha or depth image's) is made at the
    // size its data states, from all of its extents.
    std::optional<PixelSize> shown = primaryExtent;
    const auto iloc = boxOf(inMeta, "iloc");
    const Bytes idat = boxOf(inMeta, "idat").value_or(Bytes{});
    const auto extents =
        iloc ? itemExtentsOf(*iloc) : std::vector<std::pair<std::uint64_t, std::vector<Extent>>>{};
    for (const auto& [id, type] : types) {
        if (type != "grid" && type != "iovl") continue;
        const auto item = std::find_if(extents.begin(), extents.end(),
                                       [id = id](const auto& entry) { return entry.first == id; });
        if (item == extents.end()) continue;
        const std::vector<std::uint8_t> data = itemData(item->second, bytes, idat, 16);
        const auto derived = derivedSizeOf(type, data);
        if (!derived) continue;
        if (id == primary) shown = derived;
        if (morePixels(*derived, largest)) largest = derived;
    }
    if (!shown) return;
    description.size = largest && morePixels(*largest, shown) ? largest : shown;
}

}  // namespace kromatex::formats
