// What a page will hold, counted by the page's own writers without writing it.
#include "MessageText.h"
#include "WholePage.h"
#include "convertPicture.h"

namespace kromatex {

namespace {

// What the page of these frames will hold, counted by the page's own writers.
PageEstimate estimateFrames(const Animation& animation, const ConversionSettings& settings,
                            std::u32string_view message) {
    form::PageBytes page;
    form::MessageBytes characters(message);
    std::uint64_t cells = 0;
    form::writeWholePage(
        page, animation, settings, message, {},
        [&](const Animation& frames, const ConversionCallbacks& callbacks) {
            const PictureSurface& surface = *frames.frames.front();
            cells += std::uint64_t{static_cast<unsigned>(std::max(surface.width(), 0))} *
                     static_cast<unsigned>(std::max(surface.height(), 0)) * frames.frames.size();
            return form::convertRowsInLook<form::PageBytes, form::RowBytes>(
                page, frames, settings, characters, callbacks, animation.frames.size() > 1);
        });
    return {cells, page.bytes() + characters.bytes()};
}

}  // namespace

PageEstimate estimatePage(const PictureSurface& surface, const ConversionSettings& settings,
                          std::u32string_view message) {
    return estimateFrames(stillAnimation(surface), settings, message);
}

PageEstimate estimateAnimation(const Animation& animation, const ConversionSettings& settings,
                               std::u32string_view message) {
    return estimateFrames(animation, settings, message);
}

}  // namespace kromatex
