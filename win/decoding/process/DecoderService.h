#pragma once

#include "DecodedImage.h"

#include <cstdint>
#include <functional>
#include <span>

// The decoder process's side of the conversation that DecoderProcess holds with it.
namespace kromatex::win {

// Whether this process was started as a decoder process by the program (the program hands it the
// handles it needs; nothing that a user types makes a process one).
bool isDecoderProcess();

// Fault injection for tests: runs on the bytes of every picture before it is decoded, and may
// tell of progress as a decoder does. The programs pass none.
using DecoderFaults =
    std::function<void(std::span<const std::uint8_t> bytes, const codecs::FrameProgress& progress)>;

// The decoder process's work: answers the program's requests until the program ends. Returns the
// process's exit code.
int serveDecoding(const DecoderFaults& faults = {});

}  // namespace kromatex::win
