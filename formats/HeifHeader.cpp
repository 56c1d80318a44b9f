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

// Where the data of an item lies (its first extent): in the file, or in the meta box's idat.
struct ItemData {
    int construction;  // 0: the file; 1: idat
    std::uint64_t offset, length;
};

std::optional<ItemData> itemDataOf(Bytes iloc, std::uint32_t item) {
    Fields fields(iloc);
    const int version = static_cast<int>(fields.next(1));
    fields.next(3);
    const int sizes = static_cast<int>(fields.next(1)), more = static_cast<int>(fields.next(1));
    const int offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
    const int indexSize = version == 1 || version == 2 ? more & 15 : 0;
    const std::uint64_t items = fields.next(version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < items && fields.ok(); ++i) {
        const std::uint64_t id = fields.next(version < 2 ? 2 : 4);
        const int construction =
            version == 1 || version == 2 ? static_cast<int>(fields.next(2) & 15) : 0;
        fields.next(2);  // data reference
        const std::uint64_t base = fields.next(baseSize);
        const std::uint64_t extents = fields.next(2);
        std::optional<ItemData> first;
        for (std::uint64_t e = 0; e < extents && fields.ok(); ++e) {
            fields.next(indexSize);
            const std::uint64_t offset = fields.next(offsetSize), length = fields.next(lengthSize);
            if (e == 0) first = ItemData{construction, base + offset, length};
        }
        if (id == item && fields.ok()) return first;
    }
    return std::nullopt;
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

}  // namespace

// The size of the picture libheif will make: the primary image's extent (ispe), or, for a grid or
// an overlay, the output size its data states, which the decoder allocates whatever the extent
// says. Where an image of the file is larger still (a tile, which is decoded whole), that one,
// so that every image the decode holds is within the limits. Only sizes read from the structure
// itself are given.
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
    // The primary item's type, from its item information entry.
    std::string_view primaryType;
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
        if (entry.ok() && id == primary) primaryType = type;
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
        if (const auto extent = extentOf(property);
            extent &&
            (!largest || extent->width * extent->height > largest->width * largest->height))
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
    std::optional<PixelSize> shown = primaryExtent;
    if (primaryType == "grid" || primaryType == "iovl") {
        const auto iloc = boxOf(inMeta, "iloc");
        const auto data =
            iloc ? itemDataOf(*iloc, static_cast<std::uint32_t>(primary)) : std::nullopt;
        const Bytes within =
            data && data->construction == 1 ? boxOf(inMeta, "idat").value_or(Bytes{}) : bytes;
        if (data && data->construction <= 1 && data->offset < within.size())
            shown = derivedSizeOf(
                primaryType,
                within.subspan(data->offset, std::min<std::uint64_t>(
                                                 data->length, within.size() - data->offset)));
    }
    if (!shown) return;
    description.size = largest && largest->width * largest->height > shown->width * shown->height
                           ? largest
                           : shown;
}

}  // namespace kromatex::formats
