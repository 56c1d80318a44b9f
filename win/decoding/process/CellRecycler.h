#pragma once

#include "CellBuffer.h"
#include "DecoderProtocol.h"

#include <mutex>
#include <optional>
#include <utility>

namespace kromatex::win {

// Keeps the memory of the cells shown last for the next picture: memory touched before takes
// the cells much faster than new memory, whose every page the system must first provide. The
// cells shown are given back on the window's thread and taken by the loader's.
class CellRecycler {
  public:
    // Cells for `count` cells: the kept memory where it is large enough, new memory otherwise.
    std::optional<CellBuffer> take(std::size_t count) {
        {
            const std::lock_guard lock(mutex_);
            if (spare_ && spare_->reuseFor(count)) return std::exchange(spare_, std::nullopt);
        }
        return CellBuffer::ofMemory(count);
    }

    // Keeps the larger of the memory kept and `cells`, up to the size of a kept cells section.
    void keep(CellBuffer cells) {
        if (cells.capacity() * sizeof(ColorValue) > decoder::kKeptCellBytes) return;
        const std::lock_guard lock(mutex_);
        if (!spare_ || spare_->capacity() < cells.capacity()) spare_ = std::move(cells);
    }

    // The memory kept, in bytes.
    std::uint64_t keptBytes() {
        const std::lock_guard lock(mutex_);
        return spare_ ? spare_->capacity() * sizeof(ColorValue) : 0;
    }
    void letGo() {
        const std::lock_guard lock(mutex_);
        spare_.reset();
    }

  private:
    std::mutex mutex_;
    std::optional<CellBuffer> spare_;
};

}  // namespace kromatex::win
