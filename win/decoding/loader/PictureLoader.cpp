/*
 * Passes picture loads to one worker thread through a single waiting slot, and results back
 * through another. A request goes from enqueue to serve, which loads it without holding the mutex,
 * stores the outcome for take and posts the window's message. The mutex guards both slots, the
 * newest ticket and the running load's stop.
 */
#include "PictureLoader.h"

#include "SystemText.h"

namespace kromatex::win {

namespace {

// Does nothing while no load runs (a null pointer) or where the event could not be made (an empty
// handle).
void setStop(const std::shared_ptr<UniqueHandle>& stop) {
    if (stop && *stop) SetEvent(stop->get());
}

}  // namespace

PictureLoader::PictureLoader() : thread_([this] { serve(); }) {}

PictureLoader::~PictureLoader() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
        // Ends the running load early, so that the join below need not wait for a whole decode.
        setStop(current_);
    }
    requested_.notify_all();
    thread_.join();
}

void PictureLoader::notify(HWND window, UINT message) {
    const std::lock_guard lock(mutex_);
    window_ = window;
    message_ = message;
}

void PictureLoader::request(std::wstring path, ColorValue background, bool animate,
                            std::uint64_t ticket) {
    enqueue({std::move(path), std::nullopt, background, animate, ticket, {}, {}});
}

void PictureLoader::request(std::vector<std::uint8_t> bytes, ColorValue background, bool animate,
                            std::uint64_t ticket) {
    enqueue({{}, std::move(bytes), background, animate, ticket, {}, {}});
}

void PictureLoader::enqueue(Request request) {
    // Manual-reset, so that the stop stays set however many waits look at it.
    request.stop = std::make_shared<UniqueHandle>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!*request.stop) request.problem = failedCall(L"CreateEvent");
    {
        const std::lock_guard lock(mutex_);
        newest_ = request.ticket;
        // Replaces a request still waiting: with ticket 5 loading and 6 waiting, 7 stops 5, and 6
        // is never begun.
        next_ = std::move(request);
        setStop(current_);  // what loads now is overtaken, wherever it is
    }
    requested_.notify_all();
}

std::optional<PictureLoader::Result> PictureLoader::take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(result_, std::nullopt);
}

void PictureLoader::serve() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            requested_.wait(lock, [this] { return ending_ || next_; });
            if (ending_) return;
            request = std::move(*std::exchange(next_, std::nullopt));
            // Under the same lock as the taking, so that a newer request always finds this stop to
            // set.
            current_ = request.stop;
        }
        Result result{request.ticket, request.path, PictureTable::LoadOutcome{}};
        const DecodeRequest decode{request.background, {}, request.stop->get(), request.animate};
        if (*request.stop && request.bytes)
            result.outcome = PictureTable::readBytes(*request.bytes, decoder_, decode);
        else if (*request.stop)
            result.outcome = PictureTable::readPicture(request.path, decoder_, decode);
        else
            result.outcome = PictureTable::LoadOutcome{
                PictureTable::LoadEnd::Failed, L"the picture cannot be loaded: " + request.problem};
        HWND window = nullptr;
        UINT message = 0;
        {
            const std::lock_guard lock(mutex_);
            current_.reset();
            if (ending_) return;
            // Catches a load that finished before its stop took effect.
            if (request.ticket != newest_) continue;  // overtaken: its picture is dropped here
            result_ = std::move(result);              // replaces a result the window never took
            window = window_;
            message = message_;
        }
        if (window) PostMessageW(window, message, 0, 0);
    }
}

}  // namespace kromatex::win
