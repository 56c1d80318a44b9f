#pragma once

#include "Fixtures.h"
#include "Handles.h"
#include "SystemText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kromatex::testing {

struct CliRun {
    DWORD exitCode;
    std::string out;
    std::string error;
};

// One of the programs: from the build, or from the folder KROMATEX_PROGRAM_FOLDER names (the
// release zip's, unpacked).
inline std::filesystem::path programFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH]{};
    if (GetEnvironmentVariableW(L"KROMATEX_PROGRAM_FOLDER", folder, MAX_PATH))
        return std::filesystem::path(folder) / name;
    wchar_t self[MAX_PATH]{};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path().parent_path().parent_path() / name;
}

// kromatex-cli running as a script starts it, its output and errors going to files of their own
// in the temporary folder (the console host may hold them a little longer than the program).
class CliProcess {
  public:
    // `creationFlags`: a window-less console of its own unless told otherwise; `input`: the
    // file its standard input reads, the test's own when empty; `output`: an inheritable handle
    // for its standard output instead of a file.
    explicit CliProcess(const std::vector<std::wstring>& arguments,
                        DWORD creationFlags = CREATE_NO_WINDOW,
                        const std::filesystem::path& input = {}, HANDLE output = nullptr) {
        static ScratchFolder outputs;
        static int runs = 0;
        ++runs;
        outPath_ = outputs.path() / (L"out" + std::to_wstring(runs));
        errorPath_ = outputs.path() / (L"error" + std::to_wstring(runs));
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        out_.reset(CreateFileW(outPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                               CREATE_ALWAYS, 0, nullptr));
        error_.reset(CreateFileW(errorPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                 CREATE_ALWAYS, 0, nullptr));
        std::wstring commandLine = L"\"" + programFile(L"kromatex-cli.exe").wstring() + L"\"";
        // Backslashes before the closing quote are doubled, so that they stay backslashes.
        for (const std::wstring& argument : arguments) {
            const std::size_t last = argument.find_last_not_of(L'\\');
            const std::size_t trailing =
                argument.size() - (last == std::wstring::npos ? 0 : last + 1);
            commandLine += L" \"" + argument + std::wstring(trailing, L'\\') + L"\"";
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output ? output : out_.get();
        startup.hStdError = error_.get();
        if (!input.empty())
            input_.reset(CreateFileW(input.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherited,
                                     OPEN_EXISTING, 0, nullptr));
        startup.hStdInput = input.empty() ? GetStdHandle(STD_INPUT_HANDLE) : input_.get();
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, creationFlags,
                            nullptr, nullptr, &startup, &process)) {
            ADD_FAILURE() << "kromatex-cli does not start: "
                          << win::toUtf8(win::failedCall(L"CreateProcess"));
            return;
        }
        process_.reset(process.hProcess);
        win::UniqueHandle thread(process.hThread);
        id_ = process.dwProcessId;
    }

    HANDLE handle() const { return process_.get(); }
    DWORD id() const { return id_; }

    // Waits for the program to end and reads what it said.
    CliRun finish() {
        CliRun run{~0u, {}, {}};
        if (!process_) return run;
        EXPECT_EQ(WaitForSingleObject(process_.get(), 30000), WAIT_OBJECT_0);
        GetExitCodeProcess(process_.get(), &run.exitCode);
        out_.reset();
        error_.reset();
        run.out = contentOf(outPath_);
        run.error = contentOf(errorPath_);
        return run;
    }

  private:
    std::filesystem::path outPath_, errorPath_;
    win::UniqueFile out_, error_, input_;
    win::UniqueHandle process_;
    DWORD id_ = 0;
};

// Runs kromatex-cli to its end, as a script would; its standard input reads `input` when given.
inline CliRun runCli(const std::vector<std::wstring>& arguments,
                     const std::filesystem::path& input = {}) {
    return CliProcess(arguments, CREATE_NO_WINDOW, input).finish();
}

}  // namespace kromatex::testing
