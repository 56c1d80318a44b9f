// JPEG by libjpeg-turbo: the same picture the system's decoder gave, and decoded smaller for a
// page with a width, with cells true to those of the full decode.
#include "ColorDifference.h"
#include "DecodeScale.h"
#include "Fixtures.h"
#include "GridSurface.h"
#include "Handles.h"
#include "Photos.h"
#include "PictureDecoder.h"
#include "ReferencePicture.h"
#include "ScaledSurface.h"
#include "SystemText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kromatex::testing {
namespace {

std::vector<std::uint8_t> jpegFixture(const wchar_t* name) {
    return fileBytes(std::filesystem::path(KROMATEX_FIXTURES) / name);
}

GridSurface surfaceOf(const win::Picture& picture) {
    const auto cells = picture.cells.span();
    return GridSurface(picture.width, picture.height, {cells.begin(), cells.end()});
}

double deltaE(ColorValue a, ColorValue b) {
    return ciede2000(a & 0xFF, a >> 8 & 0xFF, a >> 16 & 0xFF, b & 0xFF, b >> 8 & 0xFF,
                     b >> 16 & 0xFF);
}

// The colour differences of the cells of two surfaces of one size.
std::vector<double> differences(const PictureSurface& a, const PictureSurface& b) {
    std::vector<double> all;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) all.push_back(deltaE(a.point(x, y), b.point(x, y)));
    return all;
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (const double v : values) sum += v;
    return sum / std::max<std::size_t>(values.size(), 1);
}

double percentile99(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

win::Picture decoded(std::variant<win::Picture, win::LoadFailure> result, const char* what) {
    if (auto* failure = std::get_if<win::LoadFailure>(&result)) {
        ADD_FAILURE() << what << ": " << win::toUtf8(failure->reason);
        return {};
    }
    return std::move(std::get<win::Picture>(result));
}

// The page of a picture decoded smaller, against the page of its full decode: the colour
// differences of the cells of pages `columns` wide (the scale the rule picks for that width).
struct ScaledPage {
    int scale;
    std::vector<double> cells;
};

ScaledPage scaledAgainstFull(const std::vector<std::uint8_t>& bytes, const win::Picture& full,
                             int columns, const std::string& name) {
    const ColorValue face = static_cast<ColorValue>(GetSysColor(COLOR_BTNFACE));
    const int scale = decodeScaleFor(full.width, full.height, columns, kCourierCellAspect);
    const win::Picture smaller =
        decoded(win::decodePicture(bytes, face, win::cellsInMemory, scale), name.c_str());
    if (smaller.width * scale != full.width || smaller.height * scale != full.height) {
        ADD_FAILURE() << name << ": decoded at " << smaller.width << " x " << smaller.height;
        return {scale, {}};
    }
    const PageSize page = scaledPageSize(full.width, full.height, columns, kCourierCellAspect);
    const GridSurface fullSurface = surfaceOf(full), smallerSurface = surfaceOf(smaller);
    const ScaledSurface fromFull(fullSurface, page), fromSmaller(smallerSurface, page);
    const ScaledPage result{scale, differences(fromFull, fromSmaller)};
    std::printf("%-24s %3d columns, 1/%d: mean %.2f, 99th percentile %.2f\n", name.c_str(), columns,
                scale, mean(result.cells), percentile99(result.cells));
    return result;
}

// A screenshot of text as people save one as a JPEG: paragraphs in a 12-pixel sans-serif,
// smoothed, black on white.
Pixels textScreenshot() {
    constexpr int kWidth = 640, kHeight = 400;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const win::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    const win::UniqueBitmap bitmap(
        CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const win::UniqueFont font(CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                           DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0,
                                           L"Arial"));
    const win::SelectedObject bitmapIn(dc.get(), bitmap.get()), fontIn(dc.get(), font.get());
    RECT all{0, 0, kWidth, kHeight};
    FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    std::wstring text;
    while (text.size() < 6000)
        text +=
            L"Pictures come the ways Windows hands them over: a paste, a copied path, a "
            L"drop on the icon. Every pixel becomes one character of the message. ";
    RECT place{12, 10, kWidth - 12, kHeight - 10};
    DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &place, DT_WORDBREAK);
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    Pixels screenshot{kWidth, kHeight, {pixels, pixels + kWidth * kHeight}};
    for (auto& p : screenshot.argb) p |= 0xFF000000;
    return screenshot;
}

// Decoded smaller for a page with a width, photos keep the cells of the full decode within a
// mean CIEDE2000 of 0.3 and a 99th percentile of 2.0, and text within a mean of 0.5: at least 8
// decoded pixels a cell each way, made smaller in linear light. (libjpeg-turbo's own scaling in
// the frequency domain averages encoded values: it measured a mean of 4.2 on the night street at
// 1/8 and 1.9 on the text at 1/2.)
TEST(JpegDecoding, ADecodeToSizeKeepsThePagesCellsTrue) {
    const ColorValue face = static_cast<ColorValue>(GetSysColor(COLOR_BTNFACE));
    for (const Photo& photo : makePhotos(640)) {
        Pixels pixels{photo.width, photo.height, {}};
        for (const ColorValue v : photo.pixels)
            pixels.argb.push_back(0xFF000000u | (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF));
        const std::vector<std::uint8_t> bytes = jpegFile(pixels);
        const win::Picture full = decoded(win::decodePicture(bytes, face), photo.name.c_str());
        for (const int columns : {10, 20, 40}) {
            const ScaledPage page = scaledAgainstFull(bytes, full, columns, photo.name);
            // A side that 2 does not divide keeps the full decode: the page's rows stay as they
            // were.
            if (columns == 10 && full.width % 2 == 0 && full.height % 2 == 0) {
                EXPECT_GE(page.scale, 2) << photo.name;
            }
            EXPECT_LE(mean(page.cells), 0.3) << photo.name << " at " << columns;
            EXPECT_LE(percentile99(page.cells), 2.0) << photo.name << " at " << columns;
        }
    }
    const std::vector<std::uint8_t> text = jpegFile(textScreenshot());
    const win::Picture full = decoded(win::decodePicture(text, face), "text");
    for (const int columns : {20, 40}) {
        const ScaledPage page = scaledAgainstFull(text, full, columns, "text screenshot");
        EXPECT_EQ(page.scale, columns == 20 ? 4 : 2);
        EXPECT_LE(mean(page.cells), 0.5) << "text at " << columns;
    }
}

// Every kind of JPEG: at full size within a mean CIEDE2000 of 0.5 of the system's decode, and
// decoded smaller for pages of 10 and 20 characters a row (a quarter and a half of each side,
// a half and none for the turned one), true to the cells of the full decode as photos are.
TEST(JpegDecoding, EveryKindIsThePictureItWasAndScalesTrue) {
    const ColorValue face = static_cast<ColorValue>(GetSysColor(COLOR_BTNFACE));
    for (const wchar_t* file :
         {L"jpeg-baseline.jpg", L"jpeg-444.jpg", L"jpeg-progressive.jpg", L"jpeg-grey.jpg",
          L"jpeg-cmyk.jpg", L"jpeg-ycck.jpg", L"jpeg-turned.jpg", L"display-p3.jpg"}) {
        const std::string name = win::toUtf8(file);
        const std::vector<std::uint8_t> bytes = jpegFixture(file);
        ASSERT_FALSE(bytes.empty()) << name;
        const win::Picture full = decoded(win::decodePicture(bytes, face), name.c_str());
        const win::Picture system =
            decoded(win::decodeWithImagingCodecs(bytes, formats::describePicture(bytes), face),
                    name.c_str());
        ASSERT_EQ(full.width, system.width) << name;
        ASSERT_EQ(full.height, system.height) << name;
        const GridSurface fullSurface = surfaceOf(full);
        // The system's decoder converts no colour profile: that file is held to the drawn one.
        if (name != "display-p3.jpg") {
            const double difference = mean(differences(fullSurface, surfaceOf(system)));
            std::printf("%-24s full size against the system's decode: mean %.3f\n", name.c_str(),
                        difference);
            EXPECT_LE(difference, 0.5) << name;
        }
        if (full.width < 240) continue;  // the 64 x 48 picture with a profile
        for (const int columns : {10, 20}) {
            const ScaledPage page = scaledAgainstFull(bytes, full, columns, name);
            if (columns == 10) {
                EXPECT_GE(page.scale, 2) << name;
            }
            EXPECT_LE(mean(page.cells), 0.3) << name << " at " << columns;
            EXPECT_LE(percentile99(page.cells), 2.0) << name << " at " << columns;
        }
    }
}

}  // namespace
}  // namespace kromatex::testing
