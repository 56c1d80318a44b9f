#pragma once

#include "PictureDecoder.h"

#include <cstdint>

// How the program and its decoder process talk: a control block in a small shared section, an
// event for each direction, and two sections per picture (the file's bytes in, the cells out).
namespace kromatex::win::decoder {

// Names, in the decoder process's environment, the handles it inherits: the control section, the
// request and reply events and the program's process (for waiting on it), as decimal numbers.
constexpr const wchar_t* kHandlesVariable = L"KROMATEX_DECODER_HANDLES";

// The most a decoder process may commit: the cells of the largest picture and as much again for
// the system's decoders.
constexpr std::uint64_t kMemoryLimit = 2 * kMostPixels * sizeof(ColorValue);

enum class Stage : std::uint32_t { Decode = 1, Deliver = 2 };
enum class Answer : std::uint32_t { Decoded = 1, Failed = 2, Delivered = 3 };

struct ControlBlock {
    // Written by the program.
    Stage stage;
    std::uint64_t section;  // a handle valid in the decoder process
    std::uint64_t size;     // of the file's bytes
    ColorValue background;
    // Written by the decoder process; the program trusts none of it.
    Answer answer;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t reasonLength;
    wchar_t reason[512];
};

}  // namespace kromatex::win::decoder
