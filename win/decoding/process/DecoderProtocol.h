#pragma once

#include "Handles.h"
#include "DecodedImage.h"
#include "PictureDecoder.h"

#include <cstdint>

// How the program and its decoder process talk: a control block in a small shared section, an
// event for each direction, and two sections per picture: the file's bytes in, and the cells,
// which the decoder process writes straight into a section the program makes once it knows the
// picture's size.
namespace kromatex::win::decoder {

// Names, in the decoder process's environment, the handles it inherits: the control section, the
// request and reply events and the program's process (for waiting on it), as decimal numbers.
constexpr const wchar_t* kHandlesVariable = L"KROMATEX_DECODER_HANDLES";

// What the user is told of a decoder process that failed: one that faults, hangs or answers
// nonsense, and one that runs out of memory, whether the system holds it to the job's limit
// (Windows: its allocations fail and it says so) or not (Wine: it is stopped when its time is up).
constexpr const wchar_t* kStoppedReason =
    L"the picture could not be decoded (its decoder stopped: it failed, ran out of memory or "
    L"took too long)";

// The program asks: decode the file's bytes in `section`; write the cells into `section` (0: into
// the section of the last such request, which is large enough).
enum class Stage : std::uint32_t { Decode = 1, Cells = 2 };

// A cells section up to this size stays mapped in both processes for the next loads: mapping and
// touching fresh shared memory costs more than decoding into memory already at hand.
constexpr std::uint64_t kKeptCellBytes = std::uint64_t{128} << 20;

// The cells section as one process maps it (the view keeps the section), kept for the next loads.
struct MappedCells {
    UniqueView view;
    std::uint64_t bytes = 0;
};
// The decoder answers: a section for `width` x `height` cells, please; the cells are written;
// no picture, for `reason`.
enum class Answer : std::uint32_t { Sized = 1, Decoded = 2, Failed = 3 };

struct ControlBlock {
    // Written by the program.
    Stage stage;
    std::uint64_t section;  // a handle valid in the decoder process
    std::uint64_t size;     // of the file's bytes
    ColorValue background;
    std::uint32_t scale;  // 1, 2, 4 or 8: how many times smaller each way a JPEG or WebP is decoded
    std::uint32_t animate;  // 1: every frame of an animation
    // Written by the decoder process; the program trusts none of it.
    // Counts up as an animation's frames are decoded, while the program waits: work going on.
    volatile LONG progress;
    Answer answer;
    std::int32_t width;
    std::int32_t height;  // of all the frames together
    std::uint32_t reasonLength;
    wchar_t reason[512];
    // Of an animation: its frames, stacked in the cells, each of height / frames rows, shown
    // for its delay in milliseconds, and how many times it plays (0: for ever); 1 frame for a
    // still picture.
    std::uint32_t frames;
    std::int32_t plays;
    std::uint32_t cutShort;  // 1: the file ended before its pixels, the cells are what decoded
    std::int32_t delays[codecs::kMostFrames];
};

}  // namespace kromatex::win::decoder
