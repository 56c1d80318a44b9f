// The decoder process's side: what runs when the program starts itself to decode pictures.
#include "DecoderService.h"

#include "DecoderProtocol.h"
#include "PictureDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>
#include <exception>
#include <string>

namespace kromatex::win {

namespace {

using decoder::Answer;
using decoder::ControlBlock;
using decoder::Stage;

struct Inherited {
    HANDLE control, request, reply, program;
};

// The handles that the program named, each checked to be a handle of this process.
std::optional<Inherited> inheritedHandles() {
    wchar_t text[256]{};
    const DWORD length = GetEnvironmentVariableW(decoder::kHandlesVariable, text, 256);
    if (length == 0 || length >= 256) return std::nullopt;
    std::array<HANDLE, 4> handles{};
    const wchar_t* at = text;
    for (HANDLE& handle : handles) {
        wchar_t* end = nullptr;
        const unsigned long long value = std::wcstoull(at, &end, 10);
        DWORD flags = 0;
        handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
        if (end == at || *end != L',' || !GetHandleInformation(handle, &flags)) return std::nullopt;
        at = end + 1;
    }
    // Handles of the kinds the program hands over (the reply event, which only this process sets,
    // and the program, which runs), so that a variable set by anyone else makes no decoder
    // process. The request may already be set: looking at it would take it.
    for (const HANDLE waitable : {handles[2], handles[3]})
        if (WaitForSingleObject(waitable, 0) != WAIT_TIMEOUT) return std::nullopt;
    return Inherited{handles[0], handles[1], handles[2], handles[3]};
}

// Windows Error Reporting shows no dialog for this process: WerSetFlags, looked up in kernel32,
// which has it on every supported Windows (the MinGW headers for it do not compile).
void turnOffFaultReports() {
    constexpr DWORD kNoUi = 0x20;  // WER_FAULT_REPORTING_NO_UI
    using SetFlags = HRESULT(WINAPI*)(DWORD);
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "WerSetFlags");
    if (found) reinterpret_cast<SetFlags>(reinterpret_cast<void*>(found))(kNoUi);
}

// Ends the process at once on any fault, with no dialog box and no debugger waiting on it.
LONG WINAPI endOnFault(EXCEPTION_POINTERS*) {
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

void answerFailure(ControlBlock& block, const std::wstring& reason) {
    block.answer = Answer::Failed;
    block.reasonLength =
        static_cast<std::uint32_t>(std::min(reason.size(), std::size(block.reason)));
    std::wmemcpy(block.reason, reason.data(), block.reasonLength);
}

HANDLE handleIn(const ControlBlock& block) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(block.section));
}

// Decodes the bytes in the section the program handed over into the section it hands over for
// the cells, once their size is known.
void decodeRequest(ControlBlock& block, const Inherited& handles, const DecoderFaults& faults,
                   decoder::MappedCells& shared) {
    const UniqueHandle section(handleIn(block));
    const UniqueView view(MapViewOfFile(section.get(), FILE_MAP_READ, 0, 0, 0));
    if (!view) return answerFailure(block, L"the file cannot be read");
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(view.get()),
                                              static_cast<std::size_t>(block.size));
    const CellAllocator askForCells = [&](int width, int height) -> std::optional<CellBuffer> {
        block.width = width;
        block.height = height;
        block.answer = Answer::Sized;
        SetEvent(handles.reply);
        const HANDLE awaited[] = {handles.request, handles.program};
        if (WaitForMultipleObjects(2, awaited, FALSE, INFINITE) != WAIT_OBJECT_0 ||
            block.stage != Stage::Cells)
            return std::nullopt;
        const std::uint64_t bytes = std::uint64_t{static_cast<unsigned>(width)} *
                                    static_cast<unsigned>(height) * sizeof(ColorValue);
        if (block.section != 0) {  // a new section, for as long as the program keeps it
            const UniqueHandle cells(handleIn(block));
            shared.view.reset(MapViewOfFile(cells.get(), FILE_MAP_WRITE, 0, 0, 0));
            shared.bytes = shared.view ? bytes : 0;
        }
        if (!shared.view || shared.bytes < bytes) return std::nullopt;
        return CellBuffer::borrowing(
            {static_cast<ColorValue*>(shared.view.get()), static_cast<std::size_t>(bytes / 4)});
    };
    const codecs::FrameProgress frameDone = [&block] { InterlockedIncrement(&block.progress); };
    std::variant<Picture, LoadFailure> decoded = LoadFailure{};
    try {
        if (faults) faults(bytes, frameDone);
        const std::uint32_t scale = block.scale;  // read once: the program may write anything
        decoded =
            decodePicture(bytes, block.background, askForCells,
                          scale == 2 || scale == 4 || scale == 8 ? static_cast<int>(scale) : 1,
                          block.animate == 1, frameDone);
    } catch (const std::exception&) {  // an allocation past the job's memory limit
        decoded = LoadFailure{decoder::kStoppedReason};
    }
    if (shared.bytes > decoder::kKeptCellBytes) shared = {};  // the program lets it go too
    if (const auto* failure = std::get_if<LoadFailure>(&decoded))
        return answerFailure(block, failure->reason);
    const Picture& picture = std::get<Picture>(decoded);
    const std::size_t frames = std::max<std::size_t>(picture.frameDelays.size(), 1);
    block.width = picture.width;
    block.height = picture.height * static_cast<int>(frames);
    block.frames = static_cast<std::uint32_t>(frames);
    block.plays = picture.plays;
    block.cutShort = picture.cutShort ? 1 : 0;
    std::copy(picture.frameDelays.begin(), picture.frameDelays.end(), block.delays);
    block.answer = Answer::Decoded;
}

}  // namespace

bool isDecoderProcess() {
    return GetEnvironmentVariableW(decoder::kHandlesVariable, nullptr, 0) != 0 &&
           inheritedHandles().has_value();
}

int serveDecoding(const DecoderFaults& faults) {
    // A fault ends this process quietly: no error box, no report dialog, no debugger waiting.
    constexpr UINT kQuiet = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
    SetErrorMode(kQuiet);
    SetThreadErrorMode(kQuiet, nullptr);
    turnOffFaultReports();
    SetUnhandledExceptionFilter(endOnFault);
    const std::optional<Inherited> handles = inheritedHandles();
    if (!handles) return 2;
    const UniqueHandle control(handles->control), request(handles->request), reply(handles->reply),
        program(handles->program);
    const UniqueView view(MapViewOfFile(control.get(), FILE_MAP_WRITE, 0, 0, sizeof(ControlBlock)));
    if (!view) return 2;
    auto& block = *static_cast<ControlBlock*>(view.get());
    decoder::MappedCells shared;
    const HANDLE awaited[] = {request.get(), program.get()};
    // Until the program ends (the job ends this process with it, and so does this wait).
    while (WaitForMultipleObjects(2, awaited, FALSE, INFINITE) == WAIT_OBJECT_0) {
        if (block.stage == Stage::Decode) decodeRequest(block, *handles, faults, shared);
        SetEvent(reply.get());
    }
    return 0;
}

}  // namespace kromatex::win
