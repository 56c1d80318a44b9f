/*
 * Lets an encoder write to a file through IStream while extra bytes are slipped in at one place.
 * Two counts run side by side: position_ is the encoder's, and the file's own pointer runs ahead
 * of it by the inserted bytes once they are in. Write puts them in once, and Seek, SetSize and
 * Stat translate between the two counts. The readers at the end are separate from the stream and
 * work on a bare handle.
 */
#include "FileStream.h"

namespace kromatex::win {

// Must run straight after the call that failed, before another system call replaces the thread's
// last error. Only the first non-zero error is kept for error().
HRESULT FileStream::failedNow() {
    const DWORD error = GetLastError();
    if (error_ == 0) error_ = error;
    // A call that failed without saying why still failed.
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

bool FileStream::writeAll(const void* bytes, ULONG size) {
    for (ULONG done = 0; done < size;) {
        DWORD now = 0;
        // WriteFile may take fewer bytes than asked, hence the loop; a success that wrote nothing
        // counts as failure, or the loop would never end.
        if (!WriteFile(file_, static_cast<const char*>(bytes) + done, size - done, &now, nullptr) ||
            now == 0)
            return false;
        done += now;
    }
    return true;
}

HRESULT FileStream::QueryInterface(REFIID id, void** object) {
    if (!object) return E_POINTER;
    if (id == IID_IUnknown || id == IID_ISequentialStream || id == IID_IStream) {
        *object = static_cast<IStream*>(this);
        // No AddRef is needed before handing out the pointer, as the references count nothing.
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
    if (written) *written = 0;
    // The bytes of our own go in once the encoder's reach their place.
    const bool inserting = !insertedDone_ && !inserted_.empty() && position_ <= insertAt_ &&
                           position_ + size >= insertAt_;
    // With insertAt_ 33, position_ 20 and size 30, 13 bytes go out first, then the inserted ones,
    // then the other 17.
    const ULONG before = inserting ? static_cast<ULONG>(insertAt_ - position_) : size;
    if (!writeAll(bytes, before)) return failedNow();
    if (inserting) {
        if (!writeAll(inserted_.data(), static_cast<ULONG>(inserted_.size())) ||
            !writeAll(static_cast<const char*>(bytes) + before, size - before))
            return failedNow();
        insertedDone_ = true;
    }
    // Counts the encoder's bytes alone, as does `written`: an encoder told of more than it passed
    // could take that for an error.
    position_ += size;
    if (written) *written = size;
    return S_OK;
}

HRESULT FileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
    // The stream's origins are the file's: set, current, end; places as the encoder counts them.
    LARGE_INTEGER size{};
    if (origin == STREAM_SEEK_END && !GetFileSizeEx(file_, &size)) return failedNow();
    const std::int64_t from =
        origin == STREAM_SEEK_SET ? 0
        : origin == STREAM_SEEK_CUR
            ? static_cast<std::int64_t>(position_)
            : size.QuadPart - (insertedDone_ ? static_cast<std::int64_t>(inserted_.size()) : 0);
    if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    const std::int64_t target = from + move.QuadPart;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    LARGE_INTEGER there{};
    // With 10 bytes inserted at 33, the encoder's 50 is the file's 60, and its 33 is 43, just past
    // the inserted bytes.
    there.QuadPart = static_cast<LONGLONG>(inFile(static_cast<std::uint64_t>(target)));
    if (!SetFilePointerEx(file_, there, nullptr, FILE_BEGIN)) return failedNow();
    position_ = static_cast<std::uint64_t>(target);
    if (position) position->QuadPart = position_;
    return S_OK;
}

HRESULT FileStream::SetSize(ULARGE_INTEGER size) {
    LARGE_INTEGER here{}, end{};
    end.QuadPart = static_cast<LONGLONG>(inFile(size.QuadPart));
    // SetEndOfFile cuts or extends at the file pointer, so the pointer is moved there and then put
    // back, which keeps it in step with position_.
    if (!SetFilePointerEx(file_, {}, &here, FILE_CURRENT) ||
        !SetFilePointerEx(file_, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file_) ||
        !SetFilePointerEx(file_, here, nullptr, FILE_BEGIN))
        return failedNow();
    return S_OK;
}

HRESULT FileStream::Stat(STATSTG* about, DWORD) {
    if (!about) return STG_E_INVALIDPOINTER;
    *about = {};
    about->type = STGTY_STREAM;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_, &size)) return failedNow();
    about->cbSize.QuadPart =
        static_cast<ULONGLONG>(size.QuadPart) - (insertedDone_ ? inserted_.size() : 0);
    return S_OK;
}

std::vector<std::uint8_t> bytesAt(HANDLE file, std::uint64_t offset, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    OVERLAPPED at{};
    // The offset travels in two 32-bit halves. A read that starts at or past the end fails with an
    // OVERLAPPED, and so gives an empty vector.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!ReadFile(file, bytes.data(), static_cast<DWORD>(size), &read, &at)) read = 0;
    bytes.resize(read);
    return bytes;
}

formats::ReadAt readerOf(HANDLE file) {
    // The reader holds the bare handle and does not own it: the handle must stay open as long as
    // the reader is used.
    return [file](std::uint64_t offset, std::size_t size) { return bytesAt(file, offset, size); };
}

}  // namespace kromatex::win
