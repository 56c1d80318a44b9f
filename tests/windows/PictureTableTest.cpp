/*
 * Loads small pictures whose pixels are known through PictureTable and compares the surface with
 * them: its size, which pixels are covered and what colours they have. The pictures are built in
 * memory or read from stored fixtures, written to a scratch folder and loaded by path. A pixel the
 * picture does not cover shows the system's button face, so expectations carry coverage as well as
 * colour. One test leaves the table out and compares two decoders directly. Where a test loads
 * several files, they go through one table, so a load has to replace the picture shown before, and
 * a failed load has to leave it.
 */
#include "PictureTable.h"

#include "PictureDecoder.h"

#include "ColorDifference.h"
#include "Decoding.h"
#include "Fixtures.h"
#include "ReferencePicture.h"
#include "SystemText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

namespace kromatex::testing {
namespace {

using win::PictureTable;

// The colour behind uncovered and half-transparent pixels. It is read from the system each time,
// since it depends on the user's theme, and it is a COLORREF: red is in the low byte, blue in the
// third.
ColorValue buttonFace() {
    return static_cast<ColorValue>(GetSysColor(COLOR_BTNFACE));
}

// What a surface pixel should be: none for a pixel the picture does not cover, kAnyColor for a
// covered one whose colour is not held.
using Expected = std::function<std::optional<ColorValue>(int x, int y)>;
// Has bits set above the 24 that hold a colour, so it cannot be mistaken for one that a test
// expects.
constexpr ColorValue kAnyColor = 0xFFFFFFFF;

// Checks each pixel of the surface against `expected`. The size is asserted first, because the
// loops run over the size given, not the table's own. A failed ASSERT here leaves only this
// function; the calling test goes on.
void expectPixels(const PictureTable& table, int width, int height, const Expected& expected,
                  int tolerance, const char* name) {
    ASSERT_EQ(table.width(), width) << name;
    ASSERT_EQ(table.height(), height) << name;
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::optional<ColorValue> want = expected(x, y);
            const bool ok = [&] {
                // An uncovered pixel must show the button face exactly: the tolerance is for
                // covered pixels only.
                if (!want) return !table.covers(x, y) && table.point(x, y) == buttonFace();
                if (!table.covers(x, y)) return false;
                if (*want == kAnyColor) return true;
                // Each channel is compared by itself, so that a difference in one cannot carry
                // into the next. With a tolerance of 2, 0x82 passes for an expected 0x80 and 0x83
                // does not.
                for (int shift = 0; shift < 24; shift += 8)
                    if (std::abs(((table.point(x, y) >> shift) & 0xFF) -
                                 ((*want >> shift) & 0xFF)) > tolerance)
                        return false;
                return true;
            }();
            // Every wrong pixel is counted, but only the first three are described, so a picture
            // that is wrong throughout does not flood the log. The total is checked after the
            // loops.
            if (!ok && ++wrong <= 3)
                ADD_FAILURE() << name << " pixel (" << x << ", " << y << "): covered "
                              << table.covers(x, y) << ", colour " << std::hex << table.point(x, y)
                              << ", expected " << (want ? *want : -1);
        }
    EXPECT_EQ(wrong, 0) << name;
}

// GoogleTest makes a new object of this class for each test, so each starts with an empty folder
// and a table that has loaded nothing.
class PictureTableTest : public ::testing::Test {
  protected:
    // The button face is taken before anything is loaded; the tests expect it as the reference
    // colour and behind uncovered pixels.
    void SetUp() override { table.captureReferenceColor(); }
    // Writes the bytes under the given name and loads that path. The name's extension therefore
    // reaches the table along with the bytes, and tests can make the two disagree.
    PictureTable::LoadOutcome load(const std::wstring& name,
                                   const std::vector<std::uint8_t>& bytes) {
        return table.load(folder.write(name, bytes).wstring());
    }

    // Declared before the table, so it is destroyed after it: the files are still there for as
    // long as the table lives.
    ScratchFolder folder;
    PictureTable table{USER_DEFAULT_SCREEN_DPI, decoderProcess()};
};

// Before any load the surface is 231 x 113 with no pixel covered, and its reference colour is the
// button face written as a decimal number.
TEST_F(PictureTableTest, TheBlankSurfaceShowsOnlyTheBackground) {
    EXPECT_EQ(table.referenceColor(), std::to_string(buttonFace()));
    expectPixels(
        table, 231, 113, [](int, int) { return std::nullopt; }, 0, "blank");
    // One step beyond each edge and the far corner. Columns run from 0 to 230 and rows from 0 to
    // 112, so 231 and 113 are already outside.
    for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {231, 0}, {0, 113}, {231, 113}})
        EXPECT_EQ(table.point(x, y), kOutside) << x << "," << y;
}

TEST_F(PictureTableTest, LoadsEveryKindAtItsNaturalSizeWithItsCoverage) {
    // Opaque quarters with a transparent corner pixel and a half-transparent one.
    Pixels pixels = quarters(8, 6);
    pixels.argb[0] = 0x00000000;
    // Index 9 in a picture 8 pixels wide is x 1, y 1 (1 * 8 + 1), the pixel that `withAlpha`
    // treats apart.
    pixels.argb[9] = 0x80FF0000;  // alpha one half over red
    // A GIF pixel is either transparent or opaque, so this picture has no half-transparent pixel;
    // its white quarter becomes the uncovered part.
    Pixels gifPixels = quarters(8, 6);
    for (auto& p : gifPixels.argb)
        p = (p == 0xFFFFFFFF) ? 0x00000000 : p;  // white quarter transparent

    // The inner function keeps its own copy of the source, so it stays valid when made from a
    // temporary such as quarters(7, 5).
    const auto exact = [](const Pixels& source) -> Expected {
        return [source](int x, int y) -> std::optional<ColorValue> {
            const std::uint32_t p = source.at(x, y);
            if ((p >> 24) == 0) return std::nullopt;
            return colorOfArgb(p);
        };
    };
    const auto withAlpha = [&](int x, int y) -> std::optional<ColorValue> {
        if (x == 0 && y == 0) return std::nullopt;
        if (x == 1 && y == 1) {  // red at one half over the button face
            const ColorValue face = buttonFace();
            // Half of red 255 and half of the face, channel by channel. On a face of 0xF0F0F0, red
            // is (255 + 240 + 1) / 2 = 248 and green and blue are 240 / 2 = 120, giving 0x7878F8.
            // The cases that use this allow a tolerance of 2, as decoders may round the blend
            // differently.
            return ((255 + (face & 0xFF) + 1) / 2) | ((((face >> 8) & 0xFF) / 2) << 8) |
                   ((((face >> 16) & 0xFF) / 2) << 16);
        }
        return colorOfArgb(pixels.at(x, y));
    };
    // A JPEG's halved chroma is smoothed as viewers show it: the pixels beside an edge between
    // quarters blend their colours.
    const auto quartersOfJpeg = [](int x, int y) -> std::optional<ColorValue> {
        // The quarters of a 32 x 32 picture meet between 15 and 16, so columns and rows 15 and 16
        // are checked for coverage only.
        const auto besideEdge = [](int v) { return v == 15 || v == 16; };
        if (besideEdge(x) || besideEdge(y)) return kAnyColor;
        return colorOfArgb(quarters(32, 32).at(x, y));
    };
    // An icon's mask has one bit for a pixel, covered or not, so the half-transparent pixel is
    // made opaque red here. The transparent corner stays.
    Pixels masked = pixels;
    masked.argb[9] = 0xFFFF0000;
    const RECT filled{2, 3, 9, 7};
    // Both ends of `filled` count as inside: columns 2 to 9 and rows 3 to 7 are covered, 40 pixels
    // of the 12 x 10.
    const auto metafileCover = [&](int x, int y) -> std::optional<ColorValue> {
        if (x < filled.left || x > filled.right || y < filled.top || y > filled.bottom)
            return std::nullopt;
        // RGB(0xC0, 0x80, 0x20) as a COLORREF, with red in the low byte.
        return 0x2080C0;
    };
    const struct {
        const wchar_t* name;
        std::vector<std::uint8_t> bytes;
        int width, height;
        Expected expected;
        int tolerance;
    } cases[] = {
        {L"opaque.bmp", bitmapFile(quarters(7, 5)), 7, 5, exact(quarters(7, 5)), 0},
        {L"alpha.png", pngFile(pixels), 8, 6, withAlpha, 2},
        {L"masked.ico", maskedIconFile(masked), 8, 6, exact(masked), 0},
        {L"masked.cur", maskedIconFile(masked, true), 8, 6, exact(masked), 0},
        {L"alpha.ico", alphaIconFile(pixels), 8, 6, withAlpha, 2},
        {L"transparent.gif", gifFile(gifPixels), 8, 6, exact(gifPixels), 0},
        // Quarters on whole 16 x 16 blocks, so that the lossy encoding keeps them flat.
        {L"photo.jpg", jpegFile(quarters(32, 32)), 32, 32, quartersOfJpeg, 40},
        {L"drawing.wmf", metafileFile(12, 10, filled, RGB(0xC0, 0x80, 0x20)), 12, 10, metafileCover,
         0},
        {L"drawing.emf", enhancedMetafileFile(12, 10, filled, RGB(0xC0, 0x80, 0x20)), 12, 10,
         metafileCover, 0},
        {L"standard.wmf", standardMetafileFile(12, 10, filled, RGB(0xC0, 0x80, 0x20)), 12, 10,
         metafileCover, 0},
    };
    for (const auto& c : cases) {
        const auto outcome = load(c.name, c.bytes);
        // Asserted rather than expected: after a failed load the table still shows the case
        // before, and comparing its pixels would only bury the reason.
        ASSERT_EQ(outcome.end, PictureTable::LoadEnd::Loaded)
            << ::testing::PrintToString(std::wstring(c.name)) << " "
            << ::testing::PrintToString(outcome.reason);
        expectPixels(table, c.width, c.height, c.expected, c.tolerance,
                     ::testing::PrintToString(std::wstring(c.name)).c_str());
    }
}

// The kinds that the picture loader used to draw give the same cells from the decoders that read
// them now: our bitmap and icon reader, the system's codecs for GIF. (JPEG is libjpeg-turbo's,
// its chroma smoothed as browsers show it, where the loader's is not.)
TEST(PictureDecoder, TheCodecsGiveTheCellsThePictureLoaderGave) {
    // Calls both decoders directly on the same bytes and with the same background, and requires
    // every cell to be equal, with no tolerance. The sources have no half-transparent pixels, so
    // no rounding of a blend comes into it.
    Pixels gifPixels = quarters(8, 6);
    for (auto& p : gifPixels.argb) p = p == 0xFFFFFFFF ? 0 : p;  // three colours and transparency
    Pixels masked = quarters(8, 6);
    masked.argb[0] = 0;
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"bmp", bitmapFile(noise(13, 7))},
        {"gif", gifFile(gifPixels)},
        {"cur", maskedIconFile(masked, true)},
    };
    const ColorValue face = buttonFace();
    for (const auto& c : cases) {
        const formats::PictureDescription description = formats::describePicture(c.bytes);
        const auto codecs = win::decodePicture(c.bytes, face);
        const auto loader = win::decodeWithPictureLoader(c.bytes, description, face);
        ASSERT_TRUE(std::holds_alternative<win::Picture>(codecs)) << c.name;
        ASSERT_TRUE(std::holds_alternative<win::Picture>(loader)) << c.name;
        const auto& a = std::get<win::Picture>(codecs).cells.span();
        const auto& b = std::get<win::Picture>(loader).cells.span();
        EXPECT_EQ(std::get<win::Picture>(codecs).width, std::get<win::Picture>(loader).width);
        EXPECT_EQ(a.size(), b.size()) << c.name;
        std::size_t differ = 0;
        // Runs to the shorter of the two, so that a difference in size is reported above without
        // reading past an end. Only the first differing cell is described; the rest are counted.
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i] && ++differ == 1)
                ADD_FAILURE() << c.name << " cell " << i << ": " << std::hex << a[i]
                              << " from the codecs, " << b[i] << " from the picture loader";
        EXPECT_EQ(differ, 0u) << c.name;
    }
}

TEST_F(PictureTableTest, BitmapAlphaGifScreensAndIconImagesAsViewersShowThem) {
    Pixels pixels = quarters(8, 6);
    pixels.argb[0] = 0x00000000;
    pixels.argb[9] = 0x80FF0000;
    Pixels blankAlpha = quarters(8, 6);
    // The colours are kept and the alpha byte is cleared. Such a bitmap must show as fully opaque,
    // whereas a single alpha of 0 among others, as in `pixels`, means a transparent pixel.
    for (auto& p : blankAlpha.argb) p &= 0xFFFFFF;  // alpha 0 throughout: no alpha at all
    Pixels frame = quarters(4, 4);
    for (auto& p : frame.argb) p = p == 0xFFFFFFFF ? 0 : p;  // three colours and transparency
    const Expected alphaBitmap = [&](int x, int y) -> std::optional<ColorValue> {
        if (x == 0 && y == 0) return std::nullopt;
        if (x == 1 && y == 1)
            return ((255 + (buttonFace() & 0xFF) + 1) / 2) |
                   ((((buttonFace() >> 8) & 0xFF) / 2) << 8) |
                   ((((buttonFace() >> 16) & 0xFF) / 2) << 16);
        return colorOfArgb(pixels.at(x, y));
    };
    // Gives the colour at a screen position for a frame placed at (3, 2): screen (3, 2) is the
    // frame's (0, 0) and screen (6, 5) its (3, 3). Callers must rule out positions outside the
    // frame first, as the subtraction would go below 0.
    const auto onScreen = [&frame](int x, int y) -> std::optional<ColorValue> {
        const std::uint32_t p = frame.at(x - 3, y - 2);
        if ((p >> 24) == 0) return std::nullopt;
        return colorOfArgb(p);
    };
    const struct {
        const wchar_t* name;
        std::vector<std::uint8_t> bytes;
        int width, height;
        Expected expected;
    } cases[] = {
        {L"alpha.bmp", alphaBitmapFile(pixels), 8, 6, alphaBitmap},
        {L"blank-alpha.bmp", alphaBitmapFile(blankAlpha), 8, 6,
         [&](int x, int y) -> std::optional<ColorValue> {
             return colorOfArgb(blankAlpha.at(x, y));
         }},
        {L"alpha-v3.bmp", alphaBitmapFile(pixels, 56), 8, 6, alphaBitmap},
        {L"alpha-v4.bmp", alphaBitmapFile(pixels, 108), 8, 6, alphaBitmap},
        {L"blank-alpha-v3.bmp", alphaBitmapFile(blankAlpha, 56), 8, 6,
         [&](int x, int y) -> std::optional<ColorValue> {
             return colorOfArgb(blankAlpha.at(x, y));
         }},
        {L"placed.gif", gifFile(frame, {10, 7, 3, 2}), 10, 7,
         [&](int x, int y) -> std::optional<ColorValue> {
             // The 4 x 4 frame ends before column 3 + 4 = 7 and row 2 + 4 = 6; the rest of the 10
             // x 7 screen is uncovered.
             if (x < 3 || y < 2 || x >= 7 || y >= 6) return std::nullopt;
             return onScreen(x, y);
         }},
        {L"grown.gif", gifFile(frame, {5, 5, 3, 2}), 7, 6,  // the screen takes in the frame
         [&](int x, int y) -> std::optional<ColorValue> {
             // The declared screen is 5 x 5, but the frame reaches to 7 and 6, so the surface is 7
             // x 6. The frame then ends at the surface's right and bottom edges, and only the left
             // and top need a check.
             if (x < 3 || y < 2) return std::nullopt;
             return onScreen(x, y);
         }},
        {L"sizes.ico", maskedIconFile({quarters(16, 16), quarters(32, 24), quarters(24, 32)}), 32,
         24,
         [](int x, int y) -> std::optional<ColorValue> {
             // The second and third images have the same number of pixels, 32 * 24 = 24 * 32 =
             // 768. The 32 x 24 one is expected, so this case also holds how such a tie comes out.
             return colorOfArgb(quarters(32, 24).at(x, y));
         }},
    };
    for (const auto& c : cases) {
        const auto outcome = load(c.name, c.bytes);
        ASSERT_EQ(outcome.end, PictureTable::LoadEnd::Loaded)
            << ::testing::PrintToString(std::wstring(c.name)) << " "
            << ::testing::PrintToString(outcome.reason);
        expectPixels(table, c.width, c.height, c.expected, 2,
                     ::testing::PrintToString(std::wstring(c.name)).c_str());
    }
    // The icon people expect: of a 16 x 16 image and a 256 x 256 one, the large one.
    ASSERT_EQ(load(L"large.ico", maskedIconFile({quarters(16, 16), quarters(256, 256)})).end,
              PictureTable::LoadEnd::Loaded);
    // An icon's directory has one byte for each side and writes 256 as 0, so a reader that took
    // the byte as it stands would rank this image below the 16 x 16 one.
    EXPECT_EQ(table.width(), 256);
    EXPECT_EQ(table.height(), 256);
    EXPECT_EQ(table.point(255, 255), 0xFFFFFF);
}

TEST_F(PictureTableTest, JpegOrientationIsApplied) {
    // Stored 64 x 32 with red at the top left; orientation 6 shows it turned a quarter clockwise.
    ASSERT_EQ(load(L"turned.jpg", jpegFile(quarters(64, 32), 6)).end,
              PictureTable::LoadEnd::Loaded);
    // A quarter turn swaps the sides, 64 x 32 to 32 x 64, and takes stored (x, y) to (31 - y, x).
    // The middle of the red quarter, (16, 8), therefore lands at (23, 16).
    EXPECT_EQ(table.width(), 32);
    EXPECT_EQ(table.height(), 64);
    // The points asked for lie in the middle of the quarters, away from the blended edges, so a
    // tolerance of 40 for each channel covers the JPEG's loss and still tells the four colours
    // apart.
    const auto looksLike = [&](int x, int y, ColorValue want) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(((table.point(x, y) >> shift) & 0xFF) - ((want >> shift) & 0xFF)) > 40)
                return false;
        return true;
    };
    EXPECT_TRUE(looksLike(24, 16, 0x0000FF));  // red now at the top right
    EXPECT_TRUE(looksLike(8, 16, 0xFF0000));   // blue, at the bottom left before, at the top left
    EXPECT_TRUE(looksLike(24, 48, 0x00FF00));  // green at the bottom right
    EXPECT_TRUE(looksLike(8, 48, 0xFFFFFF));
}

// A 4 x 3 bitmap of one colour, drawn into a metafile by the blit that makes `record`.
void blit(HDC metafile, int left, int top, int width, int height, COLORREF color, bool stretched) {
    const HDC memory = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    // A positive height means rows from the bottom up, which makes no difference to a bitmap of
    // one colour.
    info.bmiHeader = {sizeof info.bmiHeader, 4, 3, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    const RECT all{0, 0, 4, 3};
    const win::UniqueBrush brush(CreateSolidBrush(color));
    FillRect(memory, &all, brush.get());
    // GDI may hold drawing calls back in a batch; the flush makes sure that the fill has reached
    // the bitmap's memory before the blit records it.
    GdiFlush();
    if (stretched)
        StretchBlt(metafile, left, top, width, height, memory, 0, 0, 4, 3, SRCCOPY);
    else
        BitBlt(metafile, left, top, width, height, memory, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a device context, so the earlier one
    // goes back first, then the bitmap and the context are released.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

// Metafiles without the placeable header as drawing programs write them: bitmaps blitted in
// (META_DIBBITBLT, META_DIBSTRETCHBLT) beside text; a header whose size field is too small for
// its records; a bitmap (META_STRETCHDIB) and no window extent, sized by what it draws.
std::vector<std::uint8_t> fixture(const wchar_t* name) {
    // Reads a stored file from the folder that the macro KROMATEX_FIXTURES gives.
    return fileBytes(std::filesystem::path(KROMATEX_FIXTURES) / name);
}

// Pictures from phones and the web through the decoder process: WebP, HEIF, AVIF and JPEG XL with
// their alpha, the first frame of an animation, colour profiles converted to sRGB, and the
// orientation of PNG's eXIf, TIFF's tag and JPEG XL's header; each within a small colour
// difference of the picture it holds.
TEST_F(PictureTableTest, PicturesOfTodayGiveTheirPicture) {
    const struct {
        const wchar_t* file;
        // In these files columns 0 to 15 must be uncovered and the rest covered. Colours are
        // compared from column 24 on only.
        bool withAlpha;
        double mostDeltaE;  // mean over the covered cells: more for the lossy files
    } cases[] = {
        {L"lossless.webp", false, 0.0},     {L"lossy.webp", false, 3.0},
        {L"alpha.webp", true, 0.0},         {L"animated.webp", false, 0.0},
        {L"photo.heic", false, 3.0},        {L"photo.avif", false, 3.0},
        {L"alpha.avif", true, 3.0},         {L"display-p3.png", false, 1.0},
        {L"display-p3.jpg", false, 1.0},    {L"orientation-6.png", false, 0.0},
        {L"orientation-6.tif", false, 0.0}, {L"lossless.jxl", false, 0.0},
        {L"photo.jxl", false, 3.0},         {L"alpha.jxl", true, 0.0},
        {L"turned.jxl", false, 0.0},        {L"display-p3.jxl", false, 1.0},
    };
    for (const auto& c : cases) {
        const std::string name = win::toUtf8(c.file);
        const auto outcome = load(c.file, fixture(c.file));
        ASSERT_EQ(outcome.end, PictureTable::LoadEnd::Loaded)
            << name << ": " << win::toUtf8(outcome.reason);
        ASSERT_EQ(table.width(), 64) << name;
        ASSERT_EQ(table.height(), 48) << name;
        double deltaE = 0;
        int covered = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                EXPECT_EQ(table.covers(x, y), !c.withAlpha || x >= 16)
                    << name << " " << x << "," << y;
                // Leaves 40 * 48 = 1920 cells to compare in a file with alpha, and all 64 * 48 =
                // 3072 in the others.
                if (!table.covers(x, y) || (c.withAlpha && x < 24)) continue;
                const ColorValue got = table.point(x, y);
                const ReferencePixel want = referencePixel(x, y, false);
                // The shift binds tighter than the &, so the arguments are the red, green and blue
                // bytes in that order. The reference is cut to whole numbers, as the surface holds
                // them.
                deltaE += ciede2000(got & 0xFF, got >> 8 & 0xFF, got >> 16 & 0xFF,
                                    static_cast<int>(want.red), static_cast<int>(want.green),
                                    static_cast<int>(want.blue));
                ++covered;
            }
        // A mean, so a few cells may differ more than the limit; a limit of 0.0 leaves no room for
        // a difference in any cell. If no cell were covered, 0.0 / 0 would give NaN and the
        // comparison would fail rather than pass.
        EXPECT_LE(deltaE / covered, c.mostDeltaE) << name;
    }
}

// Kinds that are no picture kromatex reads say so in words, and leave the picture shown.
TEST_F(PictureTableTest, KindsWithoutADecoderSaySo) {
    // Puts a 64-pixel-wide picture on the surface first, so that the width checked after each
    // failure shows it was left alone.
    ASSERT_EQ(load(L"shown.webp", fixture(L"lossless.webp")).end, PictureTable::LoadEnd::Loaded);
    const std::vector<std::uint8_t> notAPicture = {0,   0,   0,   0x18, 'f', 't',
                                                   'y', 'p', 'x', 'y',  'z', 'w'};
    const struct {
        const wchar_t* name;
        std::vector<std::uint8_t> bytes;
        // Only the start of the reason: the table may add more after these words.
        const wchar_t* says;
    } cases[] = {
        {L"box.heic", notAPicture, L"the file is not a picture of a known kind"},
        {L"cut.heic",
         [] {
             auto cut = fixture(L"photo.heic");
             // The first half still shows what kind of file it is, so the reason must speak of
             // damage and not of an unknown kind.
             cut.resize(cut.size() / 2);
             return cut;
         }(),
         L"the picture is damaged or cut short"},
    };
    for (const auto& c : cases) {
        const auto outcome = load(c.name, c.bytes);
        EXPECT_EQ(outcome.end, PictureTable::LoadEnd::Failed) << win::toUtf8(c.name);
        EXPECT_TRUE(outcome.reason.starts_with(c.says)) << win::toUtf8(outcome.reason);
        EXPECT_EQ(table.width(), 64) << "the picture shown stays";
    }
    // A WebP under another name is a WebP.
    EXPECT_EQ(load(L"saved.jpg", fixture(L"lossy.webp")).end, PictureTable::LoadEnd::Loaded);
}

// A grey PNG's grey profile is applied as a grey JPEG's is: the same picture stored both ways
// shows the same colours.
TEST_F(PictureTableTest, AGreyPngsProfileIsApplied) {
    // Copies the surface out row by row, because the next load replaces it. The load is checked
    // with EXPECT, as ASSERT cannot be used in a function that returns a value. That check
    // matters: if the second load failed, the table would still show the first picture and the
    // comparison would pass.
    const auto cellsOf = [&](const wchar_t* file) {
        EXPECT_EQ(load(file, fixture(file)).end, PictureTable::LoadEnd::Loaded);
        std::vector<ColorValue> cells;
        for (int y = 0; y < table.height(); ++y)
            for (int x = 0; x < table.width(); ++x) cells.push_back(table.point(x, y));
        return cells;
    };
    const std::vector<ColorValue> png = cellsOf(L"grey-profile.png");
    const std::vector<ColorValue> jpeg = cellsOf(L"jpeg-grey-profile.jpg");
    ASSERT_EQ(png.size(), jpeg.size());
    ASSERT_EQ(png.size(), 320u * 240);
    double deltaE = 0;
    for (std::size_t i = 0; i < png.size(); ++i)
        deltaE += ciede2000(png[i] & 0xFF, png[i] >> 8 & 0xFF, png[i] >> 16 & 0xFF, jpeg[i] & 0xFF,
                            jpeg[i] >> 8 & 0xFF, jpeg[i] >> 16 & 0xFF);
    EXPECT_LE(deltaE / png.size(), 1.0);
}

// A PNG's gamma is applied as browsers apply it: green stored as 45 with a gamma of 2.5 (PngSuite's
// g25n2c08.png) shows as 187, in either system's decoder, which return the stored values.
TEST_F(PictureTableTest, APngsGammaIsApplied) {
    const std::vector<std::uint8_t> green =
        pngFile(Pixels{2, 1, std::vector<std::uint32_t>(2, 0xFF002D00)});
    // The length is given because the data holds a zero byte, at which a plain C string would end:
    // 4 bytes of type and 4 of data.
    const std::string gamma("gAMA\x00\x03\xD0\x90", 8);  // 250000: 2.5
    ASSERT_EQ(load(L"gamma.png", withChunkAfterHeader(green, pngChunk(gamma))).end,
              PictureTable::LoadEnd::Loaded);
    // 45 / 255 is 0.176; to the power 1 / 2.5 that is about 0.5 in linear light, which sRGB stores
    // as about 0.735, or 187 of 255.
    EXPECT_NEAR(table.point(0, 0) >> 8 & 0xFF, 187, 1);
    // Red and blue are stored as 0, and 0 stays 0 under any gamma.
    EXPECT_EQ(table.point(0, 0) & 0xFF00FF, 0);
    ASSERT_EQ(load(L"plain.png", green).end, PictureTable::LoadEnd::Loaded);
    EXPECT_EQ(table.point(0, 0), 0x002D00) << "without the chunk, as stored";
}

TEST_F(PictureTableTest, MetafilesAreDrawnAsTheirRecordsSay) {
    const COLORREF red = RGB(0xE0, 0x20, 0x20), blue = RGB(0x20, 0x40, 0xE0);
    auto blits = standardMetafileOf([&](HDC dc) {
        // The window extent gives the picture its size, 24 x 16, as the file has no placeable
        // header to state one.
        SetWindowExtEx(dc, 24, 16, nullptr);
        blit(dc, 0, 0, 4, 3, red, false);
        // Stretched from 4 x 3 to 8 x 6, the blue bitmap fills columns 12 to 19 and rows 8 to 13.
        blit(dc, 12, 8, 8, 6, blue, true);
        TextOutW(dc, 0, 8, L"k", 1);
    });
    blits[0] = 2;  // as a metafile written to disk says of itself
    std::vector<std::uint8_t> undersized = standardMetafileFile(12, 10, {2, 3, 9, 7}, red);
    undersized[6] = 12;  // the file's size in words: 24 bytes, not even the first record
    // The size is a 32-bit number with its low byte first, in bytes 6 to 9, so clearing the other
    // three makes it exactly 12. The picture must load all the same, its records read beyond the
    // size claimed.
    undersized[7] = undersized[8] = undersized[9] = 0;
    const auto sizedByDrawing = standardMetafileOf([&](HDC dc) {
        // Sets an origin but no extent, so the size has to come from the one bitmap drawn: 8 x 6,
        // with its corner at (3, 2) becoming the surface's (0, 0).
        SetWindowOrgEx(dc, 0, 0, nullptr);
        // Rows of a 24-bit bitmap are padded to a multiple of 4 bytes: 2 pixels take 6 bytes and 2
        // of padding. The bytes run blue, green, red, so each pixel is 0xE04020 as a ColorValue.
        const std::uint8_t pixels[16] = {0xE0, 0x40, 0x20, 0xE0, 0x40, 0x20, 0, 0,
                                         0xE0, 0x40, 0x20, 0xE0, 0x40, 0x20, 0, 0};
        BITMAPINFO info{};
        info.bmiHeader = {sizeof info.bmiHeader, 2, 2, 1, 24, BI_RGB, sizeof pixels, 0, 0, 0, 0};
        StretchDIBits(dc, 3, 2, 8, 6, 0, 0, 2, 2, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
    });
    int textPixels = 0;  // drawn by the text record, left of the blue bitmap
    // The right and bottom edges are outside, as is usual for a RECT in GDI.
    const auto inRect = [](int x, int y, RECT r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    const struct {
        const wchar_t* name;
        std::vector<std::uint8_t> bytes;
        int width, height;
        std::function<void(int x, int y, bool covered, ColorValue color)> check;
    } cases[] = {
        {L"blits.wmf", blits, 24, 16,
         [&](int x, int y, bool covered, ColorValue color) {
             if (inRect(x, y, {0, 0, 4, 3})) {
                 EXPECT_TRUE(covered && color == 0x2020E0)
                     << x << "," << y << " colour " << std::hex << color;
             } else if (inRect(x, y, {12, 8, 20, 14})) {
                 EXPECT_TRUE(covered && color == 0xE04020)
                     << x << "," << y << " colour " << std::hex << color;
             } else if (inRect(x, y, {0, 8, 12, 16}) && covered) {
                 // Which pixels a letter covers depends on the font, so they are counted and not
                 // checked one by one; after the loop there must be at least one.
                 ++textPixels;
             }
         }},
        {L"undersized.wmf", undersized, 12, 10,
         [&](int x, int y, bool covered, ColorValue color) {
             // Holds both ways: red inside the rectangle and not red and covered anywhere else.
             // {2, 3, 10, 8} without its far edges is the {2, 3, 9, 7} the file was made with,
             // where they count.
             EXPECT_EQ(covered && color == 0x2020E0, inRect(x, y, {2, 3, 10, 8})) << x << "," << y;
         }},
        {L"sized-by-drawing.wmf", sizedByDrawing, 8, 6,
         [&](int x, int y, bool covered, ColorValue color) {
             EXPECT_TRUE(covered && color == 0xE04020)
                 << x << "," << y << " colour " << std::hex << color;
         }},
    };
    for (const auto& c : cases) {
        // Adds the file's name to failures inside `check`, which does not know it.
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
        const auto outcome = load(c.name, c.bytes);
        ASSERT_EQ(outcome.end, PictureTable::LoadEnd::Loaded)
            << ::testing::PrintToString(outcome.reason);
        ASSERT_EQ(table.width(), c.width);
        ASSERT_EQ(table.height(), c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) c.check(x, y, table.covers(x, y), table.point(x, y));
    }
    EXPECT_GT(textPixels, 0) << "the text is drawn too";
}

TEST_F(PictureTableTest, WhatGivesNoPictureLeavesThePreviousOne) {
    // The 4 x 4 picture that has to survive every failure below.
    ASSERT_EQ(load(L"good.bmp", bitmapFile(quarters(4, 4))).end, PictureTable::LoadEnd::Loaded);
    std::vector<std::uint8_t> truncated = bitmapFile(quarters(40, 40));
    truncated.resize(truncated.size() / 2);
    std::vector<std::uint8_t> badIcon = maskedIconFile(quarters(8, 8));
    // The directory's 6 bytes and the entry's first 12 come before the offset, so it starts at
    // byte 18. With the low bytes 0xFF and 0x7F it reads 0x7FFF, or 32767.
    badIcon[18] = 0xFF;  // the image's offset points far past the end
    badIcon[19] = 0x7F;
    std::vector<std::uint8_t> hugeIcon = maskedIconFile(quarters(8, 8));
    // With one image, its header starts at byte 6 + 16 = 22 and its height takes bytes 30 to 33.
    // Setting the top byte to 0x40 adds 0x40000000, or 1073741824.
    hugeIcon[33] = 0x40;  // the image's header claims a height of about a billion rows
    std::vector<std::uint8_t> shortMetafile = metafileFile(12, 10, {1, 1, 3, 3}, RGB(1, 2, 3));
    shortMetafile.resize(shortMetafile.size() - 10);
    const std::string text = "just some text";
    // Something for "*.bmp" to match besides good.bmp: were the name expanded as a pattern, a
    // picture would load. At 3 x 3 its size also tells it from the one shown.
    folder.write(L"other.bmp", bitmapFile(quarters(3, 3)));
    const std::vector<std::uint8_t> noExtent =
        standardMetafileOf([](HDC dc) { SetWindowOrgEx(dc, 0, 0, nullptr); });  // draws nothing
    const struct {
        std::wstring path;
        PictureTable::LoadEnd end;
    } cases[] = {
        {folder.write(L"truncated.bmp", truncated).wstring(), PictureTable::LoadEnd::Failed},
        {folder.write(L"bad.ico", badIcon).wstring(), PictureTable::LoadEnd::Failed},
        {folder.write(L"huge.ico", hugeIcon).wstring(), PictureTable::LoadEnd::Failed},
        {folder.write(L"short.wmf", shortMetafile).wstring(), PictureTable::LoadEnd::Failed},
        {folder.write(L"no-extent.wmf", noExtent).wstring(), PictureTable::LoadEnd::Failed},
        {folder.write(L"text.jpg", {text.begin(), text.end()}).wstring(),
         PictureTable::LoadEnd::Failed},
        {folder.write(L"empty.gif", {}).wstring(), PictureTable::LoadEnd::Failed},
        {(folder.path() / L"*.bmp").wstring(), PictureTable::LoadEnd::Failed},
        {folder.path().wstring() + L"\\", PictureTable::LoadEnd::Failed},
        {folder.path().wstring(), PictureTable::LoadEnd::Failed},  // is a folder, not a picture
        {(folder.path() / L"missing.bmp").wstring(), PictureTable::LoadEnd::NotFound},
        {(folder.path() / L"goo").wstring(), PictureTable::LoadEnd::NotFound},
        {L"", PictureTable::LoadEnd::NotFound},
    };
    const std::string reference = table.referenceColor();
    for (const auto& c : cases) {
        const auto outcome = table.load(c.path);
        EXPECT_EQ(outcome.end, c.end) << ::testing::PrintToString(c.path);
        // A reason comes with Failed only: for a name that leads to no file, NotFound says it all
        // and the reason stays empty.
        EXPECT_EQ(outcome.end == PictureTable::LoadEnd::Failed, !outcome.reason.empty());
        EXPECT_EQ(table.width(), 4);
        EXPECT_EQ(table.height(), 4);
        EXPECT_EQ(table.point(0, 0), 0x0000FF);
    }
    EXPECT_EQ(table.referenceColor(), reference);
    EXPECT_NE(
        table.load((folder.path() / L"no-extent.wmf").wstring()).reason.find(L"no window extent"),
        std::wstring::npos);
    // The folder is named the same way with and without the closing backslash, and these words are
    // the whole reason.
    for (const std::wstring& named : {folder.path().wstring(), folder.path().wstring() + L"\\"})
        EXPECT_EQ(table.load(named).reason, L"is a folder, not a picture");
}

// A file that is named loads whatever its attributes.
TEST_F(PictureTableTest, HiddenAndSystemFilesLoad) {
    // Written and loaded in separate steps, not by the fixture's `load`, because the attributes
    // must be set in between.
    const auto file = folder.write(L"hidden.bmp", bitmapFile(quarters(4, 4)));
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(table.load(file.wstring()).end, PictureTable::LoadEnd::Loaded);
    EXPECT_EQ(table.width(), 4);
}

TEST_F(PictureTableTest, AnOpaquePixelOfTheButtonFaceColourIsCovered) {
    // The change from ARGB to ColorValue swaps red and blue, and the same swap leads back, so
    // colorOfArgb turns the face into ARGB here; the top byte then makes it opaque. On the surface
    // this pixel has the colour of an uncovered one, and only `covers` can tell them apart.
    Pixels pixels{
        2, 1, {0xFF000000 | static_cast<std::uint32_t>(colorOfArgb(buttonFace())), 0xFF000000}};
    ASSERT_EQ(load(L"grey.bmp", bitmapFile(pixels)).end, PictureTable::LoadEnd::Loaded);
    EXPECT_TRUE(table.covers(0, 0));
    EXPECT_EQ(table.point(0, 0), buttonFace());
    EXPECT_EQ(table.point(1, 0), 0);
}

TEST_F(PictureTableTest, ASmallerPictureShrinksTheSurface) {
    ASSERT_EQ(load(L"big.bmp", bitmapFile(quarters(300, 200))).end, PictureTable::LoadEnd::Loaded);
    ASSERT_EQ(load(L"small.bmp", bitmapFile(quarters(40, 30))).end, PictureTable::LoadEnd::Loaded);
    EXPECT_EQ(table.width(), 40);
    EXPECT_EQ(table.height(), 30);
    // Both points lay inside the 300 x 200 picture, so getting kOutside shows that the old cells
    // can no longer be reached, not just that the reported size changed.
    EXPECT_EQ(table.point(40, 0), kOutside);
    EXPECT_EQ(table.point(0, 30), kOutside);
}

}  // namespace
}  // namespace kromatex::testing
