#pragma once

#include "DecoderProcess.h"
#include "PictureTable.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kromatex::win {

// Reads and decodes pictures for a surface on a thread of its own, with a decoder process that
// only that thread talks to, so that whoever asks never waits. The newest request wins: each
// request has a stop of its own, which the next request sets, so that the older one ends
// wherever it is (before its file is read, while it is read, before or while it is decoded) and
// its result is never given.
class PictureLoader {
  public:
    struct Result {
        std::uint64_t ticket;
        std::wstring path;  // empty for bytes
        PictureTable::ReadOutcome outcome;
    };

    PictureLoader();
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Where the loader tells that a result waits: `message`, with nothing in it, posted to
    // `window`. Set once, before the first request.
    void notify(HWND window, UINT message);
    // Loads the picture `path` names over the surface's `background`; with `animate`, every
    // frame of an animation.
    void request(std::wstring path, ColorValue background, bool animate, std::uint64_t ticket);
    // The same for a picture's bytes (pasted, say).
    void request(std::vector<std::uint8_t> bytes, ColorValue background, bool animate,
                 std::uint64_t ticket);
    // The newest result not yet taken, if any.
    std::optional<Result> take();
    // The decoding whose memory a surface gives back (from any thread).
    PictureDecoding& decoding() { return decoder_; }

  private:
    struct Request {
        std::wstring path;
        std::optional<std::vector<std::uint8_t>> bytes;  // read from the path where there are none
        ColorValue background;
        bool animate;
        std::uint64_t ticket;
        std::shared_ptr<UniqueHandle> stop;  // set when a newer request comes, or the loader ends
        std::wstring problem;                // why there is no stop
    };
    void enqueue(Request request);
    void serve();

    DecoderProcess decoder_;
    std::mutex mutex_;
    std::condition_variable requested_;
    std::optional<Request> next_;
    std::shared_ptr<UniqueHandle> current_;  // the stop of the request being served
    std::optional<Result> result_;           // waits for the window to take it
    std::uint64_t newest_ = 0;
    HWND window_ = nullptr;
    UINT message_ = 0;
    bool ending_ = false;
    std::thread thread_;  // last: it starts once everything it uses is there
};

}  // namespace kromatex::win
