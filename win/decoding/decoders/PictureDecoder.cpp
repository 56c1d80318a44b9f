#include "PictureDecoder.h"

#include "DecodedCells.h"
#include "DecodeMemory.h"
#include "DecodedImage.h"
#include "SystemText.h"

namespace kromatex::win {

using decoding::sizeProblem;
using formats::PictureDescription;
using formats::PictureKind;

LoadFailure tooLarge(std::int64_t width, std::int64_t height) {
    return {L"the picture is too large (" + std::to_wstring(width) + L" x " +
            std::to_wstring(height) + L" pixels)"};
}

LoadFailure animationTooLarge(std::size_t frames, std::int64_t width, std::int64_t height,
                              bool soFar) {
    if (frames > codecs::kMostFrames)
        return {L"the animation has " + std::wstring(soFar ? L"more than " : L"") +
                std::to_wstring(soFar ? codecs::kMostFrames : frames) +
                L" frames: kromatex takes at most " + std::to_wstring(codecs::kMostFrames)};
    return {L"the animation is too large (" + std::wstring(soFar ? L"at least " : L"") +
            std::to_wstring(frames) + L" frames of " + std::to_wstring(width) + L" x " +
            std::to_wstring(height) + L" pixels)"};
}

std::optional<CellBuffer> cellsInMemory(int width, int height) {
    return CellBuffer::ofMemory(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

namespace {

// The system's words in brackets, where they say more than that the call failed.
std::wstring detailOf(const std::wstring& reason) {
    const bool saysNothing = reason.empty() || reason == systemMessage(E_FAIL) ||
                             reason == L"Call failed." || reason == L"Unspecified error" ||
                             reason.starts_with(L"error ");
    return saysNothing ? L"" : L" (" + reason + L")";
}

}  // namespace

std::variant<Picture, LoadFailure> decodePicture(std::span<const std::uint8_t> bytes,
                                                 ColorValue background,
                                                 const CellAllocator& allocate, int scale,
                                                 bool animate,
                                                 const codecs::FrameProgress& frameDone) {
    const PictureDescription description = formats::describePicture(bytes);
    if (description.problem) return LoadFailure{fromUtf8(*description.problem)};
    if (const auto& size = description.size)
        if (auto problem = sizeProblem(size->width, size->height)) return *problem;
    // Where the decoders would hold more than the process may, the picture is too large for it,
    // on a system that holds the process to its limit and on one that does not.
    if (const auto memory = codecs::decodeMemoryOf(description, scale, animate);
        memory && memory->decoder > codecs::kMostDecoderBytes)
        return tooLarge(description.size->width, description.size->height);
    if (animate && formats::isAnimation(description)) {
        const std::size_t frames = description.frameCount;
        const auto& size = description.size;
        if (frames > codecs::kMostFrames ||
            (size &&
             !codecs::decodable(size->width, size->height * static_cast<std::int64_t>(frames))))
            return animationTooLarge(frames, size ? size->width : 0, size ? size->height : 0);
        auto decoded = decodeAnimation(bytes, description, background, allocate, frameDone);
        if (auto* failed = std::get_if<LoadFailure>(&decoded); failed && failed->refused)
            *failed = {L"the picture is damaged or cut short" + detailOf(failed->reason)};
        return decoded;
    }
    // The same decoders on every system for the kinds that Windows reads only with extensions,
    // for JPEG, which libjpeg-turbo decodes faster than the system does, and smaller, for PNG,
    // GIF, bitmaps and icons, which libspng, giflib and our reader decode as browsers do, and for
    // TIFF, which libtiff decodes as its tools show it, whatever the system's decoder makes of
    // them.
    const bool bundled =
        description.kind == PictureKind::Jpeg || description.kind == PictureKind::Png ||
        description.kind == PictureKind::Gif || description.kind == PictureKind::Bitmap ||
        description.kind == PictureKind::Tiff || description.kind == PictureKind::Icon ||
        description.kind == PictureKind::Cursor || description.kind == PictureKind::WebP ||
        description.kind == PictureKind::Heif || description.kind == PictureKind::Avif ||
        description.kind == PictureKind::JpegXl;
    // Only the picture loader plays metafiles; the codecs read every other kind, and each is the
    // other's fallback where the loader knows the kind (it faults on others).
    const bool loaderFirst = description.kind == PictureKind::Metafile ||
                             description.kind == PictureKind::EnhancedMetafile;
    auto decoded =
        bundled       ? decodeWithBundledCodecs(bytes, description, background, allocate, scale)
        : loaderFirst ? decodeWithPictureLoader(bytes, description, background, allocate)
                      : decodeWithImagingCodecs(bytes, description, background, allocate);
    if (std::holds_alternative<LoadFailure>(decoded) && !bundled &&
        description.kind != PictureKind::Unknown) {
        auto fallback = loaderFirst
                            ? decodeWithImagingCodecs(bytes, description, background, allocate)
                            : decodeWithPictureLoader(bytes, description, background, allocate);
        if (std::holds_alternative<Picture>(fallback)) decoded = std::move(fallback);
    }
    if (auto* failed = std::get_if<LoadFailure>(&decoded); failed && failed->refused)
        *failed = {description.kind == PictureKind::Unknown
                       ? L"the file is not a picture of a known kind"
                       : L"the picture is damaged or cut short" + detailOf(failed->reason)};
    return decoded;
}

}  // namespace kromatex::win
