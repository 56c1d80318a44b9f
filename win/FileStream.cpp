/*
 * Passes an encoder's stream calls straight on to a file handle. The position is the file's own
 * pointer, so writes, seeks and size changes all work on that one shared state. Failures of the
 * system's calls go through failedNow, which turns them into an HRESULT and remembers the first.
 */
#include "FileStream.h"

namespace kromatex::win {

// Call it straight after the failed call, while the thread's last error is still that call's. The
// result tells of this failure even when error_ keeps an earlier one.
HRESULT FileStream::failedNow() {
    const DWORD error = GetLastError();
    if (error_ == 0) error_ = error;
    return HRESULT_FROM_WIN32(error);
}

HRESULT FileStream::QueryInterface(REFIID id, void** object) {
    if (!object) return E_POINTER;
    if (id == IID_IUnknown || id == IID_ISequentialStream || id == IID_IStream) {
        *object = static_cast<IStream*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT FileStream::Read(void*, ULONG, ULONG* read) {
    if (read) *read = 0;
    return STG_E_ACCESSDENIED;  // written only
}

HRESULT FileStream::Write(const void* bytes, ULONG size, ULONG* written) {
    ULONG done = 0;
    // One call may take only part: if 4 of 10 bytes went in, the next call starts at byte 4 and
    // asks for 6.
    while (done < size) {
        DWORD now = 0;
        if (!WriteFile(file_, static_cast<const char*>(bytes) + done, size - done, &now, nullptr) ||
            now == 0) {
            if (written) *written = done;
            return failedNow();
        }
        done += now;
    }
    if (written) *written = done;
    return S_OK;
}

HRESULT FileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    // The stream's origins are the file's: set, current, end.
    LARGE_INTEGER now{};
    if (!SetFilePointerEx(file_, move, &now, origin)) return failedNow();
    if (position) position->QuadPart = static_cast<ULONGLONG>(now.QuadPart);
    return S_OK;
}

HRESULT FileStream::SetSize(ULARGE_INTEGER size) {
    LARGE_INTEGER here{}, end{};
    end.QuadPart = static_cast<LONGLONG>(size.QuadPart);
    // SetEndOfFile cuts or extends the file at its pointer, so the pointer moves to the new end
    // first and then returns to where the encoder was.
    if (!SetFilePointerEx(file_, {}, &here, FILE_CURRENT) ||
        !SetFilePointerEx(file_, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file_) ||
        !SetFilePointerEx(file_, here, nullptr, FILE_BEGIN))
        return failedNow();
    return S_OK;
}

HRESULT FileStream::Stat(STATSTG* about, DWORD) {
    if (!about) return STG_E_INVALIDPOINTER;
    *about = {};
    // The name stays null, so the caller has no string to free.
    about->type = STGTY_STREAM;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_, &size)) return failedNow();
    about->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
    return S_OK;
}

}  // namespace kromatex::win
