#pragma once

#include "Fixtures.h"
#include "Handles.h"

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

// Runs kromatex-cli as a script would, its output and errors going to files of their own in the
// temporary folder (the console host may hold them a little longer than the program).
inline CliRun runCli(const std::vector<std::wstring>& arguments) {
    static ScratchFolder outputs;
    static int runs = 0;
    ++runs;
    const std::filesystem::path outPath = outputs.path() / (L"out" + std::to_wstring(runs));
    const std::filesystem::path errorPath = outputs.path() / (L"error" + std::to_wstring(runs));
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    win::UniqueFile out(CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                    CREATE_ALWAYS, 0, nullptr));
    win::UniqueFile error(CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                      CREATE_ALWAYS, 0, nullptr));
    std::wstring commandLine = L"\"" + programFile(L"kromatex-cli.exe").wstring() + L"\"";
    for (const std::wstring& argument : arguments) commandLine += L" \"" + argument + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out.get();
    startup.hStdError = error.get();
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "kromatex-cli does not start";
        return {~0u, {}, {}};
    }
    const win::UniqueHandle processHandle(process.hProcess), thread(process.hThread);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    CliRun run{~0u, {}, {}};
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    out.reset();
    error.reset();
    run.out = contentOf(outPath);
    run.error = contentOf(errorPath);
    return run;
}

}  // namespace kromatex::testing
