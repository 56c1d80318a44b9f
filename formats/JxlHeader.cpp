#include "HeaderReaders.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kromatex::formats {

namespace {

// The codestream's fields are packed least significant bit first; a read past the end gives 0.
class BitReader {
  public:
    explicit BitReader(Bytes bytes) : bytes_(bytes) {}

    std::uint64_t bits(int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i, ++at_) {
            const std::size_t byte = at_ / 8;
            if (byte < bytes_.size() && (bytes_[byte] >> (at_ % 8) & 1)) value |= 1ull << i;
        }
        return value;
    }
    bool flag() { return bits(1) != 0; }

    // A U32 field: two bits choose one of four distributions, each an offset and a count of bits.
    struct Distribution {
        std::uint32_t offset;
        int bits;
    };
    std::uint64_t u32(const std::array<Distribution, 4>& distributions) {
        const Distribution& d = distributions[bits(2)];
        return d.offset + bits(d.bits);
    }

  private:
    Bytes bytes_;
    std::size_t at_ = 0;
};

// A size of the image or its intrinsic size: either multiples of 8 up to 256, or any size, and
// the width stated or given by a ratio to the height.
PixelSize readSize(BitReader& reader) {
    constexpr std::array<BitReader::Distribution, 4> kAnySize{{{1, 9}, {1, 13}, {1, 18}, {1, 30}}};
    const bool small = reader.flag();
    const auto side = [&] {
        return small ? static_cast<std::int64_t>(reader.bits(5) + 1) * 8
                     : static_cast<std::int64_t>(reader.u32(kAnySize));
    };
    const std::int64_t height = side();
    constexpr std::array<std::pair<int, int>, 8> kRatios{
        {{0, 1}, {1, 1}, {12, 10}, {4, 3}, {3, 2}, {16, 9}, {5, 4}, {2, 1}}};
    const auto ratio = kRatios[reader.bits(3)];
    const std::int64_t width = ratio.first == 0 ? side() : height * ratio.first / ratio.second;
    return {width, height};
}

void skipPreviewSize(BitReader& reader) {
    const bool eighths = reader.flag();
    const auto side = [&] {
        if (eighths)
            reader.u32({{{16, 0}, {32, 0}, {1, 5}, {33, 9}}});
        else
            reader.u32({{{1, 6}, {65, 8}, {321, 10}, {1345, 12}}});
    };
    side();
    if (reader.bits(3) == 0) side();
}

// The codestream itself, or its parts in a container's jxlc box or jxlp boxes (each after its
// index); enough of it for the header.
std::vector<std::uint8_t> codestreamOf(Bytes bytes) {
    if (startsWith(bytes, "\xFF\x0A")) return {bytes.begin(), bytes.end()};
    std::vector<std::uint8_t> stream;
    for (std::uint64_t at = 0; stream.size() < 4096;) {
        const auto box = boxHeaderAt(bytes, at);
        if (!box) break;
        // A box cut short holds what there is of it.
        const std::uint64_t end = at + std::min<std::uint64_t>(box->size, bytes.size() - at);
        const std::uint64_t from = at + box->header + (box->type == "jxlp" ? 4 : 0);
        if ((box->type == "jxlc" || box->type == "jxlp") && from < end)
            stream.insert(stream.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                          bytes.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return stream;
}

}  // namespace

// The size as shown (its orientation applied, which the decoder does), whether it is an
// animation and how many times it plays, from the codestream's size header and image metadata.
void readJxlHeader(Bytes bytes, PictureDescription& description) {
    const std::vector<std::uint8_t> stream = codestreamOf(bytes);
    if (!startsWith(stream, "\xFF\x0A")) {
        description.problem = "the file holds no JPEG XL image";
        return;
    }
    BitReader reader(Bytes(stream).subspan(2));
    PixelSize size = readSize(reader);
    if (!reader.flag() && reader.flag()) {  // not all by default, and with extra fields
        const int orientation = 1 + static_cast<int>(reader.bits(3));
        if (orientation > 4) std::swap(size.width, size.height);
        if (reader.flag()) readSize(reader);  // the intrinsic size, which browsers pass over
        if (reader.flag()) skipPreviewSize(reader);
        if (reader.flag()) {
            description.animated = true;
            reader.u32({{{100, 0}, {1000, 0}, {1, 10}, {1, 30}}});  // ticks a second
            reader.u32({{{1, 0}, {1, 8}, {1, 10}, {1, 30}}});
            description.plays = static_cast<int>(reader.u32({{{0, 0}, {0, 3}, {0, 16}, {0, 32}}}));
        }
    }
    description.size = size;
}

}  // namespace kromatex::formats
