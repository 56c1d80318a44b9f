#include "Options.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <variant>

namespace kromatex::cli {

namespace {

// A whole number from 1 to `most`, digits only; or what is wrong with the text.
std::variant<int, std::wstring> wholeNumber(const std::wstring& option, const std::wstring& text,
                                            int most) {
    if (text.empty() || text.find_first_not_of(L"0123456789") != std::wstring::npos ||
        text.find_first_not_of(L'0') == std::wstring::npos)
        return option + L" takes a whole number of 1 or more";
    const std::wstring digits = text.substr(text.find_first_not_of(L'0'));
    if (digits.size() > 9 || std::stoi(digits) > most)
        return option + L" " + text + L" is too large: it takes at most " + std::to_wstring(most);
    return std::stoi(digits);
}

// A number from 0.1 to 10, written with a point.
std::optional<double> cellAspectOf(const std::wstring& text) {
    if (text.empty() || text.find_first_not_of(L"0123456789.") != std::wstring::npos)
        return std::nullopt;
    wchar_t* end = nullptr;
    const double aspect = std::wcstod(text.c_str(), &end);
    if (*end != L'\0' || !(aspect >= 0.1 && aspect <= 10)) return std::nullopt;
    return aspect;
}

}  // namespace

Parsed parseOptions(const std::vector<std::wstring>& arguments) {
    Options options;
    std::vector<std::wstring> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (optionsEnded) {
            positional.push_back(argument);
            continue;
        }
        if (argument == L"--") {  // what follows are names, even those that begin with -
            optionsEnded = true;
            continue;
        }
        if (argument == L"--help") {
            options.help = true;
            return {options, {}};
        }
        if (argument == L"--version") {
            options.version = true;
            return {options, {}};
        }
        const struct {
            const wchar_t* name;
            bool* target;
        } flags[] = {
            {L"--quiet", &options.quiet}, {L"--fill", &options.fill}, {L"--bold", &options.bold}};
        const auto flag = std::find_if(std::begin(flags), std::end(flags),
                                       [&argument](const auto& f) { return argument == f.name; });
        if (flag != std::end(flags)) {
            *flag->target = true;
            continue;
        }
        if (argument == L"--width" || argument == L"--cell-aspect" || argument == L"--jobs") {
            if (i + 1 == arguments.size()) return {std::nullopt, argument + L" needs a value"};
            const std::wstring& value = arguments[++i];
            if (argument == L"--width" || argument == L"--jobs") {
                const bool width = argument == L"--width";
                const auto number = wholeNumber(argument, value, width ? kMostWidth : kMostJobs);
                if (const auto* problem = std::get_if<std::wstring>(&number))
                    return {std::nullopt, *problem};
                (width ? options.width : options.jobs) = std::get<int>(number);
            } else {
                options.cellAspect = cellAspectOf(value);
                if (!options.cellAspect)
                    return {std::nullopt, L"--cell-aspect takes a number from 0.1 to 10"};
            }
            continue;
        }
        const struct {
            const wchar_t* name;
            std::optional<std::wstring>* target;
        } valued[] = {{L"--message", &options.message},
                      {L"--bgcolor", &options.bgcolor},
                      {L"--header-file", &options.headerFile},
                      {L"--footer-file", &options.footerFile},
                      {L"--out-dir", &options.outDir}};
        bool taken = false;
        for (const auto& option : valued) {
            if (argument != option.name) continue;
            if (i + 1 == arguments.size()) return {std::nullopt, argument + L" needs a value"};
            *option.target = arguments[++i];
            taken = true;
        }
        if (taken) continue;
        if (argument.size() > 1 && argument[0] == L'-' && argument != L"-")
            return {std::nullopt, L"unknown option " + argument};
        positional.push_back(argument);
    }
    if (options.message && options.message->empty()) return {std::nullopt, L"the message is empty"};
    if (options.outDir) {
        if (positional.empty()) return {std::nullopt, L"--out-dir needs at least one picture"};
        if (std::find(positional.begin(), positional.end(), L"-") != positional.end())
            return {std::nullopt, L"standard input (-) is for one picture, not for --out-dir"};
        options.pictures = std::move(positional);
        return {options, {}};
    }
    if (options.jobs) return {std::nullopt, L"--jobs goes with --out-dir"};
    if (positional.size() < 2) return {std::nullopt, L"a picture and a page are needed"};
    if (positional.size() > 2) {
        std::wstring extra;
        for (std::size_t i = 2; i < positional.size(); ++i)
            extra += (i > 2 ? L", " : L"") + positional[i];
        return {std::nullopt,
                (positional.size() == 3 ? L"one name too many: " : L"names too many: ") + extra +
                    L" (a picture and a page are needed; --out-dir takes "
                    L"many pictures)"};
    }
    options.picture = positional[0];
    options.page = positional[1];
    return {options, {}};
}

}  // namespace kromatex::cli
