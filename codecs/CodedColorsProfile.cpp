#include "CodedColorsProfile.h"

#include "LibraryOwner.h"

#define CMS_NO_REGISTER_KEYWORD
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>

namespace kromatex::codecs {

namespace {

struct Chromaticities {
    cmsCIExyY white;
    cmsCIExyYTRIPLE primaries;
};

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};

std::optional<Chromaticities> chromaticitiesOf(int primaries) {
    const auto rgb = [](double rx, double ry, double gx, double gy, double bx, double by) {
        return cmsCIExyYTRIPLE{{rx, ry, 1.0}, {gx, gy, 1.0}, {bx, by, 1.0}};
    };
    switch (primaries) {
        case 1:  // BT.709, sRGB's
        case 2:  // unstated
            return Chromaticities{kD65, rgb(0.64, 0.33, 0.30, 0.60, 0.15, 0.06)};
        case 5:  // BT.470 B/G, BT.601 625 lines
            return Chromaticities{kD65, rgb(0.64, 0.33, 0.29, 0.60, 0.15, 0.06)};
        case 6:  // BT.601 525 lines
        case 7:  // SMPTE 240M
            return Chromaticities{kD65, rgb(0.630, 0.340, 0.310, 0.595, 0.155, 0.070)};
        case 9:  // BT.2020, BT.2100
            return Chromaticities{kD65, rgb(0.708, 0.292, 0.170, 0.797, 0.131, 0.046)};
        case 11:  // DCI-P3, of its own white
            return Chromaticities{{0.314, 0.351, 1.0},
                                  rgb(0.680, 0.320, 0.265, 0.690, 0.150, 0.060)};
        case 12:  // Display P3
            return Chromaticities{kD65, rgb(0.680, 0.320, 0.265, 0.690, 0.150, 0.060)};
        default:
            return std::nullopt;
    }
}

// PQ's constants (SMPTE ST 2084).
constexpr double kM1 = 2610.0 / 16384, kM2 = 2523.0 / 4096 * 128, kC1 = 3424.0 / 4096,
                 kC2 = 2413.0 / 4096 * 32, kC3 = 2392.0 / 4096 * 32;

// PQ's light in cd/m² of its signal, and the signal of a light.
double pqLight(double signal) {
    const double p = std::pow(std::clamp(signal, 0.0, 1.0), 1 / kM2);
    return 10000 * std::pow(std::max(p - kC1, 0.0) / (kC2 - kC3 * p), 1 / kM1);
}
double pqSignal(double light) {
    const double y = std::pow(std::max(light, 0.0) / 10000, kM1);
    return std::pow((kC1 + kC2 * y) / (1 + kC3 * y), kM2);
}

// Light of a high dynamic range (cd/m²) as Chromium shows it in a picture, measured: as it is up
// to a white of 406 cd/m² (twice the reference white of 203), the light above rolled off by
// BT.2390's curve, in PQ's terms, from a knee of 0.68 towards a peak of 1550 cd/m². Within 3 of
// 255 of Chromium's drawing of PQ and HLG grey at every sixteenth of the signal.
double shownAsChromiumShowsIt(double light) {
    constexpr double kWhite = 406, kPeak = 1550, kKnee = 0.68;
    const double peak = pqSignal(kPeak), most = pqSignal(kWhite) / peak;
    const double e = std::min(pqSignal(light) / peak, 1.0);
    double shown = e;
    if (e > kKnee) {
        const double t = (e - kKnee) / (1 - kKnee), t2 = t * t, t3 = t2 * t;
        shown = (2 * t3 - 3 * t2 + 1) * kKnee + (t3 - 2 * t2 + t) * (1 - kKnee) +
                (-2 * t3 + 3 * t2) * most;
    }
    return std::min(pqLight(shown * peak) / kWhite, 1.0);
}

double fromPq(double signal) {
    return shownAsChromiumShowsIt(pqLight(signal));
}

// HLG's signal as a display of 1000 cd/m² shows it (its system gamma 1.2), then as PQ's light.
double fromHlg(double signal) {
    constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    const double scene =
        signal <= 0.5 ? signal * signal / 3 : (std::exp((signal - c) / a) + b) / 12;
    return shownAsChromiumShowsIt(1000 * std::pow(scene, 1.2));
}

using Curve = LibraryOwner<cmsToneCurve, cmsFreeToneCurve>;

Curve tabulated(double (*decode)(double)) {
    std::array<cmsFloat32Number, 4096> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] =
            static_cast<cmsFloat32Number>(decode(static_cast<double>(i) / (table.size() - 1)));
    return Curve(cmsBuildTabulatedToneCurveFloat(nullptr, table.size(), table.data()));
}

// The curve from coded values to linear light; none for a transfer this program does not know.
Curve curveOf(int transfer) {
    const auto parametric = [](std::array<cmsFloat64Number, 5> p) {
        return Curve(cmsBuildParametricToneCurve(nullptr, 4, p.data()));
    };
    switch (transfer) {
        // BT.709's curve, which BT.601 and BT.2020 share, is shown as sRGB's, as Chromium and
        // Firefox show it (a camera's curve, not a display's).
        case 1:
        case 6:
        case 14:
        case 15:
        case 2:   // unstated
        case 13:  // sRGB
            return parametric({2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045});
        case 4:
            return Curve(cmsBuildGamma(nullptr, 2.2));
        case 5:
            return Curve(cmsBuildGamma(nullptr, 2.8));
        case 8:
            return Curve(cmsBuildGamma(nullptr, 1.0));
        case 16:
            return tabulated(fromPq);
        case 18:
            return tabulated(fromHlg);
        default:
            return nullptr;
    }
}

std::vector<std::uint8_t> savedProfile(cmsHPROFILE made) {
    const LibraryOwner<void, cmsCloseProfile> profile(made);
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) return {};
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> profileOfCodedColors(int primaries, int transfer) {
    const bool srgbPrimaries = primaries == 1 || primaries == 2;
    const bool srgbTransfer = transfer == 13 || transfer == 2 || transfer == 1 || transfer == 6 ||
                              transfer == 14 || transfer == 15;
    const std::optional<Chromaticities> chromaticities = chromaticitiesOf(primaries);
    const Curve curve = curveOf(transfer);
    if ((srgbPrimaries && srgbTransfer) || !chromaticities || !curve) return {};
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    return savedProfile(
        cmsCreateRGBProfile(&chromaticities->white, &chromaticities->primaries, curves));
}

std::vector<std::uint8_t> profileOfPngColours(const formats::PngColours& colours, bool grey) {
    if (colours.srgb) return {};
    // A gamma near 1/2.2 is the encoding sRGB's curve approximates, and is taken for it.
    const bool srgbCurve = !colours.gamma || std::abs(*colours.gamma * 2.2 - 1) < 0.05;
    if (srgbCurve && (grey || !colours.chromaticities)) return {};
    const Curve curve = srgbCurve ? curveOf(13) : Curve(cmsBuildGamma(nullptr, 1 / *colours.gamma));
    if (!curve) return {};
    if (grey) return savedProfile(cmsCreateGrayProfile(&kD65, curve.get()));
    Chromaticities chromaticities = *chromaticitiesOf(1);
    if (const auto& c = colours.chromaticities)
        chromaticities = {
            {(*c)[0], (*c)[1], 1.0},
            {{(*c)[2], (*c)[3], 1.0}, {(*c)[4], (*c)[5], 1.0}, {(*c)[6], (*c)[7], 1.0}}};
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    return savedProfile(
        cmsCreateRGBProfile(&chromaticities.white, &chromaticities.primaries, curves));
}

}  // namespace kromatex::codecs
