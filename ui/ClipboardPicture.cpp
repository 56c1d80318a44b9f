#include "ClipboardPicture.h"

#include "PackedBitmap.h"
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
            open_ = OpenClipboard(owner) != FALSE;
            if (!open_) Sleep(10);
        }
    }
    ~OpenClipboardScope() {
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

bool namesAFile(const std::wstring& path) {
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
            std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
            path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
            if (namesAFile(path)) return {ClipboardPicture::File, path, {}};
        }
    }
    if (const UINT png = RegisterClipboardFormatW(L"PNG"); png && IsClipboardFormatAvailable(png)) {
        std::vector<std::uint8_t> bytes = bytesOf(png);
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
        text.resize(std::wcslen(text.c_str()));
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
