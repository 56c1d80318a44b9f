#include "AnimationClock.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kromatex::form {

namespace {

// A share of a whole in percent, as CSS keyframes take it: up to four decimals.
std::string percentText(std::uint64_t part, std::uint64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f",
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    std::string percent = text;
    percent.erase(percent.find_last_not_of('0') + 1);
    if (percent.back() == '.') percent.pop_back();
    return percent + "%";
}

// The clock of an animated page: one animation of a number on the page's element, which steps
// from frame to frame for each frame's delay, as many times as the animation plays; where nothing
// plays (a browser asked for less motion) the number stays at the first frame. Every frame follows
// this one clock, so frames keep in step however the browser loads and styles the page.
std::vector<std::string> frameClock(const Animation& animation, std::string_view element) {
    std::uint64_t loop = 0;
    for (const int delay : animation.delays) loop += static_cast<unsigned>(std::max(delay, 1));
    const std::size_t last = animation.frames.size() - 1;
    std::string steps = "@keyframes kromatex-frames{0%{--kromatex-frame:0}";
    std::uint64_t start = 0;
    for (std::size_t k = 1; k <= last; ++k) {
        start += static_cast<unsigned>(std::max(animation.delays[k - 1], 1));
        steps += percentText(start, loop) + "{--kromatex-frame:" + std::to_string(k) + "}";
    }
    // The end holds the last frame, as a picture that stops shows it.
    steps += "100%{--kromatex-frame:" + std::to_string(last) + "}}";
    const std::string name(element);
    return {"@property --kromatex-frame{syntax:\"<number>\";inherits:true;initial-value:0}",
            "." + name + "{animation:" + std::to_string(loop) + "ms step-end " +
                (animation.plays == 0 ? std::string("infinite") : std::to_string(animation.plays)) +
                " forwards kromatex-frames}",
            "@media (prefers-reduced-motion:reduce){." + name + "{animation:none}}", steps};
}

}  // namespace

std::vector<std::string> animationStyle(const Animation& animation) {
    std::vector<std::string> lines{
        "<style>", ".kromatex-animation{display:grid}",
        ".kromatex-animation>div{grid-area:1/1;opacity:calc(1 - (var(--kromatex-frame) - "
        "var(--kromatex-shown)) * (var(--kromatex-frame) - var(--kromatex-shown)))}"};
    const std::vector<std::string> clock = frameClock(animation, "kromatex-animation");
    lines.insert(lines.end(), clock.begin(), clock.end());
    lines.push_back("</style>");
    return lines;
}

std::vector<std::string> compactAnimationStyle(const Animation& animation) {
    std::vector<std::string> lines{"<style>",
                                   ".kromatex-frames>*,.kromatex-frames pre{background-position:0 "
                                   "calc(var(--kromatex-frame) * 100% / " +
                                       std::to_string(animation.frames.size() - 1) +
                                       ")!important}"};
    const std::vector<std::string> clock = frameClock(animation, "kromatex-frames");
    lines.insert(lines.end(), clock.begin(), clock.end());
    lines.push_back("</style>");
    return lines;
}

}  // namespace kromatex::form
