/*
 * Turns what is on the clipboard into either a path or the bytes of a picture file.
 * pictureOnClipboard() holds the clipboard open through a scope object and tries the formats in a
 * fixed order, returning at the first that settles the matter. Data is copied out while the
 * clipboard is open, since its handles belong to the clipboard. Packed DIBs get a file header from
 * bitmapFileOf(), and paths count only if namesAFile() finds an existing file.
 */
#include "ClipboardPicture.h"

#include "PathNames.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

namespace kromatex::ui {

namespace {

// The clipboard, open for as long as this lives.
class OpenClipboardScope {
  public:
    explicit OpenClipboardScope(HWND owner) {
        // Another program may hold it for a moment.
        for (int attempt = 0; attempt < 5 && !open_; ++attempt) {
            // Up to five tries with a 10 ms pause after each failure, so a clipboard that stays
            // busy costs about 50 ms before the caller is told it is unreadable.
            open_ = OpenClipboard(owner) != FALSE;
            if (!open_) Sleep(10);
        }
    }
    ~OpenClipboardScope() {
        // Closes only what this object opened; after five failed tries there is nothing to close.
        if (open_) CloseClipboard();
    }
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
    bool open() const { return open_; }

  private:
    bool open_ = false;
};

// The bytes of a clipboard format's global memory; none where it holds none.
std::vector<std::uint8_t> bytesOf(UINT format) {
    // The handle stays the clipboard's: it is locked and unlocked here but never freed.
    const HANDLE data = GetClipboardData(format);
    if (!data) return {};
    const SIZE_T size = GlobalSize(data);
    const void* locked = GlobalLock(data);
    if (!locked) return {};
    std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(locked),
                                    static_cast<const std::uint8_t*>(locked) + size);
    GlobalUnlock(data);
    return bytes;
}

// Reads four bytes, lowest first, beginning with the highest: 28 00 00 00 gives 40. The caller
// makes sure that at + 3 lies within the bytes.
std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | bytes[at + i];
    return value;
}

// A packed DIB as a bitmap file: the file header in front, saying where the pixels begin (after
// the header, the masks of a bitfields bitmap with a short header, and the colour table).
std::vector<std::uint8_t> bitmapFileOf(const std::vector<std::uint8_t>& dib) {
    // The fields read below lie within the first 40 bytes, so anything shorter is refused before
    // they are touched.
    if (dib.size() < 40) return {};
    const std::uint32_t header = le32(dib, 0), compression = le32(dib, 16), used = le32(dib, 32);
    const std::uint32_t bits = dib[14] | dib[15] << 8;
    // Only the 40-byte header is followed by separate masks, three or four of 4 bytes each; longer
    // headers contain them.
    const std::uint32_t masks =
        header == 40 && (compression == 3 || compression == 6) ? (compression == 3 ? 12 : 16) : 0;
    // A count of 0 stands for the full table at 8 bits or less, such as 256 entries at 8 bits, and
    // for no table at greater depths.
    const std::uint64_t colours = used ? used : bits <= 8 ? std::uint64_t{1} << bits : 0;
    // Summed in 64 bits, so a huge colour count cannot wrap round to a small offset. A 40-byte
    // header at 24 bits gives 14 + 40 = 54; at 8 bits with a full table, 54 + 4 * 256 = 1078.
    const std::uint64_t offset = 14 + std::uint64_t{header} + masks + 4 * colours;
    // Pixels that would begin beyond the end of the data mean a damaged header; the empty result
    // becomes Unreadable in the caller.
    if (header < 40 || offset > 14 + dib.size()) return {};
    std::vector<std::uint8_t> file(14);
    const auto put = [&file](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<std::uint32_t>(14 + dib.size()));
    put(10, static_cast<std::uint32_t>(offset));
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

bool namesAFile(const std::wstring& path) {
    // The call fails for a path that does not exist, and a folder is ruled out by its attribute,
    // so what passes is an existing file.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return !path.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

ClipboardPicture pictureOnClipboard(HWND owner) {
    const OpenClipboardScope clipboard(owner);
    if (!clipboard.open()) return {ClipboardPicture::Unreadable, {}, {}};
    if (const auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP))) {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // The length asked for leaves out the terminating null, hence the + 1 for the buffer;
            // the resize to the number of characters copied then drops it again.
            std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
            path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
            // Folders and files that have gone are passed over. If no entry is left, the search
            // goes on with the other formats.
            if (namesAFile(path)) return {ClipboardPicture::File, path, {}};
        }
    }
    // Once this format is present it decides the result: empty data gives Unreadable and does not
    // fall through to the bitmaps.
    if (const UINT png = RegisterClipboardFormatW(L"PNG"); png && IsClipboardFormatAvailable(png)) {
        std::vector<std::uint8_t> bytes = bytesOf(png);
        return {bytes.empty() ? ClipboardPicture::Unreadable : ClipboardPicture::Data,
                {},
                std::move(bytes)};
    }
    for (const UINT format : {static_cast<UINT>(CF_DIBV5), static_cast<UINT>(CF_DIB)}) {
        if (!IsClipboardFormatAvailable(format)) continue;
        std::vector<std::uint8_t> file = bitmapFileOf(bytesOf(format));
        return {file.empty() ? ClipboardPicture::Unreadable : ClipboardPicture::Data,
                {},
                std::move(file)};
    }
    if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        const std::vector<std::uint8_t> bytes = bytesOf(CF_UNICODETEXT);
        std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
        // Keeps the first line only; without a line break find_first_of() gives npos and substr()
        // keeps the whole text.
        text = text.substr(0, text.find_first_of(L"\r\n", 0));
        // The memory block may be larger than the text in it, so the string is cut at its first
        // null.
        text.resize(std::wcslen(text.c_str()));
        const std::size_t first = text.find_first_not_of(L" \t");
        const std::size_t last = text.find_last_not_of(L" \t");
        // Text of nothing but blanks gives an empty path, which namesAFile() refuses. Otherwise
        // the blanks at the ends go before the quotes do: with first = 2 and last = 9, 8
        // characters are kept.
        const std::wstring path = first == std::wstring::npos
                                      ? L""
                                      : win::unquotedPath(text.substr(first, last - first + 1));
        if (namesAFile(path)) return {ClipboardPicture::File, path, {}};
    }
    // Text that names no file is no error: the default result is Nothing, not Unreadable.
    return {};
}

}  // namespace kromatex::ui
