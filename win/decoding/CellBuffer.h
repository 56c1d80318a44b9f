#pragma once

#include "Handles.h"
#include "PictureSurface.h"

#include <memory>
#include <new>
#include <optional>
#include <span>

namespace kromatex::win {

// The memory that a picture's cells are decoded into: this process's own, or memory that someone
// else owns (the section the decoder process shares with the program) for as long as the buffer
// is used.
class CellBuffer {
  public:
    CellBuffer() = default;

    // `count` cells of this process's memory, not yet written; none when they cannot be had.
    static std::optional<CellBuffer> ofMemory(std::size_t count) {
        CellBuffer buffer;
        try {
            buffer.memory_ = std::make_unique_for_overwrite<ColorValue[]>(count);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        buffer.data_ = buffer.memory_.get();
        buffer.size_ = buffer.capacity_ = count;
        return buffer;
    }

    // The `count` cells of a mapped section's view, which the buffer holds until it goes.
    static CellBuffer ofView(UniqueView view, std::size_t count) {
        CellBuffer buffer;
        buffer.data_ = static_cast<ColorValue*>(view.get());
        buffer.view_ = std::move(view);
        buffer.size_ = buffer.capacity_ = count;
        return buffer;
    }

    // Memory that outlives the buffer.
    static CellBuffer borrowing(std::span<ColorValue> cells) {
        CellBuffer buffer;
        buffer.data_ = cells.data();
        buffer.size_ = cells.size();
        return buffer;
    }

    // Takes `count` cells of the memory this buffer owns, when it has that many.
    bool reuseFor(std::size_t count) {
        if (!memory_ || count > capacity_) return false;
        size_ = count;
        return true;
    }
    std::size_t capacity() const { return capacity_; }

    std::span<ColorValue> span() { return {data_, size_}; }
    std::span<const ColorValue> span() const { return {data_, size_}; }

  private:
    std::unique_ptr<ColorValue[]> memory_;
    UniqueView view_;
    ColorValue* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace kromatex::win
