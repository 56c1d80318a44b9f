// kromatex-cli: what "make html" does, from the command line, for one picture or many.
#include "Batch.h"
#include "Console.h"
#include "FileIdentity.h"
#include "ConsoleStop.h"
#include "DecoderProcess.h"
#include "DecoderService.h"
#include "Handles.h"
#include "Options.h"
#include "PageFile.h"
#include "PageJob.h"
#include "PageOfPicture.h"
#include "PageRows.h"
#include "PathNames.h"
#include "PictureTable.h"
#include "ShellHandOver.h"
#include "SystemText.h"
#include "TextFile.h"
#include "Wildcards.h"
#include "version.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

using namespace kromatex;
using namespace kromatex::cli;
namespace fs = std::filesystem;

// One line on a console's standard error, rewritten in place.
class ProgressLine {
  public:
    // The clock starts when the object is made, so the seconds shown count from the moment the
    // number of rows is known.
    ProgressLine(bool shown, int rows) : shown_(shown), rows_(rows) {}
    // Ends the rewritten line so that the next message starts on a line of its own. If nothing was
    // drawn, no empty line is left behind.
    ~ProgressLine() {
        if (shown_ && reported_) sayOnError(L"\n");
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void report(int percent) {
        // Counted before the early returns below, so a call that draws nothing still moves the
        // count on. The line shows one less than the number of calls: the first shows 0 rows, the
        // eleventh 10.
        ++row_;
        if (!shown_) return;
        const auto now = Clock::now();
        // At most ten redraws a second. The first call gets through because reported_ is still
        // false; a last call that comes within 100 ms of the one drawn before it is not shown.
        if (reported_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        reported_ = true;
        wchar_t line[128];
        std::swprintf(line, 128, L"\r%3d%%  %d of %d rows  %.1f s ", percent, row_ - 1, rows_,
                      std::chrono::duration<double>(now - start_).count());
        sayOnError(line);
    }

  private:
    using Clock = std::chrono::steady_clock;
    bool shown_;
    int rows_;
    int row_ = 0;
    bool reported_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_;
};

// A message file's text as the message: each line break one blank, as a browser shows it, the
// last line's too, so that the message runs on from its end to its start with a blank between.
std::wstring messageOfText(const std::wstring& text) {
    std::wstring message;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
        message += text[i] == L'\r' || text[i] == L'\n' ? L' ' : text[i];
    }
    return message;
}

// A terminal's character cell: about half as wide as it is high (8 x 16 pixels, as most are).
constexpr double kTerminalCellAspect = 0.5;

// The characters a row of the console window that shows standard output; 80 where standard
// output is no console.
int terminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO console{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &console)) return 80;
    return std::max(console.srWindow.Right - console.srWindow.Left + 1, 1);
}

// While the cells are written to a console: its virtual terminal processing on, so that it reads
// the colour sequences, and its output code page UTF-8, for the message's characters; both as
// they were afterwards.
class TerminalConsole {
  public:
    TerminalConsole() : out_(GetStdHandle(STD_OUTPUT_HANDLE)) {
        isConsole_ = GetConsoleMode(out_, &mode_) != 0;
        if (!isConsole_) return;
        codePage_ = GetConsoleOutputCP();
        SetConsoleMode(out_, mode_ | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        SetConsoleOutputCP(CP_UTF8);
    }
    ~TerminalConsole() {
        if (!isConsole_) return;
        SetConsoleOutputCP(codePage_);
        SetConsoleMode(out_, mode_);
    }
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

  private:
    HANDLE out_;
    DWORD mode_ = 0;
    UINT codePage_ = 0;
    bool isConsole_ = false;
};

// The settings, message and size every page of the call is made with; an exit code when a
// header or footer file cannot be used.
std::variant<PageInputs, int> inputsOf(const Options& options) {
    ConversionSettings settings = ConversionSettings::defaults();
    if (options.bgcolor) settings.bgcolor = win::toUtf8(*options.bgcolor);
    settings.fill = options.fill;
    settings.bold = options.bold;
    settings.animate = options.animate;
    settings.compact = options.compact;
    settings.elements = options.elements;
    for (const auto& [file, text] : {std::pair{&options.headerFile, &settings.header},
                                     {&options.footerFile, &settings.footer}}) {
        if (!*file) continue;
        const TextFile read = readTextFile(**file, TextUse::HeaderOrFooter);
        if (!read.text) {
            sayLine(**file + L": " + read.problem);
            return read.exitCode;
        }
        *text = *read.text;
    }
    std::wstring message = options.message.value_or(L"#");
    if (options.messageFile) {
        const TextFile read = readTextFile(*options.messageFile, TextUse::Message);
        if (!read.text) {
            sayLine(*options.messageFile + L": " + read.problem);
            return read.exitCode;
        }
        if (read.cut && !options.quiet)
            sayLine(*options.messageFile + L": the message is its first " +
                    std::to_wstring(kMostMessageCharacters) +
                    L" characters, the most a message may have");
        message = messageOfText(win::fromUtf8(*read.text));
        if (message.empty()) {
            sayLine(*options.messageFile + L": holds no message");
            return 2;
        }
    }
    if (options.terminal) {
        // A terminal's cells are about half as wide as they are high; its rows as wide as its
        // window, where it has one.
        return PageInputs{
            settings,
            win::codePoints(message),
            options.width > 0 || options.height > 0 ? options.width : terminalColumns(),
            options.cellAspect.value_or(kTerminalCellAspect),
            options.height,
            win::PageFormat::Terminal};
    }
    // A page for mail states its rows of 11 px and its font in its own header, and is made as
    // narrow as keeps it small.
    if (options.mail) {
        settings = settings.forMail();
        PageInputs inputs{settings, win::codePoints(message), options.width,
                          options.cellAspect.value_or(kStatedCellAspect), options.height};
        inputs.copy = options.copy;
        return inputs;
    }
    // A page of a height is scaled as one of a width is.
    const RowLayout rows =
        rowLayoutOf(settings, std::max(options.width, options.height), options.cellAspect);
    settings.rowPixels = rows.rowPixels;
    return PageInputs{settings, win::codePoints(message), options.width, rows.cellAspect,
                      options.height};
}

// Whether the page's file `target` (as pagePathOf resolves it) is the picture itself, which the
// page job refuses in words of its own.
bool isThePicture(const std::wstring& target, const std::wstring& picture) {
    const auto identityAt = [](const std::wstring& path) {
        const win::UniqueFile file(
            CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr));
        return file ? win::identityOf(file.get()) : std::nullopt;
    };
    const auto pictureIdentity = identityAt(win::openablePath(picture));
    return pictureIdentity && identityAt(target) == pictureIdentity;
}

// A run that Ctrl+C stopped, whatever it had done, ends so.
int stopped() {
    sayLine(L"stopped");
    return 1;
}

// Exit code 2 sets a wrong command line apart from the 1 that a failed or stopped run gives.
int usageError(const std::wstring& problem) {
    sayLine(problem);
    sayOnError(std::wstring(kUsage) + L"\n");
    return 2;
}

// One for each processor, eight at the most.
int defaultJobs() {
    // Counts the processors of all groups, as one group holds no more than 64. The call gives 0
    // when it fails, which the clamp turns into one job.
    const DWORD processors = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return static_cast<int>(std::clamp<DWORD>(processors, 1, 8));
}

// The one-picture form.
int runOne(const Options& options, const PageInputs& inputs, const ConsoleStop& stop) {
    std::wstring picture = options.picture;
    if (hasWildcards(picture)) {
        const std::vector<std::wstring> files = filesMatching(picture);
        // Many pictures and no page: each page beside its picture, as one picture's is.
        if (files.size() > 1 && options.page.empty() && !options.open) {
            const fs::path folder = fs::path(picture).parent_path();
            return runBatch({{picture},
                             folder.empty() ? L"." : folder.wstring(),
                             defaultJobs(),
                             options.quiet,
                             options.namedPageEnding()},
                            inputs, stop);
        }
        if (files.size() > 1)
            return usageError(picture + L" matches " + std::to_wstring(files.size()) +
                              L" files: one picture for one page (--out-dir takes many)");
        if (files.empty()) {
            sayLine(picture + L": no picture matches");
            return 1;
        }
        picture = files.front();
    }
    const std::wstring page =
        options.page.empty()
            ? fs::path(picture).replace_extension(options.namedPageEnding()).wstring()
            : options.page;
    if (page != L"-") {
        // The file the page's name resolves to, once, for both checks.
        const std::wstring target = win::pagePathOf(page);
        if (const auto problem = win::pageNameProblem(target);
            problem && (*problem != win::kKeptPicture || !isThePicture(target, picture)))
            return usageError(page + L" " + *problem +
                              (*problem == win::kKeptPicture ? L": name another page" : L""));
    }
    if (page != L"-") win::removeLeftoverPagesBeside(page);
    std::optional<TerminalConsole> terminal;
    if (options.terminal) terminal.emplace();
    win::DecoderProcess decoder;
    // Never shown: its blank size is of no matter, and asking the system's dpi would reach
    // the display.
    win::PictureTable surface(USER_DEFAULT_SCREEN_DPI, decoder);
    surface.captureReferenceColor();
    std::optional<ProgressLine> progress;
    const PictureOutcome outcome =
        pageOfPicture(picture, page, inputs, surface,
                      {[&](int rows) {
                           // The rows of a terminal page go to the console the progress line would
                           // share.
                           progress.emplace(!options.quiet && !options.terminal &&
                                                isConsole(GetStdHandle(STD_ERROR_HANDLE)),
                                            rows);
                           return !stop.requested();
                       },
                       [&progress](int percent) { progress->report(percent); },
                       [&stop] { return !stop.requested(); },
                       [&](std::uint64_t bytes, std::uint64_t characters, int fitting) {
                           if (options.quiet) return;
                           const std::wstring width = std::to_wstring(fitting);
                           sayLine(picture + L": the page will be about " +
                                   win::inMegabytes(bytes) + L" of " + std::to_wstring(characters) +
                                   L" characters, more than browsers show well; --width " + width +
                                   L" makes one of " + width + L" characters a row");
                       },
                       [&](const std::wstring& note) {
                           if (!options.quiet) sayLine(note);
                       },
                       stop.event()});
    progress.reset();
    if (outcome.end == PictureOutcome::Stopped || stop.requested()) return stopped();
    if (outcome.end == PictureOutcome::Failed) {
        if (!outcome.failure.empty()) sayLine(outcome.failure);
        return 1;
    }
    // Handed to the system's program for its kind, as the window program hands its pages.
    if (options.open) {
        if (const std::wstring problem = win::openWithShell(nullptr, win::pagePathOf(page));
            !problem.empty()) {
            sayLine(page + L": the page is written, but cannot be opened: " + problem);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (win::isDecoderProcess()) return win::serveDecoding();
    const ConsoleStop stop;
    const Parsed parsed = parseOptions(std::vector<std::wstring>(argv + 1, argv + argc));
    if (!parsed.options) return usageError(parsed.problem);
    const Options& options = *parsed.options;
    if (options.help || options.version) {
        const std::string text = options.help ? win::toUtf8(std::wstring(kUsage) + L"\n" + kHelp)
                                              : "kromatex-cli " KROMATEX_VERSION_TEXT "\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                  &written, nullptr);
        return 0;
    }
    const auto inputs = inputsOf(options);
    if (stop.requested()) return stopped();
    if (const int* exitCode = std::get_if<int>(&inputs)) return *exitCode;
    if (!options.outDir) return runOne(options, std::get<PageInputs>(inputs), stop);
    const int exitCode =
        runBatch({options.pictures, *options.outDir, options.jobs ? options.jobs : defaultJobs(),
                  options.quiet, options.namedPageEnding()},
                 std::get<PageInputs>(inputs), stop);
    return stop.requested() ? 1 : exitCode;
}
