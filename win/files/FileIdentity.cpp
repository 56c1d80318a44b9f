/*
 * Gives an open handle an identity that can be compared, asking first for the 128-bit file number
 * and falling back to the older 64-bit one.
 */
#include "FileIdentity.h"

#include <cstring>

namespace kromatex::win {

std::optional<FileIdentity> identityOf(HANDLE file) {
    FileIdentity identity{};
    FILE_ID_INFO info{};
    if (GetFileInformationByHandleEx(file, FileIdInfo, &info, sizeof info)) {
        identity.volume = info.VolumeSerialNumber;
        std::memcpy(identity.id.data(), &info.FileId, identity.id.size());
        return identity;
    }
    // Systems and volumes without 128-bit file numbers.
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) return std::nullopt;
    identity.volume = information.dwVolumeSerialNumber;
    const std::uint64_t index =
        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    // Fills 8 of the 16 bytes; the others stay zero from the initialiser, so comparing whole
    // arrays still works.
    std::memcpy(identity.id.data(), &index, sizeof index);
    return identity;
}

}  // namespace kromatex::win
