#include "DecoderProcess.h"

#include "ContainedProcess.h"
#include "DecodeMemory.h"
#include "PictureDescription.h"
#include "SystemText.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kromatex::win {

namespace {

using decoder::Answer;
using decoder::ControlBlock;
using decoder::Stage;

const wchar_t* const kStopped = decoder::kStoppedReason;

// How long the child may take to decode `pixels`: five seconds for its start and a quarter of a
// microsecond a pixel, ten times what the system's decoders take (a 121-megapixel picture
// gets 35 seconds). An animation's frames get as much again each, as they are decoded.
std::chrono::steady_clock::duration allowanceFor(std::uint64_t pixels) {
    return std::chrono::seconds(5) + std::chrono::microseconds(pixels / 4);
}

std::chrono::steady_clock::time_point deadlineFor(std::uint64_t pixels) {
    return std::chrono::steady_clock::now() + allowanceFor(pixels);
}

}  // namespace

std::optional<std::wstring> DecoderProcess::start() {
    if (process_) {
        // A child that ended while it waited (killed, say) is replaced before it is asked.
        if (WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) return std::nullopt;
        endChild();
    }
    const auto reason = [this](std::wstring problem) {
        endChild();
        return std::optional<std::wstring>(L"the picture decoder cannot be started: " + problem);
    };
    // Made not inheritable: only the creation of the child hands them on, so that no other
    // child of the program (the browser the shell starts, another decoder) gets them.
    control_.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(ControlBlock), nullptr));
    if (!control_) return reason(failedCall(L"CreateFileMapping"));
    request_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    reply_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!request_ || !reply_) return reason(failedCall(L"CreateEvent"));
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                         SYNCHRONIZE, FALSE, 0))
        return reason(failedCall(L"DuplicateHandle"));
    const UniqueHandle program(self);
    view_.reset(MapViewOfFile(control_.get(), FILE_MAP_WRITE, 0, 0, sizeof(ControlBlock)));
    if (!view_) return reason(failedCall(L"MapViewOfFile"));

    // The child inherits these four handles and no others.
    const HANDLE inherited[] = {control_.get(), request_.get(), reply_.get(), program.get()};
    std::wstring variable = std::wstring(decoder::kHandlesVariable) + L"=";
    for (const HANDLE handle : inherited)
        variable += std::to_wstring(reinterpret_cast<std::uintptr_t>(handle)) + L",";
    auto started = startContained(inherited, variable, codecs::kMostDecoderBytes);
    if (auto* problem = std::get_if<std::wstring>(&started)) return reason(*problem);
    ContainedProcess& child = std::get<ContainedProcess>(started);
    job_ = std::move(child.job);
    process_ = std::move(child.process);
    processId_ = child.id;
    return std::nullopt;
}

bool DecoderProcess::endChild() {
    bool ended = true;
    if (process_) {
        TerminateJobObject(job_.get(), 1);
        TerminateProcess(process_.get(), 1);
        ended = WaitForSingleObject(process_.get(), 5000) == WAIT_OBJECT_0;
    }
    cells_ = {};
    view_.reset();
    process_.reset();
    job_.reset();
    control_.reset();
    request_.reset();
    reply_.reset();
    processId_ = 0;
    return ended;
}

bool DecoderProcess::ask(Stage stage, std::uint64_t section, Clock::time_point deadline,
                         HANDLE stop, Clock::duration perProgress) {
    auto* block = static_cast<ControlBlock*>(view_.get());
    block->stage = stage;
    block->section = section;
    block->answer = {};
    LONG progress = InterlockedCompareExchange(&block->progress, 0, 0);
    SetEvent(request_.get());
    const HANDLE awaited[] = {reply_.get(), process_.get(), stop};
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const DWORD waited =
            WaitForMultipleObjects(stop ? 3 : 2, awaited, FALSE,
                                   static_cast<DWORD>(std::max<std::int64_t>(left.count(), 0)));
        if (waited == WAIT_OBJECT_0) return true;
        const LONG now = InterlockedCompareExchange(&block->progress, 0, 0);
        if (waited != WAIT_TIMEOUT || perProgress == Clock::duration{} || now == progress) break;
        progress = now;
        deadline = Clock::now() + perProgress;
    }
    endChild();  // it faulted, hung, ended or is not wanted: a fresh one serves the next load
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
                                                          const DecodeRequest& request) {
    const HANDLE stop = request.stop;
    // What ends a decode early: its child gone, or the asker's stop.
    const auto ended = [stop] {
        return isSet(stop) ? LoadFailure{kStopped, false, true} : LoadFailure{kStopped};
    };
    if (isSet(stop)) return ended();
    // The file as its header describes it, to the asker before anything else: it may end the load
    // or, waiting for memory, let go of what this side keeps, the child with it.
    const formats::PictureDescription description = formats::describePicture(bytes);
    const int scale = decodeScaleOf(description, request.page);
    if (request.admit)
        if (auto refused = request.admit(description, scale)) return std::move(*refused);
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
    // byte), then those the child asks cells for. A JPEG or a WebP is decoded as much smaller as
    // the page allows, for the picture as it is shown (turned, where Exif says so).
    const auto declared = description.size;
    const std::uint64_t workPixels =
        declared && codecs::decodable(declared->width, declared->height)
            ? static_cast<std::uint64_t>(declared->width * declared->height)
            : bytes.size();
    auto deadline = deadlineFor(workPixels);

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
    block->background = request.background;
    block->scale = static_cast<std::uint32_t>(scale);
    block->animate = request.animate ? 1 : 0;
    if (!ask(Stage::Decode, input->second, deadline, stop, allowanceFor(workPixels)))
        return ended();

    // The child asks for the cells' section once it knows the size, again where a second decoder
    // takes over, and no more: each ask sets the deadline anew. Everything it writes is read once
    // and checked before it is used.
    constexpr int kMostAsks = 2;
    int asked = 0;
    std::int64_t width = 0, height = 0;
    ControlBlock answer;
    for (;; ++asked) {
        std::memcpy(&answer, block, sizeof answer);
        if (answer.answer == Answer::Failed) {
            // A failure after cells were asked for may be the child's own map of the section
            // that failed: it then holds none, and the next load hands it one anew.
            if (asked > 0) cells_ = {};
            const std::size_t length =
                std::min<std::size_t>(answer.reasonLength, std::size(answer.reason));
            return LoadFailure{oneLine(std::wstring(answer.reason, length))};
        }
        if (answer.answer == Answer::Decoded && width > 0 && answer.width == width &&
            answer.height == height)
            break;
        width = answer.width;
        height = answer.height;
        if (answer.answer != Answer::Sized || asked == kMostAsks ||
            !codecs::decodable(width, height)) {
            endChild();
            return LoadFailure{kStopped};
        }
        const std::uint64_t bytes = static_cast<std::uint64_t>(width * height) * sizeof(ColorValue);
        std::uint64_t handedOver = 0;  // the section the child has is large enough
        if (cells_.bytes < bytes) {
            cells_ = {};
            auto section =
                shareSection(bytes, SECTION_MAP_READ | SECTION_MAP_WRITE | SECTION_QUERY);
            if (section)
                cells_.view.reset(MapViewOfFile(section->first.get(), FILE_MAP_WRITE, 0, 0, 0));
            if (!cells_.view) {
                endChild();  // the child, and the section handed to it, go
                return tooLarge(width, height);
            }
            cells_.bytes = bytes;
            handedOver = section->second;
        }
        deadline = deadlineFor(static_cast<std::uint64_t>(width * height));
        if (!ask(Stage::Cells, handedOver, deadline, stop)) return ended();
    }
    // The cells come into this process's memory as they are checked: a cell is a colour value or
    // kOutside, and anything else is a malformed answer. A section too large to keep is taken as
    // it is once the child has ended, when nothing can write into it any more: a copy would hold
    // the picture twice (the next load starts a child anew, in some 50 ms).
    const std::size_t count = static_cast<std::size_t>(width * height);
    std::optional<CellBuffer> cells;
    const std::uint32_t* written = nullptr;
    if (cells_.bytes > decoder::kKeptCellBytes) {
        UniqueView section = std::move(cells_.view);
        if (!endChild()) return LoadFailure{kStopped};
        cells = CellBuffer::ofView(std::move(section), count);
        written = reinterpret_cast<const std::uint32_t*>(cells->span().data());
    } else {
        cells = recycler_.take(count);
        if (!cells) return tooLarge(width, height);
        written = static_cast<const std::uint32_t*>(cells_.view.get());
    }
    const auto into = cells->span();
    std::uint32_t malformed = 0;  // looked at whole, without a branch a cell
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t cell = written[i];
        malformed |= cell + 1 > 0x1000000u;
        into[i] = static_cast<ColorValue>(cell);
    }
    // An animation's frames: as many as were asked for, each of whole rows and a sane delay.
    const std::int64_t frames = answer.frames;
    const bool framesMake =
        frames == 1 ||
        (request.animate && frames > 1 &&
         frames <= static_cast<std::int64_t>(codecs::kMostFrames) && height % frames == 0);
    if (malformed != 0 || !framesMake) {
        endChild();
        return LoadFailure{kStopped};
    }
    Picture picture{
        static_cast<int>(width), static_cast<int>(height / frames), std::move(*cells), {}, 1};
    picture.cutShort = answer.cutShort == 1;
    if (frames > 1) {
        for (std::int64_t k = 0; k < frames; ++k)
            picture.frameDelays.push_back(std::clamp(answer.delays[k], 1, 1 << 24));
        picture.plays = std::clamp(answer.plays, 0, 1 << 16);
    }
    return picture;
}

}  // namespace kromatex::win
