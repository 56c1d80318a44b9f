/*
 * Reduces whatever the clipboard holds to one ClipboardPicture. pictureOnClipboard() keeps the
 * clipboard open while it tries one format after another and returns at the first that settles the
 * matter. A file list without a picture lets the search go on, but PNG data that yields no bytes,
 * or a bitmap that cannot be converted, ends it with an error kind. Data is copied out by
 * bytesOf(), so the result does not depend on the clipboard staying open.
 */
#include "ClipboardPicture.h"

#include "Clipboard.h"
#include "PackedBitmap.h"
#include "PictureNames.h"
#include "PathNames.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace kromatex::ui {

namespace {

// The bytes of a clipboard format's global memory; none where it holds none.
std::vector<std::uint8_t> bytesOf(UINT format) {
    // The handle remains the clipboard's: it is locked, copied and unlocked, but not freed.
    // GlobalSize may exceed what was asked for, so the copy can end in padding.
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

// A folder does not count, even one named like a picture.
bool namesAFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return !path.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The first name in a file list (a drop's, or Explorer's copy) that is a picture's by its
// extension and names a file: the list walked once, and only such a name looked up.
std::optional<std::wstring> firstPictureIn(HGLOBAL list) {
    const SIZE_T size = GlobalSize(list);
    const auto* start = static_cast<const std::uint8_t*>(GlobalLock(list));
    if (!start) return std::nullopt;
    // Unlocks on every return below; it is set up only after the lock succeeded.
    const struct Unlock {
        HGLOBAL list;
        ~Unlock() { GlobalUnlock(list); }
    } unlock{list};
    DROPFILES header{};
    if (size < sizeof header) return std::nullopt;
    std::memcpy(&header, start, sizeof header);
    const std::size_t unit = header.fWide ? sizeof(wchar_t) : 1;
    // pFiles is a byte offset from the start of the memory. With wide names "a" and "b" from
    // offset 20, the first fills 20 to 22, the next starts at 24, and the empty name at 28 ends
    // the list.
    for (std::size_t at = header.pFiles; at + unit <= size;) {
        // One name, up to its terminator or the end of the memory.
        std::size_t end = at;
        // A unit ends the name only if all its bytes are zero: a wide "A" is 41 00, and its zero
        // byte alone must not end it.
        while (end + unit <= size && std::any_of(start + end, start + end + unit,
                                                 [](std::uint8_t byte) { return byte != 0; }))
            end += unit;
        if (end == at) break;  // the empty name that ends the list
        std::wstring name;
        if (header.fWide) {
            name.resize((end - at) / unit);
            // Copied as bytes because the offset need not be aligned for wchar_t.
            std::memcpy(name.data(), start + at, end - at);
        } else {
            // The first call only measures. The input length is given, so no terminator is
            // counted, and a failure gives 0 and thus an empty name.
            const int length =
                MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(start + at),
                                    static_cast<int>(end - at), nullptr, 0);
            name.resize(static_cast<std::size_t>(std::max(length, 0)));
            MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(start + at),
                                static_cast<int>(end - at), name.data(), length);
        }
        if (formats::namesAPicture(name) && namesAFile(name)) return name;
        at = end + unit;
    }
    return std::nullopt;
}

}  // namespace

ClipboardPicture pictureOnClipboard(HWND owner) {
    const win::OpenClipboardScope clipboard(owner);
    if (!clipboard.open()) return {ClipboardPicture::Unreadable, {}, {}};
    if (const HANDLE list = GetClipboardData(CF_HDROP))
        if (auto picture = firstPictureIn(list)) return {ClipboardPicture::File, *picture, {}};
    if (const UINT png = RegisterClipboardFormatW(L"PNG"); png && IsClipboardFormatAvailable(png)) {
        std::vector<std::uint8_t> bytes = bytesOf(png);
        // Braced initialisers are evaluated left to right, so bytes.empty() is read before the
        // bytes are moved away.
        return {bytes.empty() ? ClipboardPicture::Unreadable : ClipboardPicture::Data,
                {},
                std::move(bytes)};
    }
    // The system makes each of the two bitmap formats from the other, where it can.
    bool bitmapOffered = false;
    for (const UINT format : {static_cast<UINT>(CF_DIBV5), static_cast<UINT>(CF_DIB)}) {
        if (!IsClipboardFormatAvailable(format)) continue;
        bitmapOffered = true;
        const std::vector<std::uint8_t> packed = bytesOf(format);
        // A format that is offered but yields nothing leaves the other one to try; bitmapOffered
        // then makes the outcome Unreadable instead of going on to the text.
        if (packed.empty()) continue;
        auto file = formats::bitmapFileOfPackedBitmap(packed);
        if (!file) return {ClipboardPicture::Damaged, {}, {}};
        return {ClipboardPicture::Data, {}, std::move(*file)};
    }
    if (bitmapOffered) return {ClipboardPicture::Unreadable, {}, {}};
    if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        const std::vector<std::uint8_t> bytes = bytesOf(CF_UNICODETEXT);
        std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
        text = text.substr(0, text.find_first_of(L"\r\n", 0));
        // The copied memory includes the terminator and perhaps padding, so the text is cut at its
        // first null.
        text.resize(std::wcslen(text.c_str()));
        // For "  a.png " first is 2 and last is 6, so 5 characters are kept. Text of blanks alone
        // gives an empty path, which namesAFile() refuses.
        const std::size_t first = text.find_first_not_of(L" \t");
        const std::size_t last = text.find_last_not_of(L" \t");
        const std::wstring path = first == std::wstring::npos
                                      ? L""
                                      : win::unquotedPath(text.substr(first, last - first + 1));
        if (namesAFile(path)) return {ClipboardPicture::File, path, {}};
    }
    return {};
}

}  // namespace kromatex::ui
