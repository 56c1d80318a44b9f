/*
 * Compares a name's last extension, whatever the case of its ASCII letters, with a fixed list.
 */
#include "PictureNames.h"

#include <algorithm>
#include <array>

namespace kromatex::formats {

bool namesAPicture(std::wstring_view name) {
    constexpr std::array<std::wstring_view, 19> kExtensions = {
        L"bmp", L"dib", L"jpg", L"jpeg", L"jpe",  L"jfif", L"gif",  L"png",  L"tif", L"tiff",
        L"ico", L"cur", L"wmf", L"emf",  L"webp", L"heic", L"heif", L"avif", L"jxl"};
    // Separators are searched for too, so that in "v1.2\scan" the backslash is found last and the
    // folder's dot is not taken for an extension.
    const std::size_t dot = name.find_last_of(L".\\/");
    if (dot == std::wstring_view::npos || name[dot] != L'.') return false;
    const std::wstring_view extension = name.substr(dot + 1);
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
    return std::any_of(kExtensions.begin(), kExtensions.end(), [&](std::wstring_view known) {
        // Only the name's side is lowered, so the list must stay in lower case.
        return known.size() == extension.size() &&
               std::equal(known.begin(), known.end(), extension.begin(),
                          [&](wchar_t a, wchar_t b) { return a == lower(b); });
    });
}

}  // namespace kromatex::formats
