#include "Options.h"

namespace kromatex::cli {

Parsed parseOptions(const std::vector<std::wstring>& arguments) {
    Options options;
    std::vector<std::wstring> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (argument == L"--help") {
            options.help = true;
            return {options, {}};
        }
        if (argument == L"--quiet") {
            options.quiet = true;
            continue;
        }
        const struct {
            const wchar_t* name;
            std::optional<std::wstring>* target;
        } valued[] = {{L"--message", &options.message},
                      {L"--bgcolor", &options.bgcolor},
                      {L"--header-file", &options.headerFile},
                      {L"--footer-file", &options.footerFile}};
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
    if (positional.size() != 2) return {std::nullopt, L"a picture and a page are needed"};
    options.picture = positional[0];
    options.page = positional[1];
    return {options, {}};
}

}  // namespace kromatex::cli
