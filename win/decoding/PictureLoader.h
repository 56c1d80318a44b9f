#pragma once

#include "DecoderProcess.h"
#include "PictureTable.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kromatex::win {

// Reads and decodes pictures for a surface on a thread of its own, with a decoder process that
// only that thread talks to, so that whoever asks never waits. The newest request wins: one
// made while another loads stops the older one's decoding, and the older result is never given.
class PictureLoader {
  public:
    struct Result {
        std::uint64_t ticket;
        std::wstring path;
        PictureTable::ReadOutcome outcome;
    };
    // Runs on the loader's thread with every result not overtaken by a newer request.
    using Done = std::function<void(Result)>;

    explicit PictureLoader(Done done);
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Loads the picture `path` names over the surface's `background`.
    void request(std::wstring path, ColorValue background, std::uint64_t ticket);
    // The decoding whose memory a surface gives back (from any thread).
    PictureDecoding& decoding() { return decoder_; }

  private:
    struct Request {
        std::wstring path;
        ColorValue background;
        std::uint64_t ticket;
    };
    void serve();

    const Done done_;
    DecoderProcess decoder_;
    std::mutex mutex_;
    std::condition_variable requested_;
    std::optional<Request> next_;
    std::uint64_t newest_ = 0;
    bool ending_ = false;
    std::thread thread_;  // last: it starts once everything it uses is there
};

}  // namespace kromatex::win
