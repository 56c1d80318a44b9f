#pragma once

#include "ColorValue.h"

#include <string>
#include <vector>

namespace kromatex::testing {

// Pictures with what photos have: smooth light, edges, texture, grain, dark and bright parts and
// saturated colours, drawn anew by code.
struct Photo {
    std::string name;
    int width, height;
    std::vector<ColorValue> pixels;  // rows top to bottom
};

// A landscape, a portrait, a market stall and a night street, each `width` pixels wide.
std::vector<Photo> makePhotos(int width);

}  // namespace kromatex::testing
