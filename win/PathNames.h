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

// A path by which the file is opened as it is named: a name that ends in a dot or a space (made
// on a shared or Linux-made folder) loses them when the system resolves it, so such a name is
// given in the extended form that the system takes as it stands.
std::wstring openablePath(std::wstring_view path);

}  // namespace kromatex::win
