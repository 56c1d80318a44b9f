#pragma once

#include "CellRecycler.h"
#include "DecoderProtocol.h"
#include "Handles.h"
#include "PictureDecoding.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>

namespace kromatex::win {

// Decodes pictures in a child process of this program's own executable, contained in a job
// object (ContainedProcess). A child that
// faults, hangs or answers nonsense costs one clear load failure; the next load starts a fresh
// one. A healthy child is kept for the next loads.
class DecoderProcess : public PictureDecoding {
  public:
    DecoderProcess() = default;
    ~DecoderProcess() override { endChild(); }
    DecoderProcess(const DecoderProcess&) = delete;
    DecoderProcess& operator=(const DecoderProcess&) = delete;

    std::variant<Picture, LoadFailure> decode(std::span<const std::uint8_t> bytes,
                                              const DecodeRequest& request) override;
    void recycle(CellBuffer cells) override { recycler_.keep(std::move(cells)); }

    // Starts the child unless one runs (a child found gone is replaced); what failed when it
    // cannot.
    std::optional<std::wstring> start();
    // The child's process id, 0 when none runs.
    DWORD processId() const { return processId_; }

    // The memory kept for the next pictures (the cells section both sides keep mapped, and the
    // cells given back), in bytes; and letting go of it, the child with it.
    std::uint64_t keptBytes() { return cells_.bytes + recycler_.keptBytes(); }
    void letGoOfKeptMemory() {
        endChild();
        recycler_.letGo();
    }

  private:
    using Clock = std::chrono::steady_clock;

    // Ends the child: true once it has ended (it can write nothing more), false where it had
    // not within a few seconds.
    bool endChild();
    // Hands the stage to the child and waits for its answer until the deadline or `stop`; false
    // when the child stopped, did not answer in time or is not wanted, and is stopped for good.
    // A child that has told of progress (an animation's frames) since the deadline was set gets
    // `perProgress` more from the moment that is seen; one that makes none is stopped at it.
    bool ask(decoder::Stage stage, std::uint64_t section, Clock::time_point deadline, HANDLE stop,
             Clock::duration perProgress = {});
    // A section of `size` bytes and the same section's handle in the child with `access`.
    std::optional<std::pair<UniqueHandle, std::uint64_t>> shareSection(std::uint64_t size,
                                                                       DWORD access) const;
    // Closes a handle that was handed to the child and will not be used.
    void closeInChild(std::uint64_t handle) const;

    UniqueHandle job_;
    UniqueHandle process_;
    UniqueHandle control_;
    UniqueHandle request_;
    UniqueHandle reply_;
    UniqueView view_;
    DWORD processId_ = 0;
    decoder::MappedCells cells_;  // the section the child writes cells into, mapped here too
    CellRecycler recycler_;
};

}  // namespace kromatex::win
