#include "Clipboard.h"

#include "Handles.h"
#include "SystemText.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace kromatex::win {

OpenClipboardScope::OpenClipboardScope(HWND owner) {
    // Another program may hold it for a moment.
    for (int attempt = 0; attempt < 5 && !open_; ++attempt) {
        open_ = OpenClipboard(owner) != FALSE;
        if (!open_) Sleep(10);
    }
}

OpenClipboardScope::~OpenClipboardScope() {
    if (open_) CloseClipboard();
}

std::string clipboardHtml(std::string_view page) {
    constexpr std::string_view kStart = "<!--StartFragment-->", kEnd = "<!--EndFragment-->";
    // The fragment is what the body holds: after its opening tag, before its closing one.
    std::size_t fragment = 0, fragmentEnd = page.size();
    if (const std::size_t body = page.find("<body"); body != std::string_view::npos)
        if (const std::size_t open = page.find('>', body); open != std::string_view::npos)
            fragment = open + 1;
    if (const std::size_t close = page.rfind("</body>");
        close != std::string_view::npos && close >= fragment)
        fragmentEnd = close;
    const std::string text = std::string(page.substr(0, fragment)) + std::string(kStart) +
                             std::string(page.substr(fragment, fragmentEnd - fragment)) +
                             std::string(kEnd) + std::string(page.substr(fragmentEnd));
    const auto header = [&](std::size_t start) {
        char line[160];
        const std::size_t startFragment = start + fragment + kStart.size();
        const std::size_t endFragment = start + fragmentEnd + kStart.size();
        std::snprintf(
            line, sizeof line,
            "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\n"
            "EndFragment:%010zu\r\n",
            start, start + text.size(), startFragment, endFragment);
        return std::string(line);
    };
    const std::size_t headerSize = header(0).size();  // of fixed width
    return header(headerSize) + text;
}

namespace {

struct GlobalFreer {
    void operator()(void* memory) const noexcept { GlobalFree(memory); }
};
using UniqueGlobal = std::unique_ptr<void, GlobalFreer>;

// Hands `size` bytes to the clipboard as `format`, which owns them once it takes them.
bool put(UINT format, const void* bytes, std::size_t size) {
    UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, size));
    if (!memory) return false;
    void* locked = GlobalLock(memory.get());
    if (!locked) return false;
    std::memcpy(locked, bytes, size);
    GlobalUnlock(memory.get());
    if (!SetClipboardData(format, memory.get())) return false;
    memory.release();  // the clipboard's now
    return true;
}

}  // namespace

std::optional<std::wstring> putPageOnClipboard(HWND owner, const PageCopy& copy) {
    // The clipboard takes data only from an owner: a program without a window of its own gives
    // it one that only receives messages.
    UniqueWindow ownWindow;
    if (!owner) {
        ownWindow.reset(CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr));
        if (!ownWindow)
            return L"no window for the clipboard (" + systemMessage(GetLastError()) + L")";
        owner = ownWindow.get();
    }
    const OpenClipboardScope clipboard(owner);
    if (!clipboard.open())
        return L"the clipboard is in use by another program (" + systemMessage(GetLastError()) +
               L")";
    if (!EmptyClipboard())
        return L"the clipboard cannot be emptied (" + systemMessage(GetLastError()) + L")";
    const UINT html = RegisterClipboardFormatW(L"HTML Format"),
               png = RegisterClipboardFormatW(L"PNG");
    const std::string formatted = clipboardHtml(copy.html);
    // One byte more for the terminator each text format ends with.
    if (!html || !put(html, formatted.c_str(), formatted.size() + 1) ||
        !put(CF_UNICODETEXT, copy.text.c_str(), (copy.text.size() + 1) * sizeof(wchar_t)) ||
        !put(CF_DIB, copy.picture.data(), copy.picture.size()) || !png ||
        !put(png, copy.png.data(), copy.png.size()))
        return L"the clipboard did not take the page (" + systemMessage(GetLastError()) + L")";
    return std::nullopt;
}

}  // namespace kromatex::win
