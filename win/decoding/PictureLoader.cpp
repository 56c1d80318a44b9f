#include "PictureLoader.h"

namespace kromatex::win {

PictureLoader::PictureLoader(Done done) : done_(std::move(done)), thread_([this] { serve(); }) {}

PictureLoader::~PictureLoader() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    decoder_.cancel();
    requested_.notify_all();
    thread_.join();
}

void PictureLoader::request(std::wstring path, ColorValue background, std::uint64_t ticket) {
    {
        // Under the lock, so that the cancel reaches what loads now and never the request made
        // here (its decode starts by clearing a cancel left from before).
        const std::lock_guard lock(mutex_);
        next_ = Request{std::move(path), background, ticket};
        newest_ = ticket;
        decoder_.cancel();
    }
    requested_.notify_all();
}

void PictureLoader::serve() {
    const ComApartment com;
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            requested_.wait(lock, [this] { return ending_ || next_; });
            if (ending_) return;
            request = std::move(*std::exchange(next_, std::nullopt));
        }
        Result result{request.ticket, request.path,
                      PictureTable::readPicture(request.path, decoder_, request.background)};
        {
            const std::lock_guard lock(mutex_);
            if (ending_) return;
            if (request.ticket != newest_) continue;  // overtaken: its picture is dropped here
        }
        done_(std::move(result));
    }
}

}  // namespace kromatex::win
