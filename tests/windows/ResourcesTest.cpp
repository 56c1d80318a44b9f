// What Explorer's Properties and the system read from both programs: the version fields and the
// manifest.
#include "CliRunner.h"
#include "SystemText.h"
#include "version.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace kromatex::testing {
namespace {

// Reads one string from the block for US English (0409) in Unicode (04B0). VerQueryValueW counts
// the closing null, so "1.2.3" reports 6 and 5 characters are copied; a length of 0 returns early,
// before the subtraction could wrap. The result is a copy, because value points into info.
std::wstring versionField(const std::vector<std::uint8_t>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) return {};
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

// Maps the program as data, so none of its code runs, and reads resource 1, the number under which
// an executable carries its manifest. The size comes from SizeofResource since the text has no
// closing null. The bytes are copied before FreeLibrary unmaps them. A program that cannot be
// opened or has no manifest gives an empty string.
std::string manifestOf(const std::wstring& program) {
    const HMODULE module = LoadLibraryExW(
        program.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return {};
    std::string manifest;
    if (const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST))
        if (const HGLOBAL loaded = LoadResource(module, found))
            manifest.assign(static_cast<const char*>(LockResource(loaded)),
                            SizeofResource(module, found));
    FreeLibrary(module);
    return manifest;
}

TEST(Resources, BothProgramsCarryTheirVersionAndManifest) {
    for (const wchar_t* name : {L"kromatex", L"kromatex-cli"}) {
        const std::wstring program = programFile((std::wstring(name) + L".exe").c_str()).wstring();
        DWORD ignored = 0;
        // The size is 0 when the file has no version resource, and the assertion below then ends
        // the test before the empty buffer is read.
        std::vector<std::uint8_t> info(GetFileVersionInfoSizeW(program.c_str(), &ignored));
        ASSERT_FALSE(info.empty()) << "a version resource in " << win::toUtf8(program);
        ASSERT_TRUE(
            GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
        EXPECT_EQ(versionField(info, L"ProductName"), L"kromatex");
        EXPECT_EQ(versionField(info, L"FileVersion"), KROMATEX_VERSION_WIDE);
        EXPECT_EQ(versionField(info, L"ProductVersion"), KROMATEX_VERSION_WIDE);
        EXPECT_EQ(versionField(info, L"OriginalFilename"), std::wstring(name) + L".exe");
        EXPECT_FALSE(versionField(info, L"FileDescription").empty());
        EXPECT_FALSE(versionField(info, L"LegalCopyright").empty());
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // The root block holds the version as numbers, 16 bits to a part: 1.2.3 is 0x00010002 in
        // the high half and 0x0003 on top of the low half. The pointer refers into info and is not
        // freed.
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), KROMATEX_VERSION_MAJOR);
        EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), KROMATEX_VERSION_MINOR);
        EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), KROMATEX_VERSION_PATCH);

        const std::string manifest = manifestOf(program);
        for (const char* wanted : {"PerMonitorV2", "Microsoft.Windows.Common-Controls",
                                   "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "longPathAware"})
            EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
        EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos)
            << "pages are written in the system's ANSI code page";
    }
}

}  // namespace
}  // namespace kromatex::testing
