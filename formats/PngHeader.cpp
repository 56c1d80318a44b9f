#include "HeaderReaders.h"

namespace kromatex::formats {

void readPngHeader(Bytes bytes, PictureDescription& description) {
    description.size = PixelSize{be(bytes, 16, 4), be(bytes, 20, 4)};  // IHDR
}

}  // namespace kromatex::formats
