/*
 * Turns the argument strings of a command line into one Options value, or into one sentence that
 * says why they cannot be used. A single pass over the arguments fills the fields and sets plain
 * names aside, since what those names mean depends on options that may come after them. The checks
 * that follow refuse combinations that contradict each other, and then the names become many
 * pictures, or one picture and perhaps a page. Both stages return at the first problem, so the
 * order of the checks decides which message the user sees.
 */
#include "Options.h"

#include "PathNames.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <utility>
#include <variant>

namespace kromatex::cli {

namespace {

// A whole number from 1 to `most`, digits only; or what is wrong with the text.
std::variant<int, std::wstring> wholeNumber(const std::wstring& option, const std::wstring& text,
                                            int most) {
    // Signs, spaces and points fail the digit test, and "000" fails as a text of zeros alone, so a
    // caller never gets 0 from here.
    if (text.empty() || text.find_first_not_of(L"0123456789") != std::wstring::npos ||
        text.find_first_not_of(L'0') == std::wstring::npos)
        return option + L" takes a whole number of 1 or more";
    // Leading zeros are dropped before the length is judged: "0000000012" becomes "12" and is not
    // called too large.
    const std::wstring digits = text.substr(text.find_first_not_of(L'0'));
    // Nine digits are at most 999999999, which fits an int. The length is tested first because
    // std::stoi throws on a number that does not fit.
    if (digits.size() > 9 || std::stoi(digits) > most)
        return option + L" " + text + L" is too large: it takes at most " + std::to_wstring(most);
    return std::stoi(digits);
}

// A number from 0.1 to 10, written with a point.
std::optional<double> cellAspectOf(const std::wstring& text) {
    // This keeps out forms that wcstod would otherwise accept: signs, exponents, hexadecimal,
    // leading spaces, "inf" and "nan".
    if (text.empty() || text.find_first_not_of(L"0123456789.") != std::wstring::npos)
        return std::nullopt;
    wchar_t* end = nullptr;
    const double aspect = std::wcstod(text.c_str(), &end);
    // The whole text must have been read: for "1.2.3" the conversion stops at the second point,
    // and for "." it does not start, so both leave `end` on a character and are refused.
    if (*end != L'\0' || !(aspect >= 0.1 && aspect <= 10)) return std::nullopt;
    return aspect;
}

}  // namespace

// In the result either the options are set and the problem is empty, or the options are absent and
// the problem holds the message.
Parsed parseOptions(const std::vector<std::wstring>& arguments) {
    Options options;
    std::vector<std::wstring> positional;
    bool optionsEnded = false;
    // `value` below also moves `i` on when an option takes the next argument, so that argument is
    // not looked at again as an option or a name.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (optionsEnded) {
            positional.push_back(win::unquotedPath(arguments[i]));
            continue;
        }
        // "--width=160" is "--width 160"; the value is the next argument otherwise.
        const std::size_t equals =
            arguments[i].starts_with(L"--") ? arguments[i].find(L'=') : std::wstring::npos;
        // "-w" is "--width", as the field's console tools shorten it.
        const std::wstring named = arguments[i].substr(0, equals);
        const std::wstring argument = named == L"-w" ? L"--width" : named;
        std::optional<std::wstring> inlineValue;
        if (equals != std::wstring::npos) inlineValue = arguments[i].substr(equals + 1);
        // Gives the text after the equals sign, or else the next argument, even one that begins
        // with a dash: "--message --quiet" makes "--quiet" the message. None means that the
        // command line ended first. Each call uses up a value, so an option must call it once.
        const auto value = [&]() -> std::optional<std::wstring> {
            if (inlineValue) return std::exchange(inlineValue, std::nullopt);
            if (i + 1 == arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        // The whole argument is compared here, not the part before an equals sign.
        if (arguments[i] == L"--") {  // what follows are names, even those that begin with -
            optionsEnded = true;
            continue;
        }
        // Help and version return at once, so nothing after them is looked at and the checks of
        // combinations do not run; a problem in an earlier argument has already been returned.
        if (argument == L"--help" || argument == L"-h" || argument == L"/?") {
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
        } flags[] = {{L"--quiet", &options.quiet},       {L"--fill", &options.fill},
                     {L"--bold", &options.bold},         {L"--png", &options.png},
                     {L"--webp", &options.webp},         {L"--animate", &options.animate},
                     {L"--compact", &options.compact},   {L"--open", &options.open},
                     {L"--terminal", &options.terminal}, {L"--mail", &options.mail},
                     {L"--copy", &options.copy},         {L"--elements", &options.elements}};
        const auto flag = std::find_if(std::begin(flags), std::end(flags),
                                       [&argument](const auto& f) { return argument == f.name; });
        // A flag takes no value: "--quiet=yes" is not accepted here, matches nothing further down
        // and is reported as an unknown option.
        if (flag != std::end(flags) && !inlineValue) {
            *flag->target = true;
            continue;
        }
        if (argument == L"--width" || argument == L"--height" || argument == L"--fit" ||
            argument == L"--cell-aspect" || argument == L"--jobs") {
            const std::optional<std::wstring> given = value();
            if (!given) return {std::nullopt, argument + L" needs a value"};
            if (argument == L"--fit") {
                // W x H, as "80x40" or "80X40".
                const std::size_t by = given->find_first_of(L"xX");
                if (by == std::wstring::npos)
                    return {std::nullopt, L"--fit takes a width and a height, as 80x40"};
                const auto width = wholeNumber(argument, given->substr(0, by), kMostWidth);
                const auto height = wholeNumber(argument, given->substr(by + 1), kMostWidth);
                for (const auto* number : {&width, &height})
                    if (const auto* problem = std::get_if<std::wstring>(number))
                        return {std::nullopt, *problem};
                // These are the same fields that --width and --height set, and the later option
                // wins: "--fit 80x40 --width 100" ends with width 100 and height 40.
                options.width = std::get<int>(width);
                options.height = std::get<int>(height);
            } else if (argument != L"--cell-aspect") {
                // As wholeNumber refuses 0, a value of jobs other than 0 after the loop tells that
                // --jobs was given.
                const auto number =
                    wholeNumber(argument, *given, argument == L"--jobs" ? kMostJobs : kMostWidth);
                if (const auto* problem = std::get_if<std::wstring>(&number))
                    return {std::nullopt, *problem};
                (argument == L"--width"    ? options.width
                 : argument == L"--height" ? options.height
                                           : options.jobs) = std::get<int>(number);
            } else {
                options.cellAspect = cellAspectOf(*given);
                if (!options.cellAspect)
                    return {std::nullopt, L"--cell-aspect takes a number from 0.1 to 10"};
            }
            continue;
        }
        const struct {
            const wchar_t* name;
            std::optional<std::wstring>* target;
            bool path;  // a path "Copy as path" may have put in quotes
        } valued[] = {{L"--message", &options.message, false},
                      {L"--message-file", &options.messageFile, true},
                      {L"--bgcolor", &options.bgcolor, false},
                      {L"--header-file", &options.headerFile, true},
                      {L"--footer-file", &options.footerFile, true},
                      {L"--out-dir", &options.outDir, true}};
        bool taken = false;
        for (const auto& option : valued) {
            if (argument != option.name) continue;
            const std::optional<std::wstring> given = value();
            if (!given) return {std::nullopt, argument + L" needs a value"};
            *option.target = option.path ? win::unquotedPath(*given) : *given;
            taken = true;
        }
        // By now `i` may stand on the option's value. Going on to the next check would judge that
        // value as an option or keep it as a name.
        if (taken) continue;
        // A lone "-" is let through as a name; it stands for standard input or standard output.
        if (arguments[i].size() > 1 && arguments[i][0] == L'-')
            return {std::nullopt, L"unknown option " + arguments[i]};
        positional.push_back(win::unquotedPath(arguments[i]));
    }
    // An empty message can come from "--message=" as well as from an empty argument.
    if (options.message && options.message->empty()) return {std::nullopt, L"the message is empty"};
    if (options.message && options.messageFile)
        return {std::nullopt, L"--message and --message-file: give the message once"};
    if (options.compact && options.elements)
        return {std::nullopt, L"--compact and --elements name two forms of page: choose one"};
    if (options.mail && (options.compact || options.terminal))
        return {std::nullopt, std::wstring(L"--mail makes a page of elements, which mail clients "
                                           L"keep: it goes without ") +
                                  (options.compact ? L"--compact" : L"--terminal")};
    // This comes before --copy switches mail on. In the other order "--copy --compact" would be
    // answered with a message about --mail, which the user did not type.
    if (options.copy && (options.outDir || options.terminal || options.open || options.png ||
                         options.webp || options.compact))
        return {std::nullopt,
                L"--copy puts one page for mail on the clipboard: it goes without --out-dir, "
                L"--terminal, --open, --png, --webp and --compact"};
    if (options.copy) options.mail = true;
    if (options.open && options.outDir)
        return {std::nullopt, L"--open opens one page: it goes without --out-dir"};
    if (options.terminal && (options.outDir || options.open || options.png || options.webp))
        return {std::nullopt,
                L"--terminal writes to standard output: it goes without --out-dir, --open, --png "
                L"and --webp"};
    // With --out-dir every name is a picture, so this branch returns before the rules about one
    // picture and one page.
    if (options.outDir) {
        if (positional.empty()) return {std::nullopt, L"--out-dir needs at least one picture"};
        if (std::find(positional.begin(), positional.end(), L"-") != positional.end())
            return {std::nullopt, L"standard input (-) is for one picture, not for --out-dir"};
        options.pictures = std::move(positional);
        return {options, {}};
    }
    if (options.jobs) return {std::nullopt, L"--jobs goes with --out-dir"};
    if (positional.empty()) return {std::nullopt, L"a picture is needed"};
    // With a single name the page stays empty, and only --terminal fills it in further down.
    if (positional.size() == 1 && positional[0] == L"-" && !options.terminal)
        return {std::nullopt, L"a picture from standard input (-) needs a page"};
    // The first two names are the picture and the page; the message lists the rest. "a b c d"
    // gives "names too many: c, d".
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
    // With one name the page stays empty, which the checks below read as no PAGE given.
    if (positional.size() == 2) options.page = positional[1];
    if (options.copy && !options.page.empty())
        return {std::nullopt, L"--copy puts the page on the clipboard: it takes no PAGE"};
    if (options.terminal) {
        if (!options.page.empty() && options.page != L"-")
            return {std::nullopt, L"--terminal writes to standard output: it takes no PAGE"};
        // From here on --terminal is the same as a page named "-", so giving "-" beside it is no
        // contradiction.
        options.page = L"-";
    }
    if (options.open && options.page == L"-")
        return {std::nullopt, L"--open opens a page file: standard output (-) is none"};
    if (options.png && options.webp)
        return {std::nullopt, L"--png and --webp name two kinds of picture: choose one"};
    // A page that is not empty here was typed by the user: --terminal, which also sets one, has
    // already been refused beside these two.
    if ((options.png || options.webp) && !options.page.empty())
        return {std::nullopt,
                std::wstring(options.png ? L"--png" : L"--webp") +
                    L" names pictures for the pages the program names; a PAGE ending in .png or "
                    L".webp is a picture already"};
    return {options, {}};
}

}  // namespace kromatex::cli
