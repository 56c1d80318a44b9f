// Feeds the reading of picture headers arbitrary bytes: it must answer without reading out of
// bounds, what it answers must hold together, and the forms it makes for the system's decoders
// must read back as what they were made from.
#include "BitmapLayout.h"
#include "PackedBitmap.h"
#include "PictureDescription.h"
#include "Require.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kromatex::formats;
    const std::span<const std::uint8_t> bytes(data, size);
    const PictureDescription description = describePicture(bytes);
    if (description.size && !description.problem)
        require(description.size->width >= 0 && description.size->height >= 0,
                "a declared size is never negative, or the file is refused");
    require(description.orientation >= 1 && description.orientation <= 8,
            "orientations are 1 to 8");
    if (description.kind == PictureKind::Icon || description.kind == PictureKind::Cursor) {
        require(description.bestImage < std::max<std::size_t>(1, bytes[4] | (bytes[5] << 8)),
                "the best icon image is one of the directory's");
        require(description.problem ||
                    description.bestImageAt + description.bestImageSize <= bytes.size(),
                "the best icon image lies in the file");
    }
    // The bitmap layout's promises, which the decoder relies on: the pixel data of an
    // uncompressed bitmap lies in the file, the masks are single runs that do not overlap.
    const auto bitmap = bitmapLayoutOf(bytes);
    if (const auto* layout = std::get_if<BitmapLayout>(&bitmap)) {
        require(layout->width > 0 && layout->height > 0 && layout->pixelsAt <= bytes.size(),
                "a bitmap's sides are positive and its pixels begin within the file");
        for (std::size_t k = 0; k < layout->masks.size(); ++k)
            for (std::size_t other = 0; other < k; ++other)
                require(!(layout->masks[k] & layout->masks[other]), "a bitmap's masks overlap");
        require(layout->palette.size() <= 256, "a bitmap has at most 256 colours");
    }
    if (const auto& metafile = description.metafile) {
        require(!description.problem, "only a metafile without a problem is played");
        const auto placeable = asPlaceableMetafile(bytes, *metafile);
        const PictureDescription again = describePicture(placeable);
        require(again.kind == PictureKind::Metafile && !again.problem && again.metafile &&
                    again.metafile->placeable,
                "a metafile made placeable is one that passes the checks");
    }
    // The clipboard's packed bitmaps: the file made of one holds it whole, and says where its
    // pixels begin within it.
    if (const auto file = bitmapFileOfPackedBitmap(bytes)) {
        require(file->size() == bytes.size() + 14 &&
                    std::equal(bytes.begin(), bytes.end(), file->begin() + 14),
                "the bitmap file holds the packed bitmap");
        const PictureDescription again = describePicture(*file);
        require(again.kind == PictureKind::Bitmap, "a packed bitmap makes a bitmap file");
    }
    return 0;
}
