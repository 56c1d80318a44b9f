#include "FontShapes.h"

#include "SystemText.h"
#include "Utf16.h"

#include <usp10.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace kromatex::win {

namespace {

constexpr int kFontPixels = 10;  // size 1

struct ScriptStringFreer {
    void operator()(void* analysis) const noexcept { ScriptStringFree(&analysis); }
};

}  // namespace

std::variant<std::unique_ptr<FontShapes>, std::wstring> FontShapes::make(bool bold) {
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    if (!dc) return failedCall(L"CreateCompatibleDC");
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = kCellPixelsWide;
    format.bmiHeader.biHeight = -kCellPixelsHigh;  // top to bottom
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(dc.get(), &format, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) return failedCall(L"CreateDIBSection");
    // Smoothed in grey, as browsers draw a page's text in their screenshots and on most screens:
    // never ClearType's coloured fringes. The mean of the three channels is how much of a pixel
    // the character covers.
    UniqueFont font(CreateFontW(-kFontPixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                                FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                                ANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New"));
    if (!font) return failedCall(L"CreateFontW");
    return std::make_unique<FontShapes>(std::move(dc), std::move(bitmap), std::move(font), bits);
}

FontShapes::FontShapes(UniqueMemoryDc dc, UniqueBitmap bitmap, UniqueFont font, void* bits)
    : dc_(std::move(dc)),
      bitmap_(std::move(bitmap)),
      font_(std::move(font)),
      selectedBitmap_(dc_.get(), bitmap_.get()),
      selectedFont_(dc_.get(), font_.get()),
      bits_(static_cast<std::uint32_t*>(bits)) {
    SetTextColor(dc_.get(), RGB(255, 255, 255));
    SetBkMode(dc_.get(), TRANSPARENT);
    SetTextAlign(dc_.get(), TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
    // A browser centres the font's ascent and descent on the row.
    TEXTMETRICW metrics{};
    baseline_ = GetTextMetricsW(dc_.get(), &metrics)
                    ? static_cast<int>(std::lround(
                          (kCellPixelsHigh + metrics.tmAscent - metrics.tmDescent) / 2.0))
                    : kCellPixelsHigh * 3 / 4;
}

CellCoverage FontShapes::coverageOf(char32_t c) {
    std::memset(bits_, 0, sizeof(std::uint32_t) * kCellPixelsWide * kCellPixelsHigh);
    std::wstring text;
    appendUtf16(text, c);
    CellCoverage coverage{};
    // Drawn as the system draws text it lays out: a character Courier New lacks (Chinese, an
    // emoji) comes from a font that has it, linked to Courier New or chosen for its script, as
    // browsers fall back; a character outside the basic plane is one glyph, not two.
    const int units = static_cast<int>(text.size());
    SCRIPT_STRING_ANALYSIS analysis = nullptr;
    if (FAILED(ScriptStringAnalyse(dc_.get(), text.c_str(), units, units * 3 / 2 + 16, -1,
                                   SSA_GLYPHS | SSA_FALLBACK | SSA_LINK, 0, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, &analysis)))
        return coverage;  // a character that cannot be laid out leaves its cell empty
    const std::unique_ptr<void, ScriptStringFreer> analysed(analysis);
    if (FAILED(ScriptStringOut(analysis, 0, baseline_, 0, nullptr, 0, 0, FALSE))) return coverage;
    GdiFlush();
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        const std::uint32_t pixel = bits_[i];
        coverage[i] = static_cast<std::uint8_t>(
            ((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF) + 1) / 3);
    }
    return coverage;
}

}  // namespace kromatex::win
