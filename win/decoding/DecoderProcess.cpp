#include "DecoderProcess.h"

#include "Folders.h"
#include "PictureDescription.h"
#include "SystemText.h"

#include <sddl.h>

#include <utility>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace kromatex::win {

namespace {

using decoder::Answer;
using decoder::ControlBlock;
using decoder::Stage;

const wchar_t* const kStopped = decoder::kStoppedReason;

// How long the child may take to decode `pixels`: five seconds for its start and a quarter of a
// microsecond a pixel, ten times what the system's decoders take (a 121-megapixel picture
// gets 35 seconds).
std::chrono::steady_clock::time_point deadlineFor(std::uint64_t pixels) {
    return std::chrono::steady_clock::now() + std::chrono::seconds(5) +
           std::chrono::microseconds(pixels / 4);
}

// This process's environment with the variable that makes the child a decoder process.
std::vector<wchar_t> environmentWith(const std::wstring& variable) {
    std::vector<wchar_t> block;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        const wchar_t* at = strings;
        while (*at) {
            const std::wstring_view entry(at);
            if (!entry.starts_with(decoder::kHandlesVariable))
                block.insert(block.end(), entry.begin(), entry.end() + 1);
            at += entry.size() + 1;
        }
        FreeEnvironmentStringsW(strings);
    }
    block.insert(block.end(), variable.begin(), variable.end());
    block.push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// A copy of this process's token with its privileges dropped, at low integrity, so that the
// child can write nowhere the user can; none where the system offers no such token.
UniqueHandle lowIntegrityToken() {
    HANDLE own = nullptr;
    if (!OpenProcessToken(
            GetCurrentProcess(),
            TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT, &own))
        return {};
    const UniqueHandle ownToken(own);
    HANDLE restricted = nullptr;
    if (!CreateRestrictedToken(ownToken.get(), DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0,
                               nullptr, &restricted))
        return {};
    UniqueHandle token(restricted);
    PSID low = nullptr;
    if (!ConvertStringSidToSidW(L"S-1-16-4096", &low)) return {};  // the low mandatory level
    TOKEN_MANDATORY_LABEL label{};
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    label.Label.Sid = low;
    const BOOL set = SetTokenInformation(token.get(), TokenIntegrityLevel, &label,
                                         sizeof label + GetLengthSid(low));
    LocalFree(low);
    return set ? std::move(token) : UniqueHandle();
}

// The job that holds the child: killed when its last handle closes (with this program at the
// latest), one process, a memory limit, and no reach into the desktop's windows, clipboard,
// atoms or settings.
UniqueHandle containingJob() {
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) return {};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION |
        JOB_OBJECT_LIMIT_ACTIVE_PROCESS | JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.BasicLimitInformation.ActiveProcessLimit = 1;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(decoder::kMemoryLimit);
    JOBOBJECT_BASIC_UI_RESTRICTIONS ui{};
    ui.UIRestrictionsClass = JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
                             JOB_OBJECT_UILIMIT_WRITECLIPBOARD | JOB_OBJECT_UILIMIT_GLOBALATOMS |
                             JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_DISPLAYSETTINGS |
                             JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS | JOB_OBJECT_UILIMIT_EXITWINDOWS;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits) ||
        !SetInformationJobObject(job.get(), JobObjectBasicUIRestrictions, &ui, sizeof ui))
        return {};
    return job;
}

struct AttributeListDeleter {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const noexcept {
        DeleteProcThreadAttributeList(list);
    }
};

}  // namespace

std::optional<std::wstring> DecoderProcess::start() {
    if (process_) return std::nullopt;
    const auto reason = [this] {
        const DWORD error = GetLastError();
        stop();
        return std::optional<std::wstring>(L"the picture decoder cannot be started: " +
                                           systemMessage(error));
    };
    // Made not inheritable: only the creation of the child below hands them on, so that no other
    // child of the program (the browser the shell starts, another decoder) gets them.
    control_.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(ControlBlock), nullptr));
    request_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    reply_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    HANDLE self = nullptr;
    if (!control_ || !request_ || !reply_ ||
        !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                         SYNCHRONIZE, FALSE, 0))
        return reason();
    const UniqueHandle program(self);
    view_.reset(MapViewOfFile(control_.get(), FILE_MAP_WRITE, 0, 0, sizeof(ControlBlock)));
    job_ = containingJob();
    if (!view_ || !job_) return reason();

    // The child inherits these four handles and no others.
    HANDLE inherited[] = {control_.get(), request_.get(), reply_.get(), program.get()};
    std::wstring variable = std::wstring(decoder::kHandlesVariable) + L"=";
    for (const HANDLE handle : inherited)
        variable += std::to_wstring(reinterpret_cast<std::uintptr_t>(handle)) + L",";
    std::vector<wchar_t> environment = environmentWith(variable);
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<std::byte> listMemory(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize)) return reason();
    const std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter> listOwner(list);
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr))
        return reason();
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = list;
    const std::wstring file = programFile();
    std::wstring commandLine = L"\"" + file + L"\"";
    const DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                        EXTENDED_STARTUPINFO_PRESENT;
    PROCESS_INFORMATION started{};
    const UniqueHandle token = lowIntegrityToken();
    // The handle list takes inheritable handles: they are so only while the child is made (and a
    // process made meanwhile elsewhere with a list of its own does not get them).
    const auto inheritable = [&inherited](bool on) {
        for (const HANDLE handle : inherited)
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, on ? HANDLE_FLAG_INHERIT : 0);
    };
    inheritable(true);
    BOOL created = token && CreateProcessAsUserW(token.get(), file.c_str(), commandLine.data(),
                                                 nullptr, nullptr, TRUE, flags, environment.data(),
                                                 nullptr, &startup.StartupInfo, &started);
    if (!created)
        created = CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                                 environment.data(), nullptr, &startup.StartupInfo, &started);
    const DWORD creationError = GetLastError();
    inheritable(false);
    SetLastError(creationError);
    if (!created) return reason();
    process_.reset(started.hProcess);
    const UniqueHandle thread(started.hThread);
    processId_ = started.dwProcessId;
    // The child runs only once it is in its job.
    if (!AssignProcessToJobObject(job_.get(), process_.get())) {
        const DWORD error = GetLastError();
        TerminateProcess(process_.get(), 1);
        SetLastError(error);
        return reason();
    }
    ResumeThread(thread.get());
    return std::nullopt;
}

void DecoderProcess::stop() {
    if (process_) {
        TerminateJobObject(job_.get(), 1);
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 5000);
    }
    cells_ = {};
    view_.reset();
    process_.reset();
    job_.reset();
    control_.reset();
    request_.reset();
    reply_.reset();
    processId_ = 0;
}

bool DecoderProcess::ask(Stage stage, std::uint64_t section, Clock::time_point deadline) {
    auto* block = static_cast<ControlBlock*>(view_.get());
    block->stage = stage;
    block->section = section;
    block->answer = {};
    SetEvent(request_.get());
    const HANDLE awaited[] = {reply_.get(), process_.get(), cancel_.get()};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const DWORD waited = WaitForMultipleObjects(
        3, awaited, FALSE, static_cast<DWORD>(std::max<std::int64_t>(left.count(), 0)));
    if (waited == WAIT_OBJECT_0) return true;
    stop();  // it faulted, hung, ended or is not wanted: a fresh one serves the next load
    return false;
}

std::optional<std::pair<UniqueHandle, std::uint64_t>> DecoderProcess::shareSection(
    std::uint64_t size, DWORD access) const {
    UniqueHandle section(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                            static_cast<DWORD>(size >> 32),
                                            static_cast<DWORD>(size), nullptr));
    HANDLE remote = nullptr;
    if (!section || !DuplicateHandle(GetCurrentProcess(), section.get(), process_.get(), &remote,
                                     access, FALSE, 0))
        return std::nullopt;
    return std::pair{std::move(section), reinterpret_cast<std::uintptr_t>(remote)};
}

void DecoderProcess::closeInChild(std::uint64_t handle) const {
    DuplicateHandle(process_.get(), reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)),
                    nullptr, nullptr, 0, FALSE, DUPLICATE_CLOSE_SOURCE);
}

std::variant<Picture, LoadFailure> DecoderProcess::decode(std::span<const std::uint8_t> bytes,
                                                          ColorValue background) {
    ResetEvent(cancel_.get());  // a cancel meant for an earlier decode
    if (auto problem = start()) return LoadFailure{*problem};
    // Both sides keep a cells section only up to kKeptCellBytes, whatever the answer: the child
    // lets a larger one go at the end of every request, and so does this side, on every path.
    struct KeepOnlyASmallSection {
        decoder::MappedCells& cells;
        ~KeepOnlyASmallSection() {
            if (cells.bytes > decoder::kKeptCellBytes) cells = {};
        }
    } const keepOnlyASmallSection{cells_};
    const auto failedNow = [](const wchar_t* what) {
        return LoadFailure{what + (L": " + systemMessage(GetLastError()))};
    };
    // As long as the work takes: the pixels the header declares (where it says, else a pixel a
    // byte), then those the child asks cells for.
    const auto declared = formats::describePicture(bytes).size;
    auto deadline = deadlineFor(declared && declared->width > 0 && declared->height > 0 &&
                                        declared->width <= kMostPixels / declared->height
                                    ? static_cast<std::uint64_t>(declared->width * declared->height)
                                    : bytes.size());

    auto input =
        shareSection(std::max<std::uint64_t>(bytes.size(), 1), SECTION_MAP_READ | SECTION_QUERY);
    if (!input) return failedNow(L"the file cannot be handed to the decoder");
    {
        const UniqueView view(MapViewOfFile(input->first.get(), FILE_MAP_WRITE, 0, 0, 0));
        if (!view) {
            const LoadFailure failure = failedNow(L"the file cannot be handed to the decoder");
            closeInChild(input->second);
            return failure;
        }
        std::memcpy(view.get(), bytes.data(), bytes.size());
    }
    auto* block = static_cast<ControlBlock*>(view_.get());
    block->size = bytes.size();
    block->background = background;
    if (!ask(Stage::Decode, input->second, deadline)) return LoadFailure{kStopped};

    // The child asks for the cells' section once it knows the size, again where a second decoder
    // takes over; everything it writes is read once and checked before it is used.
    std::int64_t width = 0, height = 0;
    for (;;) {
        ControlBlock answer;
        std::memcpy(&answer, block, sizeof answer);
        if (answer.answer == Answer::Failed) {
            const std::size_t length =
                std::min<std::size_t>(answer.reasonLength, std::size(answer.reason));
            return LoadFailure{std::wstring(answer.reason, length)};
        }
        if (answer.answer == Answer::Decoded && width > 0 && answer.width == width &&
            answer.height == height)
            break;
        width = answer.width;
        height = answer.height;
        if (answer.answer != Answer::Sized || width <= 0 || height <= 0 ||
            width > kMostPixels / height) {
            stop();
            return LoadFailure{kStopped};
        }
        const std::uint64_t bytes = static_cast<std::uint64_t>(width * height) * sizeof(ColorValue);
        std::uint64_t handedOver = 0;  // the section the child has is large enough
        if (cells_.bytes < bytes) {
            cells_ = {};
            auto section =
                shareSection(bytes, SECTION_MAP_READ | SECTION_MAP_WRITE | SECTION_QUERY);
            if (section)
                cells_.view.reset(MapViewOfFile(section->first.get(), FILE_MAP_READ, 0, 0, 0));
            if (!cells_.view) {
                stop();  // the child, and the section handed to it, go
                return tooLarge(width, height);
            }
            cells_.bytes = bytes;
            handedOver = section->second;
        }
        deadline = deadlineFor(static_cast<std::uint64_t>(width * height));
        if (!ask(Stage::Cells, handedOver, deadline)) return LoadFailure{kStopped};
    }
    // The cells come into this process's memory as they are checked: a cell is a colour value or
    // kOutside, and anything else is a malformed answer.
    const std::size_t count = static_cast<std::size_t>(width * height);
    std::optional<CellBuffer> cells = recycler_.take(count);
    if (!cells) return tooLarge(width, height);
    const auto* written = static_cast<const std::uint32_t*>(cells_.view.get());
    const auto into = cells->span();
    std::uint32_t malformed = 0;  // looked at whole, without a branch a cell
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t cell = written[i];
        malformed |= cell + 1 > 0x1000000u;
        into[i] = static_cast<ColorValue>(cell);
    }
    if (malformed != 0) {
        stop();
        return LoadFailure{kStopped};
    }
    return Picture{static_cast<int>(width), static_cast<int>(height), std::move(*cells)};
}

}  // namespace kromatex::win
