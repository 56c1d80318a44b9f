#pragma once

#include <string>

namespace kromatex {

// The texts a conversion reads, as UTF-8; they go into the page exactly as they stand.
struct ConversionSettings {
    std::string header;
    std::string footer;
    std::string bgcolor;

    static ConversionSettings defaults();
};

}  // namespace kromatex
