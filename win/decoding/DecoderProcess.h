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
// object: killed with the program, held to a memory limit, kept from the desktop's windows,
// clipboard and atoms, and with a low-integrity token where the system offers one. A child that
// faults, hangs or answers nonsense costs one clear load failure; the next load starts a fresh
// one. A healthy child is kept for the next loads.
class DecoderProcess : public PictureDecoding {
  public:
    DecoderProcess() = default;
    ~DecoderProcess() override { stop(); }
    DecoderProcess(const DecoderProcess&) = delete;
    DecoderProcess& operator=(const DecoderProcess&) = delete;

    std::variant<Picture, LoadFailure> decode(std::span<const std::uint8_t> bytes,
                                              ColorValue background) override;
    void recycle(CellBuffer cells) override { recycler_.keep(std::move(cells)); }

    // Starts the child unless one runs; the system's reason when it cannot.
    std::optional<std::wstring> start();
    // The child's process id, 0 when none runs.
    DWORD processId() const { return processId_; }
    // From any thread: the decode under way ends at once, its child stopped; a decode that
    // starts later is not affected.
    void cancel() { SetEvent(cancel_.get()); }

  private:
    using Clock = std::chrono::steady_clock;

    void stop();
    // Hands the stage to the child and waits for its answer until the deadline; false when the
    // child stopped or did not answer in time, and is stopped for good.
    bool ask(decoder::Stage stage, std::uint64_t section, Clock::time_point deadline);
    // A section of `size` bytes and the same section's handle in the child with `access`.
    std::optional<std::pair<UniqueHandle, std::uint64_t>> shareSection(std::uint64_t size,
                                                                       DWORD access) const;
    // Closes a handle that was handed to the child and will not be used.
    void closeInChild(std::uint64_t handle) const;

    UniqueHandle cancel_{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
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
