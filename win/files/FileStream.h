#pragma once

#include <objidl.h>
#include <windows.h>

#include "PageMark.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kromatex::win {

// A COM stream over a file handle that someone else owns, for an encoder that writes a file as
// it goes (and may seek in it) instead of into memory. It lives on its caller's stack: it must
// outlive everything that holds it, and its references count nothing.
// Bytes of our own can be put in at a place of what the encoder writes (a chunk of a PNG after
// its header): the encoder's positions then leave them out, so that its file stays whole.
class FileStream final : public IStream {
  public:
    explicit FileStream(HANDLE file, std::uint64_t insertAt = 0,
                        std::span<const std::uint8_t> inserted = {})
        : file_(file), insertAt_(insertAt), inserted_(inserted) {}
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override;
    HRESULT STDMETHODCALLTYPE Write(const void* bytes, ULONG size, ULONG* written) override;

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                   ULARGE_INTEGER* position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                     ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* about, DWORD) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

    // The system's error of the first call on the file that failed, 0 when none did: encoders
    // may tell of a failed write in words of their own.
    DWORD error() const { return error_; }

  private:
    HRESULT failedNow();
    bool writeAll(const void* bytes, ULONG size);
    // Where a place of the encoder's is in the file.
    std::uint64_t inFile(std::uint64_t position) const {
        return insertedDone_ && position >= insertAt_ ? position + inserted_.size() : position;
    }

    HANDLE file_;
    std::uint64_t insertAt_;
    std::span<const std::uint8_t> inserted_;
    bool insertedDone_ = false;
    std::uint64_t position_ = 0;  // as the encoder counts: without the bytes put in
    DWORD error_ = 0;
};

// Reads up to `size` bytes of the file from `offset`, fewer where it ends first or cannot be
// read; the file's own position moves.
std::vector<std::uint8_t> bytesAt(HANDLE file, std::uint64_t offset, std::size_t size);

// The file's bytes as the mark's readers take them.
formats::ReadAt readerOf(HANDLE file);

}  // namespace kromatex::win
