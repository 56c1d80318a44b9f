/*
 * Loads a picture from a file or from bytes and answers for its colours, the cells of all its
 * frames lying in one buffer. The static readers go from path to bytes to decoded picture without
 * touching a surface, and both meet in decodeContent. Only shown, on success, passes the result to
 * show, which swaps the cells and sets the size and frames together. A failed or stopped load
 * therefore leaves the current picture as it was.
 */
#include "PictureTable.h"

#include "Handles.h"
#include "PathNames.h"
#include "Twips.h"
#include "SystemText.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kromatex::win {

namespace {

// At 96 dpi a pixel is 15 twips, so these give 235 by 117 pixels, and 231 by 113 once the border
// is taken off both sides.
constexpr int kDesignWidthTwips = 3525;
constexpr int kDesignHeightTwips = 1755;
constexpr int kBorderPixels = 2;  // on each side, outside the inner area

ColorValue buttonFace() {
    return static_cast<ColorValue>(GetSysColor(COLOR_BTNFACE) & 0xFFFFFF);
}

// Goes through the matches of a name or pattern until one is not a folder. A search that cannot
// start counts as no file, so readPicture answers NotFound.
bool findsAFile(std::wstring_view path) {
    const std::wstring pattern(path);
    WIN32_FIND_DATAW found{};
    const UniqueFind search(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0));
    if (!search) return false;
    // A file named is loaded whatever its other attributes: hidden and system files too.
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return true;
    } while (FindNextFileW(search.get(), &found));
    return false;
}

struct FileContent {
    std::vector<std::uint8_t> bytes;
    std::optional<FileIdentity> identity;
};

// A picture file opened to be read, others writing it meanwhile.
UniqueFile openToRead(const std::wstring& path) {
    // Delete access is not shared, so the file cannot be renamed or deleted while this handle is
    // open.
    return UniqueFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The whole file, or why it cannot be read; a stop is looked at between parts of a large file.
std::variant<FileContent, LoadFailure> readFile(const std::wstring& path, HANDLE stop) {
    const UniqueFile file = openToRead(path);
    if (!file) return LoadFailure{systemMessage(GetLastError())};
    // readPicture judges devices by name before opening; this asks the opened handle, and so
    // catches pipes and consoles that the name did not give away.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return LoadFailure{L"is a device, not a file"};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return LoadFailure{systemMessage(GetLastError())};
    if (size.QuadPart > std::numeric_limits<LONG>::max())
        return LoadFailure{L"the file is too large"};
    std::vector<std::uint8_t> bytes;
    // A size under the limit may still be more than memory can give; that becomes an ordinary
    // failure instead of an exception leaving the load.
    try {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        return LoadFailure{L"the file is too large"};
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (isSet(stop)) return LoadFailure{{}, false, true};
        DWORD read = 0;
        // At most 16 MiB at a time: a file of 40 MiB is read as 16, 16 and 8, with the stop looked
        // at before each part.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 16 << 20));
        if (!ReadFile(file.get(), bytes.data() + done, want, &read, nullptr))
            return LoadFailure{systemMessage(GetLastError())};
        // The file became shorter after its size was taken. What was read is kept, and the resize
        // below cuts off the unread zeros.
        if (read == 0) break;
        done += read;
    }
    bytes.resize(done);
    // The identity comes from the handle that was read, so it fits these bytes even if the path
    // names another file later.
    return FileContent{std::move(bytes), identityOf(file.get())};
}

}  // namespace

// The cells are sized from width_ and height_, so those two must stay declared before cells_ in
// the class. The decoding is kept by reference and has to outlive the surface.
PictureTable::PictureTable(UINT dpi, PictureDecoding& decoding)
    : decoding_(decoding),
      width_(toPixels(kDesignWidthTwips, dpi) - 2 * kBorderPixels),
      height_(toPixels(kDesignHeightTwips, dpi) - 2 * kBorderPixels),
      cells_(CellBuffer::ofMemory(static_cast<std::size_t>(width_) * height_).value()),
      background_(buttonFace()) {
    std::fill(cells_.span().begin(), cells_.span().end(), kOutside);
}

// Call this while the surface is blank: the cell ends as kOutside whatever it held, and cell()
// checks no bounds. The result is a decimal number, 15790320 for a button face of 0xF0F0F0.
void PictureTable::captureReferenceColor() {
    // A pixel set without a colour of its own takes the fore colour, the button face.
    cell(1, 1) = background_;
    referenceColor_ = std::to_string(point(1, 1));
    cell(1, 1) = kOutside;
}

PictureTable::LoadOutcome PictureTable::failedAs(const LoadFailure& failure) {
    return failure.stopped ? LoadOutcome{LoadEnd::Stopped, {}}
                           : LoadOutcome{LoadEnd::Failed, failure.reason};
}

PictureTable::ReadOutcome PictureTable::readPicture(std::wstring_view path,
                                                    PictureDecoding& decoding,
                                                    const DecodeRequest& request) {
    const HANDLE stop = request.stop;
    if (isSet(stop)) return LoadOutcome{LoadEnd::Stopped, {}};
    // A device is known by its name: opening one may wait for it or read from the console.
    if (namesADevice(path)) return LoadOutcome{LoadEnd::Failed, L"is a device, not a file"};
    const std::wstring openable = openablePath(path);
    if (openable.empty()) return LoadOutcome{LoadEnd::NotFound, {}};
    // A folder, named with a final separator or without, is said to be one at once.
    if (const DWORD attributes = GetFileAttributesW(openable.c_str());
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return LoadOutcome{LoadEnd::Failed, L"is a folder, not a picture"};
    // Tells a missing file, NotFound, from one that is there but cannot be opened or read, which
    // ends as Failed with the system's reason.
    if (!findsAFile(openable)) return LoadOutcome{LoadEnd::NotFound, {}};
    auto read = readFile(openable, stop);
    if (auto* failure = std::get_if<LoadFailure>(&read)) return failedAs(*failure);
    // A reference into `read`, which must live until the decoding returns, since the decoder is
    // handed only a span of these bytes.
    const FileContent& content = std::get<FileContent>(read);
    return decodeContent(content.bytes, content.identity, decoding, request);
}

PictureTable::ReadOutcome PictureTable::readBytes(std::span<const std::uint8_t> bytes,
                                                  PictureDecoding& decoding,
                                                  const DecodeRequest& request) {
    return decodeContent(bytes, std::nullopt, decoding, request);
}

PictureTable::ReadOutcome PictureTable::decodeContent(std::span<const std::uint8_t> bytes,
                                                      std::optional<FileIdentity> file,
                                                      PictureDecoding& decoding,
                                                      const DecodeRequest& request) {
    // The stop may have been set after the last part was read, or before bytes that came without a
    // file; looking here saves a decoding nobody wants.
    if (isSet(request.stop)) return LoadOutcome{LoadEnd::Stopped, {}};
    auto decoded = decoding.decode(bytes, request);
    if (auto* failure = std::get_if<LoadFailure>(&decoded)) return failedAs(*failure);
    return LoadedPicture{std::move(std::get<Picture>(decoded)), file};
}

void PictureTable::show(LoadedPicture loaded) {
    pictureFile_ = loaded.file;
    width_ = loaded.picture.width;
    height_ = loaded.picture.height;
    frameDelays_ = std::move(loaded.picture.frameDelays);
    plays_ = loaded.picture.plays;
    cutShort_ = loaded.picture.cutShort;
    laterFrames_.clear();
    // The first frame is the surface itself, so three delays make Frames 1 and 2, and none or one
    // makes a still picture. Each Frame refers back to this table, which must therefore stay at
    // its address.
    for (std::size_t k = 1; k < frameDelays_.size(); ++k) laterFrames_.emplace_back(*this, k);
    decoding_.recycle(std::exchange(cells_, std::move(loaded.picture.cells)));
}

// With no width or height, inside() refuses every point, so point() gives kOutside without
// reaching the empty cells. The background and reference colour stay for the next picture.
void PictureTable::drop() {
    pictureFile_.reset();
    width_ = height_ = 0;
    laterFrames_.clear();
    frameDelays_.clear();
    plays_ = 1;
    cutShort_ = false;
    decoding_.recycle(std::exchange(cells_, CellBuffer{}));
}

PictureTable::LoadOutcome PictureTable::shown(ReadOutcome read) {
    if (auto* outcome = std::get_if<LoadOutcome>(&read)) return *outcome;
    show(std::move(std::get<LoadedPicture>(read)));
    return {LoadEnd::Loaded, {}};
}

PictureTable::LoadOutcome PictureTable::load(std::wstring_view path, DecodeRequest request) {
    // Replaces whatever background the caller put in the request, so that the picture is decoded
    // over the same colour that point() gives for uncovered cells.
    request.background = background_;
    return shown(readPicture(path, decoding_, request));
}

PictureTable::LoadOutcome PictureTable::loadBytes(std::span<const std::uint8_t> bytes,
                                                  DecodeRequest request) {
    request.background = background_;
    return shown(readBytes(bytes, decoding_, request));
}

// kOutside comes back only for a point off the surface; an uncovered cell within it gives the
// background. covers() tells such a cell from a painted one.
ColorValue PictureTable::point(int x, int y) const {
    if (!inside(x, y)) return kOutside;
    const ColorValue value = cells_.span()[static_cast<std::size_t>(y) * width_ + x];
    return value == kOutside ? background_ : value;
}

bool PictureTable::covers(int x, int y) const {
    return inside(x, y) && cells_.span()[static_cast<std::size_t>(y) * width_ + x] != kOutside;
}

// The row already lies in one piece in memory, so the scratch span goes unused and the result
// points into the cells, valid until show or drop. Uncovered cells stay kOutside here, unlike in
// point(), and y is not checked.
std::span<const ColorValue> PictureTable::readRow(int y, std::span<ColorValue>) const {
    return std::as_const(cells_).span().subspan(static_cast<std::size_t>(y) * width_, width_);
}

Animation PictureTable::animation() const {
    if (laterFrames_.empty()) return stillAnimation(*this);
    Animation animation{{this}, frameDelays_, plays_};
    for (const Frame& frame : laterFrames_) animation.frames.push_back(&frame);
    return animation;
}

ColorValue PictureTable::Frame::cellAt(int x, int y) const {
    // Frames lie one after another, each height_ rows long. With a width of 4 and a height of 3,
    // cell (1, 1) of frame 2 is at (2 * 3 + 1) * 4 + 1 = 29.
    return std::as_const(table_.cells_)
        .span()[(index_ * table_.height_ + static_cast<std::size_t>(y)) * table_.width_ + x];
}

ColorValue PictureTable::Frame::point(int x, int y) const {
    if (!table_.inside(x, y)) return kOutside;
    const ColorValue value = cellAt(x, y);
    return value == kOutside ? table_.background_ : value;
}

bool PictureTable::Frame::covers(int x, int y) const {
    return table_.inside(x, y) && cellAt(x, y) != kOutside;
}

std::span<const ColorValue> PictureTable::Frame::readRow(int y, std::span<ColorValue>) const {
    return std::as_const(table_.cells_)
        .span()
        .subspan((index_ * table_.height_ + static_cast<std::size_t>(y)) * table_.width_,
                 table_.width_);
}

}  // namespace kromatex::win
