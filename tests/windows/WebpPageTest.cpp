// A page saved as a WebP picture: every frame of an animation drawn as the PNG page of that frame
// is drawn, with the frames' delays and loop count.
#include "ColorDifference.h"
#include "Decoding.h"
#include "Fixtures.h"
#include "PageJob.h"
#include "PageMark.h"
#include "PictureDecoder.h"
#include "PictureTable.h"
#include "ReferencePicture.h"
#include "SystemText.h"
#include "WebpDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace kromatex::testing {
namespace {

namespace fs = std::filesystem;

// The mean CIEDE2000 of two pictures' patches of 8 x 8 pixels, each patch's mean colour against
// the other's; pixels 0xAARRGGBB of one size.
double patchDifference(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                       int width, int height) {
    double sum = 0;
    int patches = 0;
    for (int top = 0; top + 8 <= height; top += 8)
        for (int left = 0; left + 8 <= width; left += 8) {
            double mean[2][3] = {};
            for (int y = top; y < top + 8; ++y)
                for (int x = left; x < left + 8; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const std::size_t at = static_cast<std::size_t>(y) * width + x;
                        mean[0][c] += (a[at] >> (16 - 8 * c) & 0xFF) / 64.0;
                        mean[1][c] += (b[at] >> (16 - 8 * c) & 0xFF) / 64.0;
                    }
            const auto at = [&](int picture, int c) {
                return static_cast<int>(std::lround(mean[picture][c]));
            };
            sum += ciede2000(at(0, 0), at(0, 1), at(0, 2), at(1, 0), at(1, 1), at(1, 2));
            ++patches;
        }
    return patches ? sum / patches : 1e9;
}

// The pixels of a PNG page as the system's decoder reads them, 0xFFRRGGBB.
std::vector<std::uint32_t> pixelsOfPng(const fs::path& file, int& width, int& height) {
    const std::vector<std::uint8_t> bytes = fileBytes(file);
    auto decoded = win::decodePicture(bytes, 0);
    if (auto* failure = std::get_if<win::LoadFailure>(&decoded)) {
        ADD_FAILURE() << win::toUtf8(failure->reason);
        return {};
    }
    const win::Picture& picture = std::get<win::Picture>(decoded);
    width = picture.width;
    height = picture.height;
    std::vector<std::uint32_t> pixels;
    for (const ColorValue cell : picture.cells.span())  // 0x00BBGGRR
        pixels.push_back(0xFF000000u | (cell & 0xFF) << 16 | (cell & 0xFF00) | (cell >> 16 & 0xFF));
    return pixels;
}

// The timed GIF's page as an animated WebP, in the default look and filled, and the page of the
// same animation as a JPEG XL: each of its frames against the PNG page of that frame within a mean
// CIEDE2000 of 1 on patches of 8 x 8 (lossless: the same pixels), its delays and its loop count
// the animation's, its mark a page's.
TEST(WebpPage, AnAnimationsPageIsAnAnimatedWebpOfThePngPagesOfItsFrames) {
    ScratchFolder folder;
    win::PictureTable table(USER_DEFAULT_SCREEN_DPI, decoderProcess());
    table.captureReferenceColor();
    win::DecodeRequest request;
    request.animate = true;
    // The GIF, and the same animation as a JPEG XL, whose frames libjxl composes.
    for (const auto& [name, fill] :
         {std::pair{L"timed.gif", false}, {L"timed.gif", true}, {L"timed.jxl", false}}) {
        SCOPED_TRACE(::testing::Message() << win::toUtf8(name) << (fill ? ", filled" : ""));
        const fs::path picture = folder.write(name, fileBytes(fs::path(KROMATEX_FIXTURES) / name));
        ASSERT_EQ(table.load(picture.wstring(), request).end, win::PictureTable::LoadEnd::Loaded);
        const Animation animation = table.animation();
        ASSERT_EQ(animation.frames.size(), 3u);
        EXPECT_EQ(animation.delays, (std::vector<int>{100, 200, 300}));
        ConversionSettings settings = ConversionSettings::defaults();
        settings.animate = true;
        settings.fill = fill;
        win::PageJob job{table, settings, U"kromatex", 0};
        job.format = win::PageFormat::WebP;
        job.animation = animation;
        const win::PagePlace webpPlace{(folder.path() / L"page.webp").wstring()};
        const win::PageResult written = win::makePage(job, {&webpPlace, 1});
        ASSERT_TRUE(written.written()) << win::toUtf8(written.failure);
        const std::vector<std::uint8_t> webp = fileBytes(webpPlace.path);
        const formats::PictureDescription description = formats::describePicture(webp);
        EXPECT_EQ(formats::verifiedPageMark(true, formats::readerOf(webp), webp.size()).kind,
                  formats::PageMarkRead::Kind::Digest);
        EXPECT_EQ(description.plays, animation.plays);
        auto frames = codecs::decodeWebpFrames(webp);
        ASSERT_TRUE(std::holds_alternative<codecs::DecodedImage>(frames));
        const codecs::DecodedImage& shown = std::get<codecs::DecodedImage>(frames);
        EXPECT_EQ(shown.frameDelays, animation.delays);
        for (std::size_t k = 0; k < animation.frames.size(); ++k) {
            win::PageJob still{*animation.frames[k], settings, U"kromatex", 0};
            still.format = win::PageFormat::Png;
            const win::PagePlace pngPlace{(folder.path() / L"frame.png").wstring()};
            ASSERT_TRUE(win::makePage(still, {&pngPlace, 1}).written());
            int width = 0, height = 0;
            const std::vector<std::uint32_t> png = pixelsOfPng(pngPlace.path, width, height);
            ASSERT_EQ(width, shown.width);
            ASSERT_EQ(height, shown.height);
            const std::size_t framePixels = static_cast<std::size_t>(width) * height;
            const double difference = patchDifference(
                png, std::span(shown.pixels).subspan(k * framePixels, framePixels), width, height);
            std::printf("%s%s, frame %zu: mean CIEDE2000 %.3f from its PNG page\n",
                        win::toUtf8(name).c_str(), fill ? ", filled" : "", k + 1, difference);
            EXPECT_LE(difference, 1.0) << "frame " << k + 1;
        }
    }
}

}  // namespace
}  // namespace kromatex::testing
