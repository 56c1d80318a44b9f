#pragma once

#include <string>
#include <string_view>

namespace kromatex::win {

// A path as Explorer's "Copy as path" writes it, with one pair of double quotes around the whole,
// is the path inside them; any other text is as it stands.
std::wstring unquotedPath(std::wstring_view text);

// What the system makes of a path as a program names it: the full path it stands for (a name
// relative to a drive's folder, "C:page.html", included); empty where the system cannot say.
std::wstring fullPath(std::wstring_view path);

// Whether the system takes `path` for a device ("CON", "LPT1", and on most systems "con.jpg"
// and "nul.txt" too) rather than a file.
bool namesADevice(std::wstring_view path);

// The one file a page named so is written to, for every check before the write and for the write
// itself: the full path the system makes of the name, where a name's ending dots and spaces are
// gone ("photo.png." is photo.png), and "C:page.html" is in the drive's current folder; empty
// where the system cannot say.
inline std::wstring pagePathOf(std::wstring_view named) {
    return fullPath(named);
}

// A path by which the file is opened as it is named: a name that ends in a dot or a space (made
// on a shared or Linux-made folder) loses them when the system resolves it, so such a name is
// given in the extended form that the system takes as it stands.
std::wstring openablePath(std::wstring_view path);

}  // namespace kromatex::win
