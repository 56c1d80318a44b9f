/*
 * Expands a pattern into the files it matches, folders left out, sorted by name without regard to
 * case.
 */
#include "Wildcards.h"

#include "Handles.h"

#include <windows.h>

#include <algorithm>

namespace kromatex::cli {

bool hasWildcards(std::wstring_view argument) {
    return argument.find_first_of(L"*?") != std::wstring_view::npos;
}

std::vector<std::wstring> filesMatching(const std::wstring& pattern) {
    const std::size_t separator = pattern.find_last_of(L"\\/:");
    // The search gives bare names, so the pattern's folder is kept, separator included, to go back
    // in front: "pics\*.jpg" keeps "pics\", and "C:*.jpg" keeps "C:".
    const std::wstring folder =
        separator == std::wstring::npos ? L"" : pattern.substr(0, separator + 1);
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const win::UniqueFind search(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                                  FindExSearchNameMatch, nullptr, 0));
    // No match and a failed search both give an empty list.
    if (!search) return {};
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.emplace_back(found.cFileName);
    } while (FindNextFileW(search.get(), &found));
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    for (std::wstring& name : names) name = folder + name;
    return names;
}

}  // namespace kromatex::cli
