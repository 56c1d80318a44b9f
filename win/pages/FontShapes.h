#pragma once

#include "Handles.h"
#include "PagePicture.h"

#include <memory>
#include <string>
#include <variant>

namespace kromatex::win {

// The characters' shapes in the default header's font, Courier New at 10 px (bold for the bold
// look), as the system's font renderer draws them, smoothed, with the baseline where a browser
// puts it in a row of kCellPixelsHigh.
class FontShapes : public CharacterShapes {
  public:
    // The shapes, or why the font or its drawing surface cannot be made.
    static std::variant<std::unique_ptr<FontShapes>, std::wstring> make(bool bold);

    CellCoverage coverageOf(char32_t c) override;

    FontShapes(UniqueMemoryDc dc, UniqueBitmap bitmap, UniqueFont font, void* bits);
    FontShapes(const FontShapes&) = delete;
    FontShapes& operator=(const FontShapes&) = delete;

  private:
    UniqueMemoryDc dc_;
    UniqueBitmap bitmap_;
    UniqueFont font_;
    SelectedObject selectedBitmap_;
    SelectedObject selectedFont_;
    std::uint32_t* bits_;  // the cell's pixels, 0x00RRGGBB, rows top to bottom
    int baseline_ = 0;
};

}  // namespace kromatex::win
