#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kromatex::cli {

constexpr const wchar_t* kUsage =
    L"usage: kromatex-cli [--message TEXT] [--bgcolor TEXT] [--header-file FILE] [--footer-file "
    L"FILE] [--width N] [--cell-aspect X] [--quiet] PICTURE PAGE\n"
    L"       kromatex-cli --help | --version";

struct Options {
    std::optional<std::wstring> message;  // the program's default "#" when none
    std::optional<std::wstring> bgcolor;
    std::optional<std::wstring> headerFile;
    std::optional<std::wstring> footerFile;
    int width = 0;  // characters a row at the most; 0: one a pixel
    std::optional<double> cellAspect;
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::wstring picture;
    std::wstring page;  // "-" for standard output
};

// The options of a command line (without the program's name), or why they are not usable.
struct Parsed {
    std::optional<Options> options;
    std::wstring problem;
};

Parsed parseOptions(const std::vector<std::wstring>& arguments);

}  // namespace kromatex::cli
