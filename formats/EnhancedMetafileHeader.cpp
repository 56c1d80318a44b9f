#include "HeaderReaders.h"

namespace kromatex::formats {

// Its records must each lie inside the declared size and end with the end record, so that
// playing it back never runs past the file.
void readEnhancedMetafileHeader(Bytes bytes, PictureDescription& description) {
    const std::uint64_t declared = le(bytes, 48, 4);
    if (declared > bytes.size() || le(bytes, 4, 4) > declared) {
        description.problem = "the metafile is shorter than it declares";
        return;
    }
    constexpr std::uint32_t kEndRecord = 14;
    for (std::uint64_t at = 0; at + 8 <= declared;) {
        const std::uint64_t size = le(bytes, at + 4, 4);
        if (size < 8 || size % 4 != 0 || at + size > declared) {
            description.problem = "a metafile record lies outside the file";
            return;
        }
        if (le(bytes, at, 4) == kEndRecord) return;
        at += size;
    }
    description.problem = "the metafile has no end record";
}

}  // namespace kromatex::formats
