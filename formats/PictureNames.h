#pragma once

#include <string_view>

namespace kromatex::formats {

// Whether a file's name ends in the extension of a kind of picture the program reads (or knows,
// as JPEG XL), in any case: what a user's pictures are called, told without reading them.
bool namesAPicture(std::wstring_view name);

}  // namespace kromatex::formats
