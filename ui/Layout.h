#pragma once

#include "Handles.h"
#include "Twips.h"

#include <windows.h>

#include <string_view>

namespace kromatex::ui {

// A font of `points` hundredths of a point at the given dpi (825: 8.25 points).
win::UniqueFont makeFont(std::wstring_view face, int hundredthsOfPoint, UINT dpi);

UINT dpiOf(HWND window);

// Sizes a top-level window so that its client area is `width` x `height` twips at `dpi`.
void setClientSize(HWND window, int widthTwips, int heightTwips, UINT dpi);

// Places a child control at a rectangle in twips and gives it a font.
void placeControl(HWND control, const Twips& place, UINT dpi, HFONT font);

// Centres a window over another one, or over its screen's work area when there is none.
void centreOver(HWND window, HWND over);

}  // namespace kromatex::ui
