#pragma once

#include "DecoderProcess.h"

#include <span>

namespace kromatex::testing {

// One decoder process for the tests' surfaces, as one program has one.
inline win::DecoderProcess& decoderProcess() {
    static win::DecoderProcess decoder;
    return decoder;
}

// Marker files that make the test program's decoder process fail as a faulty system decoder
// would: fault, hang, or take memory until it has none.
constexpr std::string_view kFaultMarker = "KROMATEX TEST: FAULT";
constexpr std::string_view kHangMarker = "KROMATEX TEST: HANG";
constexpr std::string_view kMemoryMarker = "KROMATEX TEST: MEMORY";

// Acts on the markers above; the test program's decoder process runs it before every decode.
void injectDecoderFaults(std::span<const std::uint8_t> bytes);

}  // namespace kromatex::testing
