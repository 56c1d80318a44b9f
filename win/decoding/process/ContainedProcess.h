#pragma once

#include "Handles.h"

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace kromatex::win {

// A child process of this program's own executable, in a job of its own from its first
// instruction on: killed when the job's last handle closes (with this program at the latest),
// one process, held to a memory limit, kept from the desktop's windows, clipboard, atoms and
// settings, and with a low-integrity token where the system offers one.
struct ContainedProcess {
    UniqueHandle job;
    UniqueHandle process;
    DWORD id = 0;
};

// Starts the program file as a contained child with `variable` ("NAME=value") added to this
// process's environment (replacing any variable of that name), inheriting `handles` and no
// other handle; what failed and why when it cannot.
std::variant<ContainedProcess, std::wstring> startContained(std::span<const HANDLE> handles,
                                                            std::wstring_view variable,
                                                            std::uint64_t memoryLimit);

}  // namespace kromatex::win
