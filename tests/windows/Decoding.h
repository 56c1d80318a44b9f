#pragma once

#include "DecoderProcess.h"
#include "PictureDecoding.h"

#include <span>

namespace kromatex::testing {

// One decoder process for the tests' surfaces, as one program has one.
inline win::DecoderProcess& decoderProcess() {
    static win::DecoderProcess decoder;
    return decoder;
}

// Marker files that make the test program's decoder process fail as a faulty system decoder
// would: fault, hang, take memory until it has none, or find none.
constexpr std::string_view kFaultMarker = "KROMATEX TEST: FAULT";
constexpr std::string_view kHangMarker = "KROMATEX TEST: HANG";
// A decode that takes longer than the first deadline, telling of progress as it goes.
constexpr std::string_view kProgressMarker = "KROMATEX TEST: PROGRESS";
constexpr std::string_view kMemoryMarker = "KROMATEX TEST: MEMORY";
// What an allocation does under the job's memory limit on Windows: it fails.
constexpr std::string_view kNoMemoryMarker = "KROMATEX TEST: NO MEMORY";

// Acts on the markers above; the test program's decoder process runs it before every decode.
void injectDecoderFaults(std::span<const std::uint8_t> bytes,
                         const codecs::FrameProgress& progress);

// Decoding in the test's own process, to hold the decoder process to, and to measure it by.
class InProcessDecoding : public win::PictureDecoding {
  public:
    std::variant<win::Picture, win::LoadFailure> decode(
        std::span<const std::uint8_t> bytes, const win::DecodeRequest& request) override {
        const int scale = win::decodeScaleOf(formats::describePicture(bytes), request.page);
        return win::decodePicture(
            bytes, request.background,
            [this](int width, int height) {
                return recycler_.take(static_cast<std::size_t>(width) *
                                      static_cast<std::size_t>(height));
            },
            scale);
    }
    void recycle(win::CellBuffer cells) override { recycler_.keep(std::move(cells)); }

  private:
    win::CellRecycler recycler_;
};

}  // namespace kromatex::testing
