#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kromatex::cli {

// Whether a picture argument is a pattern the program expands itself: the shells of Windows
// hand "*" and "?" over as they are.
bool hasWildcards(std::wstring_view argument);

// The files (not folders) that a pattern matches, with the pattern's folder, sorted by name
// without regard to case.
std::vector<std::wstring> filesMatching(const std::wstring& pattern);

}  // namespace kromatex::cli
