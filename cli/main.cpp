// kromatex-cli: what "make html" does, from the command line.
#include "ConsoleStop.h"
#include "DecoderProcess.h"
#include "Handles.h"
#include "Options.h"
#include "PageJob.h"
#include "PictureTable.h"
#include "SystemText.h"
#include "Utf8.h"
#include "version.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace kromatex;
using namespace kromatex::cli;

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// Writes to standard error: wide text to a console, UTF-8 elsewhere.
void sayOnError(const std::wstring& text) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (isConsole(error)) {
        WriteConsoleW(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string bytes = win::toUtf8(text);
    WriteFile(error, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

int fail(const std::wstring& path, const std::wstring& reason) {
    sayOnError(L"kromatex-cli: " + path + L": " + reason + L"\n");
    return 1;
}

// A header or footer file's text: UTF-8, or UTF-16 where its byte-order mark says so (UTF-8's mark
// is dropped too); its line breaks become CR LF. Why not, when it cannot be read or is neither.
struct TextFile {
    std::optional<std::string> text;
    std::wstring problem;
    int exitCode = 0;
};

TextFile readTextFile(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) return {std::nullopt, L"the file cannot be read", 1};
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const bool littleEndian = bytes.starts_with("\xFF\xFE"),
               bigEndian = bytes.starts_with("\xFE\xFF");
    if (littleEndian || bigEndian) {
        if (bytes.size() % 2 != 0) return {std::nullopt, L"the UTF-16 text is cut short", 2};
        std::u16string units;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto first = static_cast<unsigned char>(bytes[i]),
                       second = static_cast<unsigned char>(bytes[i + 1]);
            units +=
                static_cast<char16_t>(littleEndian ? first | (second << 8) : (first << 8) | second);
        }
        bytes = encodeUtf8(decodeUtf16(std::u16string_view(units)));
    } else {
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
        if (encodeUtf8(decodeUtf8(bytes)) != bytes)
            return {std::nullopt, L"is neither UTF-8 nor UTF-16 with a byte-order mark", 2};
    }
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            text += "\r\n";
        } else {
            text += bytes[i];
        }
    }
    return {text, {}, 0};
}

// One line on a console's standard error, rewritten in place.
class ProgressLine {
  public:
    ProgressLine(bool shown, int rows) : shown_(shown), rows_(rows) {}
    ~ProgressLine() {
        if (shown_ && reported_) sayOnError(L"\n");
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void report(int percent) {
        ++row_;
        if (!shown_) return;
        const auto now = Clock::now();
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

int run(const Options& options, ConsoleStop& stop) {
    ConversionSettings settings = ConversionSettings::defaults();
    if (options.bgcolor) settings.bgcolor = win::toUtf8(*options.bgcolor);
    settings.fill = options.fill;
    settings.bold = options.bold;
    for (const auto& [file, text] : {std::pair{&options.headerFile, &settings.header},
                                     {&options.footerFile, &settings.footer}}) {
        if (!*file) continue;
        const TextFile read = readTextFile(**file);
        if (!read.text) {
            sayOnError(L"kromatex-cli: " + **file + L": " + read.problem + L"\n");
            return read.exitCode;
        }
        *text = *read.text;
    }

    win::DecoderProcess decoder;
    win::PictureTable surface(GetDpiForSystem(), decoder);
    surface.captureReferenceColor();
    const auto loaded = surface.load(options.picture);
    if (loaded.end == win::PictureTable::LoadEnd::NotFound) {
        const DWORD attributes = GetFileAttributesW(options.picture.c_str());
        const bool folder =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        return fail(options.picture,
                    folder ? L"is a folder, not a picture" : L"no such picture file");
    }
    if (loaded.end == win::PictureTable::LoadEnd::Failed)
        return fail(options.picture, loaded.reason);

    const std::u32string message = win::codePoints(options.message.value_or(L"#"));
    const double cellAspect = options.cellAspect.value_or(kCourierCellAspect);
    const int rows =
        options.width > 0
            ? scaledPageSize(surface.width(), surface.height(), options.width, cellAspect).rows
            : surface.height();
    if (!stop.beginWriting()) return 1;
    ProgressLine progress(!options.quiet && isConsole(GetStdHandle(STD_ERROR_HANDLE)), rows);
    win::PageJob job{surface,
                     settings,
                     message,
                     0,
                     {[&progress](int percent) { progress.report(percent); },
                      [&stop] { return !stop.requested(); },
                      {}},
                     options.width,
                     cellAspect};
    job.pictureFile = surface.pictureFile();
    const win::PagePlace place{options.page};
    win::PageWriter standardOutput(GetStdHandle(STD_OUTPUT_HANDLE));
    const win::PageResult result = options.page == L"-" ? win::writePage(job, standardOutput)
                                                        : win::makePage(job, {&place, 1});
    if (result.end == RunEnd::Abandoned) {
        sayOnError(L"kromatex-cli: stopped\n");
        return 1;
    }
    if (!result.written()) return fail(options.page, result.failure);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (win::isDecoderProcess()) return win::serveDecoding();
    const win::ComApartment com;
    const Parsed parsed = parseOptions(std::vector<std::wstring>(argv + 1, argv + argc));
    if (!parsed.options) {
        sayOnError(L"kromatex-cli: " + parsed.problem + L"\n" + kUsage + L"\n");
        return 2;
    }
    if (parsed.options->help || parsed.options->version) {
        const std::string text = parsed.options->help
                                     ? win::toUtf8(std::wstring(kUsage) + L"\n" + kHelp)
                                     : "kromatex-cli " KROMATEX_VERSION_TEXT "\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                  &written, nullptr);
        return 0;
    }
    ConsoleStop stop([] { sayOnError(L"kromatex-cli: stopped\n"); });
    return run(*parsed.options, stop);
}
