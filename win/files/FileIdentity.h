#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>

namespace kromatex::win {

// Which file a handle is, whatever name it goes by: its volume and its number there.
struct FileIdentity {
    std::uint64_t volume;
    std::array<std::uint8_t, 16> id;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(HANDLE file);

}  // namespace kromatex::win
