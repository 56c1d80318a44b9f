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
    // An animation's page of elements: without it, an animated page is compact.
    bool elements = false;
    // The rows' height in CSS pixels, stated by an element around them; 0: the browser's own.
    int rowPixels = 0;
    // A page that mail clients keep: every colour on its element, no style element (which they
    // drop), no pictures in data URLs, no script.
    bool mail = false;

    static ConversionSettings defaults();
    // The page for mail of these settings: its looks of elements (not compact, one frame), and
    // where the header and footer are the defaults, a header of inline styles only (the page's
    // black, its font and rows) in place of the body's attributes, which mail clients drop.
    ConversionSettings forMail() const;
};

// The size a page for mail keeps under: Gmail clips a message above 102 kB.
constexpr unsigned kMostMailPageBytes = 100'000;

}  // namespace kromatex
