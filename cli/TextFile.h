#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kromatex::cli {

// A header or footer file may hold this many bytes at the most: markup far beyond any page's, so
// that a file named by mistake is refused before it is read.
constexpr std::size_t kMostHeaderBytes = 1 << 20;

// A message may have this many characters at the most: a longer message file is read only that
// far, so that a large text costs what its first characters cost.
constexpr std::size_t kMostMessageCharacters = 1 << 20;

// A text file's text, or why there is none and the exit code that goes with it.
struct TextFile {
    std::optional<std::string> text;
    std::wstring problem;
    int exitCode = 0;
    bool cut = false;  // a message file longer than kMostMessageCharacters: its first ones
};

// What a text file is for, and so how much of it is read.
enum class TextUse { HeaderOrFooter, Message };

// Reads the file as UTF-8, or as UTF-16 where its byte-order mark says so (UTF-8's mark is
// dropped too); its line breaks become CR LF. A file that is neither, or that holds NUL
// characters (as UTF-16 without its mark does), is refused; so is a header or footer file of
// more than kMostHeaderBytes. A message file is read up to kMostMessageCharacters characters.
TextFile readTextFile(const std::wstring& path, TextUse use);

}  // namespace kromatex::cli
