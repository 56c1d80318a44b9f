#pragma once

#include "ColorValue.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>

namespace kromatex {

// The picture of a block of cells, one pixel a cell, as a compact page paints its rows with it:
// a Windows bitmap (which every browser decodes) in base64, for a data URL. Rows are top to
// bottom; a cell of kOutside is transparent where the map has alpha, and otherwise `outside`.
class CellMap {
  public:
    // `alpha`: 32 bits a pixel with transparency; otherwise 24 bits.
    CellMap(int columns, int rows, bool alpha);

    // The base64 text of the map whose row `y` holds `colorOf(cell)` for each of the cells, as
    // colour values (kOutside: transparent).
    void put(int y, std::span<const ColorValue> cells,
             const std::function<ColorValue(ColorValue)>& colorOf);
    std::string base64() const;
    // Keeps the first `rows` rows alone (of a block whose rows ended early); of a map that stacks
    // `frames` frames, the first `rows` rows of each, stacked as before.
    void keepRows(int rows, int frames = 1);

    // How many characters base64() has: counted, not made.
    static std::size_t base64Length(int columns, int rows, bool alpha);

  private:
    static std::size_t headerBytes(bool alpha);
    static std::size_t rowBytes(int columns, bool alpha);

    int columns_;
    int rows_;
    bool alpha_;
    std::string bitmap_;
};

}  // namespace kromatex
