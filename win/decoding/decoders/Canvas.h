#pragma once

#include "Handles.h"

#include <windows.h>

#include <cstdint>
#include <optional>

namespace kromatex::win::decoding {

// A 32-bit top-down bitmap that a picture is drawn into. Its members are declared so that the
// bitmap is put out of the DC (the selection restored) before it is deleted, and the DC last.
class Canvas {
  public:
    bool make(int width, int height, COLORREF fill) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_.reset(CreateCompatibleDC(nullptr));
        if (!dc_) return false;
        void* bits = nullptr;
        bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!bitmap_) return false;
        pixels_ = static_cast<std::uint32_t*>(bits);
        selection_.emplace(dc_.get(), bitmap_.get());
        const UniqueBrush brush(CreateSolidBrush(fill));
        const RECT all{0, 0, width, height};
        return FillRect(dc_.get(), &all, brush.get()) != 0;
    }
    HDC dc() const { return dc_.get(); }
    const std::uint32_t* pixels() const {
        GdiFlush();
        return pixels_;
    }

  private:
    UniqueMemoryDc dc_;
    UniqueBitmap bitmap_;
    std::optional<SelectedObject> selection_;
    std::uint32_t* pixels_ = nullptr;
};

}  // namespace kromatex::win::decoding
