#pragma once

#include "convertPicture.h"

#include <string>
#include <vector>

namespace kromatex::form {

// The style of an animated page: its frames stack in one grid cell, each shown while the clock
// is at its number (its opacity 1 less the square of how far the clock is from it) and never
// else; the first where nothing plays.
std::vector<std::string> animationStyle(const Animation& animation);

// The style of a compact animation: every block's pictures follow the clock to show that frame's
// part of their strip.
std::vector<std::string> compactAnimationStyle(const Animation& animation);

}  // namespace kromatex::form
