#pragma once

#include <string>

namespace kromatex {

// The texts a conversion reads, as UTF-8; they go into the page exactly as they stand. The two
// looks are off by default: then each character is drawn in its cell's colour on the page's own
// background.
struct ConversionSettings {
    std::string header;
    std::string footer;
    std::string bgcolor;
    bool fill = false;     // each cell's background in its colour, the character readable over it
    bool bold = false;     // bold characters
    bool animate = false;  // every frame of an animated picture, played in turn on the page
    // Each row one line of text, coloured through its characters by a picture of its cells,
    // which browsers draw many times faster than an element a colour.
    bool compact = false;
    // The rows' height in CSS pixels, stated by an element around them; 0: the browser's own.
    int rowPixels = 0;

    static ConversionSettings defaults();
};

}  // namespace kromatex
