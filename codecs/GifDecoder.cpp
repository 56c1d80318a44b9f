#include "GifDecoder.h"

#include "GifBlocks.h"
#include "GifComposition.h"
#include "LibraryOwner.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace kromatex::codecs {

namespace {

// Browsers show a frame of a delay of 10 ms or less (many are written with 0) for 100 ms.
int delayShown(int hundredths) {
    constexpr int kShortestDelay = 10, kDelayShown = 100;
    const int delay = hundredths * 10;
    return delay <= kShortestDelay ? kDelayShown : delay;
}

constexpr std::uint32_t kOpaqueBlack = 0xFF000000;

void closeGif(GifFileType* gif) {
    DGifCloseFile(gif, nullptr);
}

DecodeFailure damaged(int error) {
    const char* words = GifErrorString(error);
    return {DecodeFailure::Damaged, words ? words : "the file cannot be read"};
}

struct Source {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;

    std::size_t left() const { return bytes.size() - at; }
};

int readSource(GifFileType* gif, GifByteType* into, int wanted) {
    Source& source = *static_cast<Source*>(gif->UserData);
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max(wanted, 0)), source.left());
    std::memcpy(into, source.bytes.data() + source.at, count);
    source.at += count;
    return static_cast<int>(count);
}

// A file that ends inside a sub-block of an image's data (at `cut`), as one whose last sub-block
// holds what came and that ends there: giflib reads a sub-block whole, and would show none of it.
// None for a file that does not end so.
std::optional<std::vector<std::uint8_t>> endedWhereItIsCut(std::span<const std::uint8_t> bytes,
                                                           std::optional<std::size_t> cut) {
    if (!cut) return std::nullopt;
    std::vector<std::uint8_t> ended(bytes.begin(), bytes.end());
    ended[*cut] = static_cast<std::uint8_t>(bytes.size() - *cut - 1);
    ended.insert(ended.end(), {0, 0x3B});
    return ended;
}

// More bytes of data than `pixels` pixels take from any usual writer: a code of 12 bits at most
// for each, a clear code beside each as some writers put them, and the sizes of the sub-blocks.
std::size_t mostBytesFor(std::size_t pixels) {
    return pixels * 3 + pixels / 64 + 16;
}

// A GIF's frames read one at a time with giflib onto its logical screen.
class GifFrames {
  public:
    explicit GifFrames(std::span<const std::uint8_t> bytes)
        : blocks_(formats::walkGifBlocks(bytes)),
          ended_(endedWhereItIsCut(bytes, blocks_.cutSubBlock)),
          source_{ended_ ? *ended_ : bytes} {}
    GifFrames(const GifFrames&) = delete;  // giflib holds the source's address
    GifFrames& operator=(const GifFrames&) = delete;

    std::optional<DecodeFailure> open() {
        int error = 0;
        gif_.reset(DGifOpen(&source_, readSource, &error));
        if (!gif_) return damaged(error);
        if (!decodable(blocks_.width, blocks_.height)) return tooLarge();
        return std::nullopt;
    }

    DecodeFailure tooLarge() const {
        return {DecodeFailure::TooLarge, {}, blocks_.width, blocks_.height};
    }

    // The screen the frames of an animation are composed on.
    bool makeScreen() {
        try {
            screen_.emplace(width(), height());
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    int width() const { return static_cast<int>(blocks_.width); }
    int height() const { return static_cast<int>(blocks_.height); }
    bool firstCovers() const { return blocks_.firstCovers; }
    // Every pixel of the frame last read came, none of them cut short.
    bool whole() const { return whole_; }

    // Draws the first frame straight onto `picture` (the screen's size, transparent), where a
    // still picture needs no screen of its own: false where the file holds none.
    bool drawFirst(std::span<std::uint32_t> picture) {
        GraphicsControlBlock control = noControl();
        const Found found = nextImage(control);
        if (found != Found::Image) return found == Found::Unreadable;
        const GifFrame placed = placedOnScreen(control);
        const std::span<std::uint32_t> onto =
            placed.width > 0 && placed.height > 0
                ? picture.subspan(static_cast<std::size_t>(placed.top * width() + placed.left))
                : std::span<std::uint32_t>{};
        if (!readRows(placed, control.TransparentColor, onto, static_cast<std::size_t>(width())))
            cutShort_ = finished_ = true;
        return true;
    }

    // The screen as it shows the next frame; none after the last one, or where what follows the
    // frames before cannot be read (browsers show those frames, and so do we).
    std::optional<std::span<const std::uint32_t>> next() {
        GraphicsControlBlock control = noControl();
        const Found found = nextImage(control);
        if (found == Found::None) return std::nullopt;
        if (found == Found::Unreadable) {
            delay_ = delayShown(control.DelayTime);
            pixels_.clear();
            return screen_->show({0, 0, 0, 0, delay_, 0}, pixels_);
        }
        const GifFrame placed = placedOnScreen(control);
        delay_ = placed.delay;
        // The frame's part on the screen; what does not decode stays transparent.
        pixels_.assign(static_cast<std::size_t>(placed.width * placed.height), 0);
        if (!readRows(placed, control.TransparentColor, pixels_,
                      static_cast<std::size_t>(placed.width)))
            cutShort_ = finished_ = true;
        return screen_->show(placed, pixels_);
    }

    int delay() const { return delay_; }         // of the frame last shown
    bool cutShort() const { return cutShort_; }  // the file ends inside that frame
    bool trailer() const { return trailer_; }    // the file ended as it should, with its trailer
    int error() const { return gif_->Error; }

  private:
    static GraphicsControlBlock noControl() {
        return {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }

    // What comes before the next frame's pixels: its image, one whose data cannot be read from
    // its start (shown as nothing, as browsers show it), or none.
    enum class Found { Image, Unreadable, None };
    Found nextImage(GraphicsControlBlock& control) {
        while (!finished_) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif_.get(), &type) == GIF_ERROR) break;
            if (type == TERMINATE_RECORD_TYPE) {
                trailer_ = true;
                break;
            }
            if (type == EXTENSION_RECORD_TYPE) {
                if (!readExtension(control)) break;
                continue;
            }
            if (type != IMAGE_DESC_RECORD_TYPE) break;
            constexpr std::size_t kDescriptor = 9;
            const bool described = source_.left() >= kDescriptor;
            if (DGifGetImageDesc(gif_.get()) == GIF_OK) return Found::Image;
            cutShort_ = finished_ = true;
            return described ? Found::Unreadable : Found::None;
        }
        finished_ = true;
        return Found::None;
    }

    bool readExtension(GraphicsControlBlock& control) {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif_.get(), &code, &block) == GIF_ERROR) return false;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4)
            DGifExtensionToGCB(block[0], block + 1, &control);
        while (block)
            if (DGifGetExtensionNext(gif_.get(), &block) == GIF_ERROR) return false;
        return true;
    }

    // The frame's place and timing, its part on the screen.
    GifFrame placedOnScreen(const GraphicsControlBlock& control) const {
        const GifImageDesc& image = gif_->Image;
        const auto within = [](int value, int most) { return std::clamp(value, 0, most); };
        const int left = within(image.Left, width()), top = within(image.Top, height());
        return {left,
                top,
                within(image.Left + image.Width, width()) - left,
                within(image.Top + image.Height, height()) - top,
                delayShown(control.DelayTime),
                control.DisposalMode};
    }

    // The frame's rows in the order they are stored (an interlaced frame's in four passes), each
    // row's part on the screen into `into`, rows `stride` apart; false where the file ends inside
    // them.
    bool readRows(const GifFrame& placed, int transparent, std::span<std::uint32_t> into,
                  std::size_t stride) {
        const GifImageDesc& image = gif_->Image;
        if (image.Width <= 0 || image.Height <= 0) return skipData();
        const ColorMapObject* colours = image.ColorMap ? image.ColorMap : gif_->SColorMap;
        // Browsers show an index past the colours, or of a frame without any, in opaque black.
        std::uint32_t palette[256];
        std::fill(std::begin(palette), std::end(palette), kOpaqueBlack);
        for (int i = 0; colours && i < std::min(colours->ColorCount, 256); ++i) {
            const GifColorType& c = colours->Colors[i];
            palette[i] =
                kOpaqueBlack | std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
        }
        if (transparent >= 0 && transparent < 256) palette[transparent] = 0;
        const std::size_t width = static_cast<std::size_t>(image.Width);
        line_.resize(width);
        whole_ = false;
        // An interlaced frame's whole row stands in for the rows below it that later passes bring,
        // as browsers show such a frame while it comes: of a file cut short, every row shows.
        constexpr int kFirst[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2}, kStandsFor[] = {8, 4, 2, 1};
        const int passes = image.Interlace ? 4 : 1;
        const std::size_t from = static_cast<std::size_t>(placed.left - image.Left);
        for (int pass = 0; pass < passes; ++pass)
            for (int y = image.Interlace ? kFirst[pass] : 0; y < image.Height;
                 y += image.Interlace ? kStep[pass] : 1) {
                const std::size_t decoded = readLine();
                const std::size_t count = placed.width > 0
                                              ? std::min(static_cast<std::size_t>(placed.width),
                                                         decoded - std::min(decoded, from))
                                              : 0;
                // A row the file ends inside stands only for itself.
                const int rows = decoded < width ? 1
                                                 : std::min(image.Interlace ? kStandsFor[pass] : 1,
                                                            image.Height - y);
                for (int k = 0; k < rows && count > 0; ++k) {
                    const int row = image.Top + y + k - static_cast<int>(placed.top);
                    if (row < 0 || row >= placed.height) continue;
                    const GifPixelType* indices = &line_[from];
                    std::uint32_t* pixels = &into[static_cast<std::size_t>(row) * stride];
                    for (std::size_t x = 0; x < count; ++x) pixels[x] = palette[indices[x]];
                }
                if (decoded < width) return endedEarly();
            }
        whole_ = true;
        return true;
    }

    // One row into the line: how many of its pixels decode. Where the file may end inside the
    // row, it is read a pixel at a time, so that the pixels before the end are kept.
    std::size_t readLine() {
        const int width = static_cast<int>(line_.size());
        if (source_.left() >= mostBytesFor(line_.size()))
            return DGifGetLine(gif_.get(), line_.data(), width) == GIF_OK ? line_.size() : 0;
        for (int x = 0; x < width; ++x)
            if (DGifGetLine(gif_.get(), &line_[static_cast<std::size_t>(x)], 1) == GIF_ERROR)
                return static_cast<std::size_t>(x);
        return line_.size();
    }

    // Of a frame whose data ended before its pixels: whether the file goes on after it. Codes
    // that end early leave the rest of the frame transparent, as browsers show it; a file that
    // ends there is cut short.
    bool endedEarly() {
        if (gif_->Error != D_GIF_ERR_EOF_TOO_SOON || !skipData()) return false;
        return !ended_ || source_.left() > 1;
    }

    // Past the rest of the frame's data: of a frame of no pixels, or one whose codes end before
    // its pixels do.
    bool skipData() {
        int codeSize = 0;
        GifByteType* block = nullptr;
        if (DGifGetCode(gif_.get(), &codeSize, &block) == GIF_ERROR) return false;
        while (block)
            if (DGifGetCodeNext(gif_.get(), &block) == GIF_ERROR) return false;
        return true;
    }

    const formats::GifBlocks blocks_;
    // The file made to end where it is cut, where it is cut inside a sub-block; the source reads
    // it, or the file itself.
    std::optional<std::vector<std::uint8_t>> ended_;
    Source source_;
    LibraryOwner<GifFileType, closeGif> gif_;
    std::optional<GifComposition> screen_;
    std::vector<GifPixelType> line_;
    std::vector<std::uint32_t> pixels_;
    int delay_ = 0;
    bool cutShort_ = false, finished_ = false, trailer_ = false, whole_ = false;
};

DecodeFailure noFrame(const GifFrames& frames) {
    return frames.error() ? damaged(frames.error())
                          : DecodeFailure{DecodeFailure::Damaged, "the file holds no frame"};
}

}  // namespace

Decoded decodeGif(std::span<const std::uint8_t> bytes, const PixelMemory& memory) {
    GifFrames frames(bytes);
    if (auto failed = frames.open()) return *failed;
    DecodedImage image;
    // A first frame that covers the screen writes every pixel: the memory is cleared first only
    // where not all of them come, and the frame drawn again onto it.
    const std::span<std::uint32_t> pixels =
        image.allocate(frames.width(), frames.height(), memory, !frames.firstCovers());
    if (pixels.empty()) return frames.tooLarge();
    // A file of no frame that ends as it should shows its screen empty, as browsers show it.
    if (!frames.drawFirst(pixels) && !frames.trailer()) return noFrame(frames);
    if (frames.firstCovers() && !frames.whole()) {
        std::fill(pixels.begin(), pixels.end(), 0u);
        GifFrames again(bytes);
        if (!again.open()) again.drawFirst(pixels);
    }
    image.cutShort = frames.cutShort();
    return image;
}

Decoded decodeGifFrames(std::span<const std::uint8_t> bytes, std::size_t expectedFrames,
                        const FrameProgress& frameDone) {
    GifFrames frames(bytes);
    if (auto failed = frames.open()) return *failed;
    if (!frames.makeScreen()) return frames.tooLarge();
    const int width = frames.width(), height = frames.height();
    const std::size_t screenPixels = static_cast<std::size_t>(width) * height;
    DecodedImage image;
    image.width = width;
    image.height = height;
    try {
        image.pixels.reserve(screenPixels * std::min(expectedFrames, kMostFrames));
    } catch (const std::bad_alloc&) {
        return DecodeFailure{DecodeFailure::TooLarge, {}, width, height, expectedFrames};
    }
    while (const auto shown = frames.next()) {
        const std::size_t count = image.frameDelays.size() + 1;
        if (count > kMostFrames ||
            !decodable(width, std::int64_t{height} * static_cast<std::int64_t>(count)))
            return DecodeFailure{DecodeFailure::TooLarge, {}, width, height, count};
        try {
            image.pixels.insert(image.pixels.end(), shown->begin(), shown->end());
        } catch (const std::bad_alloc&) {
            return DecodeFailure{DecodeFailure::TooLarge, {}, width, height, count};
        }
        image.frameDelays.push_back(frames.delay());
        image.cutShort = frames.cutShort();
        if (frameDone) frameDone();
    }
    if (image.frameDelays.empty()) return noFrame(frames);
    return image;
}

}  // namespace kromatex::codecs
