#pragma once

#include "FileIdentity.h"
#include "PictureDecoding.h"
#include "PictureSurface.h"
#include "convertPicture.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>
#include <string_view>

namespace kromatex::win {

// The hidden picture surface: the loaded picture at its natural size over the button-face
// colour, kept in memory.
class PictureTable : public PictureSurface {
  public:
    // Stopped: whoever asked stopped the load (see PictureDecoding::decode).
    enum class LoadEnd { Loaded, NotFound, Failed, Stopped };
    struct LoadOutcome {
        LoadEnd end;
        std::wstring reason;  // why a found file gave no picture
    };

    // The blank surface of the designed size at the given dpi; pictures are decoded by `decoding`.
    PictureTable(UINT dpi, PictureDecoding& decoding);

    // Reads back the colour of a pixel set in the surface's fore colour, as the reference colour.
    void captureReferenceColor();

    // A picture read and decoded, to be shown.
    struct LoadedPicture {
        Picture picture;
        std::optional<FileIdentity> file;
    };
    using ReadOutcome = std::variant<LoadedPicture, LoadOutcome>;

    // What `load` reads and decodes, without touching a surface: for a thread that loads
    // pictures for the surface, with a decoding of its own, over the surface's background.
    static ReadOutcome readPicture(std::wstring_view path, PictureDecoding& decoding,
                                   const DecodeRequest& request);
    // The same for a picture's bytes from elsewhere (standard input, the clipboard).
    static ReadOutcome readBytes(std::span<const std::uint8_t> bytes, PictureDecoding& decoding,
                                 const DecodeRequest& request);
    ColorValue background() const { return background_; }
    // Puts a picture read for this surface on it.
    void show(LoadedPicture loaded);
    // Gives the picture's memory back to the decoding, leaving a surface of no pixels.
    void drop();

    // Replaces the picture when the path (a name pattern) finds a file that holds one; with no
    // such file, or a file that holds no picture, the current picture stays.
    // What the page needs and the stop as for PictureDecoding::decode, over the surface's own
    // background.
    LoadOutcome load(std::wstring_view path, DecodeRequest request = {});
    // The same for a picture's bytes read from elsewhere (standard input, say).
    LoadOutcome loadBytes(std::span<const std::uint8_t> bytes, DecodeRequest request = {});

    // The file the picture on the surface came from; none for the blank surface.
    const std::optional<FileIdentity>& pictureFile() const { return pictureFile_; }
    // The picture's file ended before its pixels: the surface holds the part that decoded.
    bool cutShort() const { return cutShort_; }

    int width() const override { return width_; }
    int height() const override { return height_; }
    ColorValue point(int x, int y) const override;
    bool covers(int x, int y) const override;
    std::string referenceColor() const override { return referenceColor_; }
    std::span<const ColorValue> readRow(int y, std::span<ColorValue> scratch) const override;

    // The frames of an animation loaded whole (with DecodeRequest::animate), the surface itself
    // the first; the surface alone for a still picture. Valid until the next picture is shown.
    Animation animation() const;

  private:
    // The picture of a file's bytes, or why there is none.
    static ReadOutcome decodeContent(std::span<const std::uint8_t> bytes,
                                     std::optional<FileIdentity> file, PictureDecoding& decoding,
                                     const DecodeRequest& request);
    static LoadOutcome failedAs(const LoadFailure& failure);
    // Shows what was read, or says why nothing was.
    LoadOutcome shown(ReadOutcome read);
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    ColorValue& cell(int x, int y) {
        return cells_.span()[static_cast<std::size_t>(y) * width_ + x];
    }

    // Frame `index` of an animation: its rows follow the frames before it in the cells.
    class Frame : public PictureSurface {
      public:
        Frame(const PictureTable& table, std::size_t index) : table_(table), index_(index) {}
        int width() const override { return table_.width_; }
        int height() const override { return table_.height_; }
        ColorValue point(int x, int y) const override;
        bool covers(int x, int y) const override;
        std::string referenceColor() const override { return table_.referenceColor_; }
        std::span<const ColorValue> readRow(int y, std::span<ColorValue> scratch) const override;

      private:
        ColorValue cellAt(int x, int y) const;
        const PictureTable& table_;
        std::size_t index_;
    };

    PictureDecoding& decoding_;
    int width_;
    int height_;
    CellBuffer cells_;       // kOutside where the picture does not cover
    ColorValue background_;  // the button-face colour the surface is laid over
    std::string referenceColor_;
    std::optional<FileIdentity> pictureFile_;
    std::vector<Frame> laterFrames_;  // of an animation, after the first
    std::vector<int> frameDelays_;
    int plays_ = 1;
    bool cutShort_ = false;
};

}  // namespace kromatex::win
