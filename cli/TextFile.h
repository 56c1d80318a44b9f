#pragma once

#include <optional>
#include <string>

namespace kromatex::cli {

// A header or footer file's text, or why there is none and the exit code that goes with it.
struct TextFile {
    std::optional<std::string> text;
    std::wstring problem;
    int exitCode = 0;
};

// Reads the file as UTF-8, or as UTF-16 where its byte-order mark says so (UTF-8's mark is
// dropped too); its line breaks become CR LF. A file that is neither is refused.
TextFile readTextFile(const std::wstring& path);

}  // namespace kromatex::cli
