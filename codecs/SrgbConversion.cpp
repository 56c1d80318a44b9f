/*
 * Turns a decoded picture's pixels from its embedded colour profile into sRGB. showInSrgb picks
 * the profile, SrgbConversion::of checks it and builds what converts, and convert or convertInks
 * applies that. A conversion holds one of two things: an lcms2 transform for RGB pixels or inks,
 * or a table of 256 colours for grey. Where of() returns none, the pixels are left as they are.
 */
#include "SrgbConversion.h"

#include "LibraryOwner.h"

#define CMS_NO_REGISTER_KEYWORD
#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kromatex::codecs {

namespace {

// Profiles are small; a larger inflated one is no profile.
constexpr uLongf kMostProfileBytes = 4u << 20;

using Profile = LibraryOwner<void, cmsCloseProfile>;

// The deflated data does not say how large it inflates, so the buffer is guessed and grown
// fourfold until it is enough: 500 bytes start at 500 * 8 + 4096 = 8096, then 32384, and so on up
// to kMostProfileBytes.
std::optional<std::vector<std::uint8_t>> inflated(std::span<const std::uint8_t> deflated) {
    std::vector<std::uint8_t> out(
        std::min<std::size_t>(kMostProfileBytes, deflated.size() * 8 + 4096));
    for (;;) {
        uLongf size = static_cast<uLongf>(out.size());
        const int result = uncompress(out.data(), &size, deflated.data(), deflated.size());
        if (result == Z_OK) {
            out.resize(size);
            return out;
        }
        // Only a buffer that is too small is worth another try, and only below the limit; damaged
        // data, or a profile larger than the limit, ends here.
        if (result != Z_BUF_ERROR || out.size() >= kMostProfileBytes) return std::nullopt;
        out.resize(std::min<std::size_t>(kMostProfileBytes, out.size() * 4));
    }
}

// Whether a matrix-and-curves profile is sRGB's: the same colorants and the same curves, to
// well within one step of 8 bits.
bool isSrgb(cmsHPROFILE profile) {
    const Profile srgb(cmsCreate_sRGBProfile());
    constexpr std::array<cmsTagSignature, 3> colorants = {
        cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    constexpr std::array<cmsTagSignature, 3> curves = {cmsSigRedTRCTag, cmsSigGreenTRCTag,
                                                       cmsSigBlueTRCTag};
    // A step of 8 bits is 1/255, about 0.0039, so the curves may differ by about a quarter of one
    // at the six points compared.
    for (int channel = 0; channel < 3; ++channel) {
        const auto* ours = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, colorants[channel]));
        const auto* theirs =
            static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), colorants[channel]));
        // A profile without these tags, such as one built on lookup tables, counts as not sRGB and
        // is converted.
        if (!ours || !theirs || std::fabs(ours->X - theirs->X) > 0.002 ||
            std::fabs(ours->Y - theirs->Y) > 0.002 || std::fabs(ours->Z - theirs->Z) > 0.002)
            return false;
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[channel]));
        const auto* srgbCurve =
            static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), curves[channel]));
        if (!curve || !srgbCurve) return false;
        for (const float at : {0.05f, 0.2f, 0.4f, 0.6f, 0.8f, 0.95f})
            if (std::fabs(cmsEvalToneCurveFloat(curve, at) - cmsEvalToneCurveFloat(srgbCurve, at)) >
                0.001f)
                return false;
    }
    return true;
}

}  // namespace

std::optional<SrgbConversion> SrgbConversion::of(std::span<const std::uint8_t> profile,
                                                 bool deflated, StoredColors stored) {
    if (profile.empty()) return std::nullopt;
    // lcms2's error handler is the library's, for every thread: set once, before the first
    // conversion, to its default, which says nothing (a damaged profile is no profile).
    static const bool quiet = [] {
        cmsSetLogErrorHandler(nullptr);
        return true;
    }();
    static_cast<void>(quiet);
    // Declared out here because `profile` is pointed at its bytes below and is read after that
    // block ends.
    std::optional<std::vector<std::uint8_t>> whole;
    if (deflated) {
        whole = inflated(profile);
        if (!whole) return std::nullopt;
        profile = *whole;
    }
    const Profile embedded(
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    if (!embedded) return std::nullopt;
    // As a number: a damaged profile may name a colour space that the enumeration lacks.
    const std::uint32_t space = cmsGetColorSpace(embedded.get());
    const cmsColorSpaceSignature wanted = stored == StoredColors::Rgb    ? cmsSigRgbData
                                          : stored == StoredColors::Grey ? cmsSigGrayData
                                                                         : cmsSigCmykData;
    const bool matches = space == static_cast<std::uint32_t>(wanted);
    if (!matches || (stored == StoredColors::Rgb && isSrgb(embedded.get()))) return std::nullopt;
    const Profile srgb(cmsCreate_sRGBProfile());
    const bool grey = stored == StoredColors::Grey;
    // A grey picture has 256 levels: each level's colour, once, in floating point, where lcms2's
    // 8-bit grey transform is out by up to half the darkest levels (1 shown as 6, not 13).
    const cmsUInt32Number input = stored == StoredColors::Rgb ? TYPE_BGRA_8
                                  : grey                      ? TYPE_GRAY_FLT
                                                              : TYPE_CMYK_8;
    // TYPE_BGRA_8 is 0xAARRGGBB as a little-endian machine keeps it in memory. Alpha is copied
    // only for RGB: neither inks nor grey levels have one.
    cmsHTRANSFORM transform = cmsCreateTransform(
        embedded.get(), input, srgb.get(), grey ? TYPE_RGB_FLT : TYPE_BGRA_8, INTENT_PERCEPTUAL,
        stored == StoredColors::Rgb ? cmsFLAGS_COPY_ALPHA : 0);
    if (!transform) return std::nullopt;
    // Frees the transform on each return below, and lets copies of the conversion share it. Once
    // created it needs neither profile, so both may close when this function ends.
    std::shared_ptr<void> owned(transform, [](void* t) { cmsDeleteTransform(t); });
    if (!grey) return SrgbConversion(std::move(owned), {});
    std::array<float, 256> levels{};
    for (int level = 0; level < 256; ++level) levels[level] = static_cast<float>(level) / 255;
    std::array<float, 3 * 256> shown{};
    cmsDoTransform(transform, levels.data(), shown.data(), 256);
    // Clamped before it is packed: 1.02 would give 260, whose ninth bit would spill into the next
    // channel.
    const auto byte = [](float value) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
    };
    std::vector<std::uint32_t> colors(256);
    for (std::size_t level = 0; level < 256; ++level)
        colors[level] = byte(shown[3 * level]) << 16 | byte(shown[3 * level + 1]) << 8 |
                        byte(shown[3 * level + 2]);
    // The table replaces the transform, which is freed on this return. Its colours have a top byte
    // of 0, so that convert can put each pixel's alpha there.
    return SrgbConversion(nullptr, std::move(colors));
}

void SrgbConversion::convert(std::span<std::uint32_t> pixels) const {
    if (!greyLevels_.empty()) {
        // The low byte stands for all three channels: 0x80404040 takes entry 64 and keeps 0x80 as
        // its alpha.
        for (auto& pixel : pixels) pixel = (pixel & 0xFF000000) | greyLevels_[pixel & 0xFF];
        return;
    }
    cmsDoTransform(transform_.get(), pixels.data(), pixels.data(),
                   static_cast<cmsUInt32Number>(pixels.size()));
}

// Needs a conversion made for StoredColors::Cmyk, and four bytes of `inks` for each pixel, as the
// count is taken from `pixels`.
void SrgbConversion::convertInks(std::span<const std::uint8_t> inks,
                                 std::span<std::uint32_t> pixels) const {
    cmsDoTransform(transform_.get(), inks.data(), pixels.data(),
                   static_cast<cmsUInt32Number>(pixels.size()));
    for (auto& pixel : pixels) pixel |= 0xFF000000;
}

void showInSrgb(DecodedImage& image, std::span<const std::uint8_t> headerProfile, bool deflated) {
    if (image.shownAlready) return;
    const StoredColors stored = image.grey ? StoredColors::Grey : StoredColors::Rgb;
    // A profile the decoder found rules out the header's even where it gives no conversion; the
    // two are not tried in turn.
    const auto toSrgb = !image.iccProfile.empty()
                            ? SrgbConversion::of(image.iccProfile, false, stored)
                            : SrgbConversion::of(headerProfile, deflated, stored);
    if (toSrgb) toSrgb->convert(image.view());
}

}  // namespace kromatex::codecs
