/*
 * Makes picture files in memory, byte by byte, from rows of ARGB pixels, and gives tests folders
 * to put them in. The writers for bitmaps, icons, PNG, GIF and TIFF append fields in file order,
 * so the order of the calls is the file's layout. JPEG pictures come from the Windows imaging
 * codecs, which need COM initialised on the calling thread, and metafiles are recorded by GDI.
 * ScratchFolder owns a folder on disk from its constructor to its destructor.
 */
#include "Fixtures.h"

#include "Handles.h"

#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace kromatex::testing {

namespace {

using win::ComPtr;

// Appends the low 16 bits, low byte first; higher bits are dropped. 0x1234 becomes 34 12.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// High byte first, the order PNG and the zlib checksum use; the other formats here take put32.
void put32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xFF);
}

std::uint8_t red(std::uint32_t p) {
    return (p >> 16) & 0xFF;
}
std::uint8_t green(std::uint32_t p) {
    return (p >> 8) & 0xFF;
}
std::uint8_t blue(std::uint32_t p) {
    return p & 0xFF;
}
std::uint8_t alpha(std::uint32_t p) {
    return p >> 24;
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

void pngChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
    put32be(out, static_cast<std::uint32_t>(data.size()));
    // The checksum covers type and data but not the length, so it starts here. An offset is kept,
    // not a pointer, because the inserts may move the buffer.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32be(out, crc32(out.data() + start, out.size() - start));
}

// The BITMAPINFOHEADER and pixels of one icon image: 32-bit colour rows plus the AND mask.
void iconImage(std::vector<std::uint8_t>& out, const Pixels& pixels, bool keepAlpha) {
    put32(out, 40);
    put32(out, pixels.width);
    // An icon's header counts the colour rows and the mask rows together: a picture 32 pixels high
    // says 64.
    put32(out, 2 * pixels.height);
    put16(out, 1);
    put16(out, keepAlpha ? 32 : 24);
    for (int i = 0; i < 6; ++i) put32(out, 0);
    // A positive height means that the bottom row comes first, for the colours here and for the
    // mask below.
    for (int y = pixels.height - 1; y >= 0; --y) {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint32_t p = pixels.at(x, y);
            if (keepAlpha)
                put32(out, p);
            else if (alpha(p))
                out.insert(out.end(), {blue(p), green(p), red(p)});
            else
                out.insert(out.end(), {0, 0, 0});  // masked pixels are black in the colour image
        }
        // Rows are padded to a multiple of 4 bytes, counted from the row's own start because out
        // already holds other data. Five 24-bit pixels take 15 bytes and are padded to 16; 32-bit
        // rows need nothing.
        out.resize(rowStart + (((out.size() - rowStart) + 3) & ~std::size_t{3}));
    }
    // One bit a pixel, rounded up to whole 32-bit words: 32 pixels take 4 bytes, 33 take 8.
    const int maskStride = ((pixels.width + 31) / 32) * 4;
    for (int y = pixels.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(maskStride, 0);
        // A set bit masks the pixel out, and the highest bit of a byte is its leftmost pixel: x =
        // 10 sets 0x20 in byte 1.
        for (int x = 0; x < pixels.width; ++x)
            if (alpha(pixels.at(x, y)) == 0) row[x / 8] |= 0x80 >> (x % 8);
        out.insert(out.end(), row.begin(), row.end());
    }
}

std::vector<std::uint8_t> iconFile(const std::vector<Pixels>& images, bool cursor, bool keepAlpha,
                                   bool pngAbove255 = false) {
    std::vector<std::uint8_t> out;
    put16(out, 0);
    put16(out, cursor ? 2 : 1);
    put16(out, static_cast<std::uint32_t>(images.size()));
    // The directory in out has to be complete before the first image, so the images gather here
    // and are appended after the loop.
    std::vector<std::uint8_t> data;
    for (const Pixels& pixels : images) {
        std::vector<std::uint8_t> image;
        // Images of 256 pixels a side are stored as PNG files, as Windows' own icons are.
        if (pngAbove255 && pixels.width >= 256)
            image = pngFile(pixels);
        else
            iconImage(image, pixels, keepAlpha);
        out.push_back(static_cast<std::uint8_t>(pixels.width));  // 256 is written as 0
        out.push_back(static_cast<std::uint8_t>(pixels.height));
        out.push_back(0);
        out.push_back(0);
        put16(out, cursor ? 0 : 1);  // hot spot x for a cursor, planes for an icon
        // Hot spot y for a cursor, bits per pixel for an icon.
        put16(out, cursor ? 0 : (keepAlpha ? 32 : 24));
        put32(out, static_cast<std::uint32_t>(image.size()));
        // The image's offset from the start of the file: 6 header bytes, 16 for each directory
        // entry, then the images before it. With two images, the first of 1000 bytes, the offsets
        // are 38 and 1038.
        put32(out, static_cast<std::uint32_t>(6 + 16 * images.size() + data.size()));
        data.insert(data.end(), image.begin(), image.end());
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Turns a failed COM call into an exception that names the step, so the later steps can rely on
// the objects made before them.
void check(HRESULT result, const char* what) {
    if (FAILED(result)) throw std::runtime_error(what);
}

}  // namespace

// Encodes into a stream in global memory and copies the bytes out at the end. The calls follow the
// order the imaging component demands: encoder, frame, options, frame initialise, size and format,
// pixels, then the two commits.
std::vector<std::uint8_t> encodedBySystem(const GUID& container, const Pixels& pixels,
                                          float quality) {
    ComPtr<IWICImagingFactory> factory;
    check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                           IID_PPV_ARGS(factory.put())),
          "imaging factory");
    ComPtr<IStream> stream;
    // TRUE ties the memory block to the stream, which frees it on its last release, so the bytes
    // must be copied while stream is still alive.
    check(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), "stream");
    ComPtr<IWICBitmapEncoder> encoder;
    check(factory->CreateEncoder(container, nullptr, encoder.put()), "encoder");
    check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), "encoder initialise");
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    check(encoder->CreateNewFrame(frame.put(), options.put()), "frame");
    // The quality only counts if it is in the property bag before the frame is initialised with
    // that bag. At 0 nothing is written and the encoder's default stands.
    if (quality > 0) {
        PROPBAG2 option{};
        option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        VARIANT value{};
        value.vt = VT_R4;
        value.fltVal = quality;
        check(options->Write(1, &option, &value), "quality");
    }
    check(frame->Initialize(options.get()), "frame initialise");
    check(frame->SetSize(pixels.width, pixels.height), "size");
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    check(frame->SetPixelFormat(&format), "pixel format");
    std::vector<std::uint8_t> bgr;
    for (const std::uint32_t p : pixels.argb) bgr.insert(bgr.end(), {blue(p), green(p), red(p)});
    const UINT stride = static_cast<UINT>(pixels.width * 3);
    std::vector<std::uint8_t> padded;
    const UINT paddedStride = (stride + 3) & ~3u;
    for (int y = 0; y < pixels.height; ++y) {
        // Copies one packed row and fills it with zeros to the padded stride: at a width of 5, 15
        // bytes and 1 of padding.
        padded.insert(padded.end(), bgr.begin() + y * stride, bgr.begin() + (y + 1) * stride);
        padded.resize(padded.size() + paddedStride - stride);
    }
    check(frame->WritePixels(pixels.height, paddedStride, static_cast<UINT>(padded.size()),
                             padded.data()),
          "pixels");
    // The frame has to be committed before its encoder, and the stream holds a complete file only
    // after both.
    check(frame->Commit(), "frame commit");
    check(encoder->Commit(), "commit");
    HGLOBAL memory = nullptr;
    check(GetHGlobalFromStream(stream.get(), &memory), "memory");
    STATSTG stat{};
    // The length comes from the stream, as the global memory block may be larger than what was
    // written to it.
    check(stream->Stat(&stat, STATFLAG_NONAME), "stat");
    const auto* data = static_cast<const std::uint8_t*>(GlobalLock(memory));
    std::vector<std::uint8_t> bytes(data, data + stat.cbSize.QuadPart);
    GlobalUnlock(memory);
    return bytes;
}

Pixels noise(int width, int height) {
    // The fixed seed gives the same picture on every run, since the standard defines this
    // generator's sequence exactly.
    std::mt19937 random(1);
    Pixels pixels{width, height, {}};
    pixels.argb.reserve(static_cast<std::size_t>(width) * height);
    for (int i = 0; i < width * height; ++i)
        pixels.argb.push_back(0xFF000000 | (random() & 0xFFFFFF));
    return pixels;
}

// Reads in binary mode so that CR LF pairs arrive unchanged. A file that cannot be opened gives an
// empty string.
std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Counts the entries directly in the folder, subfolders included, without going into them. Throws
// if the folder does not exist.
std::size_t filesIn(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

std::vector<std::string> linesOf(const std::string& page) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < page.size();) {
        const std::size_t end = page.find("\r\n", at);
        // Only text closed by CR LF counts as a line: "a\r\nb" gives just "a", while an empty line
        // gives an empty string.
        if (end == std::string::npos) break;
        lines.push_back(page.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

Pixels quarters(int width, int height) {
    Pixels pixels{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With an odd size the right and bottom parts get the extra pixel: a width of 5 splits
            // into 2 and 3. A 1 x 1 picture is therefore white.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            pixels.argb.push_back(bottom ? (right ? 0xFFFFFFFF : 0xFF0000FF)
                                         : (right ? 0xFF00FF00 : 0xFFFF0000));
        }
    return pixels;
}

std::vector<std::uint8_t> bitmapFile(const Pixels& pixels) {
    // Three bytes a pixel, rounded up to a multiple of 4: a width of 2 makes 6 bytes, stored as 8.
    const int stride = ((pixels.width * 3) + 3) & ~3;
    std::vector<std::uint8_t> out{'B', 'M'};
    // The pixels start at 54, after the 14 bytes of the file header and the 40 of the info header.
    put32(out, 54 + stride * pixels.height);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, pixels.width);
    put32(out, pixels.height);
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, stride * pixels.height);
    for (int i = 0; i < 4; ++i) put32(out, 0);
    // The height above is positive, which means rows from the bottom up.
    for (int y = pixels.height - 1; y >= 0; --y) {
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint32_t p = pixels.at(x, y);
            out.insert(out.end(), {blue(p), green(p), red(p)});
        }
        out.resize(out.size() + stride - pixels.width * 3);
    }
    return out;
}

// Does the work of the other pngChunk for a type and data that arrive as one text. It must hold at
// least the four type characters, as the length is its size less 4.
std::vector<std::uint8_t> pngChunk(std::string_view typed) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : typed) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    std::vector<std::uint8_t> chunk;
    // Two numbers frame the chunk, the data length and the checksum. The type and data go in
    // between, when just the first 4 bytes are written. "gAMA" with four bytes of data says length
    // 4 and takes 16 bytes in all.
    for (const std::uint32_t value : {static_cast<std::uint32_t>(typed.size() - 4), ~crc}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.push_back(static_cast<std::uint8_t>(value >> shift));
        if (chunk.size() == 4) chunk.insert(chunk.end(), typed.begin(), typed.end());
    }
    return chunk;
}

std::vector<std::uint8_t> withChunkAfterHeader(std::vector<std::uint8_t> png,
                                               const std::vector<std::uint8_t>& chunk) {
    // That is 8 signature bytes and 25 of IHDR: length 4, type 4, data 13, checksum 4. The PNG
    // given must be at least this long.
    constexpr std::ptrdiff_t kHeaderEnd = 33;  // the signature and IHDR
    png.insert(png.begin() + kHeaderEnd, chunk.begin(), chunk.end());
    return png;
}

std::vector<std::uint8_t> pngFile(const Pixels& pixels) {
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32be(header, pixels.width);
    put32be(header, pixels.height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    pngChunk(out, "IHDR", header);
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < pixels.height; ++y) {
        // Each row starts with its filter type; 0 means the bytes are stored as they are.
        raw.push_back(0);
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint32_t p = pixels.at(x, y);
            raw.insert(raw.end(), {red(p), green(p), blue(p), alpha(p)});
        }
    }
    // A zlib stream of stored blocks.
    std::vector<std::uint8_t> z{0x78, 0x01};
    // A stored block holds 65535 bytes at most, so a 256 x 256 picture, 262400 raw bytes, takes
    // four full blocks and one of 260. The second condition lets an empty picture still write one
    // final block of size 0.
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        const std::size_t size = std::min<std::size_t>(raw.size() - at, 65535);
        // The last block carries the final flag. The flag may take a whole byte because a stored
        // block's length starts on a byte boundary.
        z.push_back(at + size == raw.size() ? 1 : 0);
        put16(z, static_cast<std::uint32_t>(size));
        put16(z, static_cast<std::uint32_t>(~size & 0xFFFF));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + size);
        at += size;
        // Without this an empty picture would loop for ever, as at stays 0.
        if (size == 0) break;
    }
    // Adler-32 of the uncompressed bytes, which ends a zlib stream: a is the running sum, b the
    // sum of all values of a.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32be(z, (b << 16) | a);
    pngChunk(out, "IDAT", z);
    pngChunk(out, "IEND", {});
    return out;
}

std::vector<std::uint8_t> maskedIconFile(const Pixels& pixels, bool cursor) {
    return iconFile({pixels}, cursor, false);
}

// The last argument turns on PNG storage for images at least 256 pixels wide; the overload for a
// single picture leaves it off.
std::vector<std::uint8_t> maskedIconFile(const std::vector<Pixels>& images) {
    return iconFile(images, false, false, true);
}

std::vector<std::uint8_t> alphaIconFile(const Pixels& pixels) {
    return iconFile({pixels}, false, true);
}

std::vector<std::uint8_t> alphaBitmapFile(const Pixels& pixels, std::uint32_t headerSize) {
    // At 4 bytes a pixel each row already ends on a 4-byte boundary, so no padding is counted or
    // written.
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(pixels.argb.size() * 4);
    std::vector<std::uint8_t> out{'B', 'M'};
    put32(out, 14 + headerSize + pixelBytes);
    put32(out, 0);
    put32(out, 14 + headerSize);
    put32(out, headerSize);
    put32(out, pixels.width);
    put32(out, pixels.height);
    put16(out, 1);
    put16(out, 32);
    put32(out, 3);  // BI_BITFIELDS
    put32(out, pixelBytes);
    for (int i = 0; i < 4; ++i) put32(out, 0);
    // The masks follow the first 40 header bytes and take 16 more, so headerSize must be at least
    // 56; a smaller one would have them cut off by the resize below.
    for (const std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
        put32(out, mask);
    if (headerSize > 56) put32(out, 0x73524742);  // LCS_sRGB
    // Fills the rest of the header with zeros up to where the pixels were said to start. A header
    // of 124 has 60 bytes written and gets 64 more; one of 56 is already complete.
    out.resize(14 + headerSize);
    for (int y = pixels.height - 1; y >= 0; --y)
        for (int x = 0; x < pixels.width; ++x) put32(out, pixels.at(x, y));
    return out;
}

std::vector<std::uint8_t> gifFile(const Pixels& pixels, const GifScreen& screen) {
    // Palette: the colours in the order met, and after them the transparent index.
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> indices;
    std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
    bool transparent = false;
    for (const std::uint32_t p : pixels.argb) {
        if (alpha(p) == 0) {
            transparent = true;
            indices.push_back(0);  // made the transparent index below
            continue;
        }
        // The key leaves alpha out, so pixels of one colour with different nonzero alphas share an
        // entry. A new colour gets the next palette position as its index.
        const auto [found, added] =
            indexOf.try_emplace(p & 0xFFFFFF, static_cast<std::uint8_t>(palette.size()));
        if (added) {
            // The limit leaves index 255 free for the transparent colour, so every index fits a
            // byte.
            if (palette.size() == 255)
                throw std::invalid_argument("a GIF fixture holds 255 colours at most");
            palette.push_back(p & 0xFFFFFF);
        }
        indices.push_back(found->second);
    }
    const std::uint8_t clear = static_cast<std::uint8_t>(palette.size());
    // The transparent index comes after the last colour, so it is known only once all pixels have
    // been seen; this second pass puts it in.
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (alpha(pixels.argb[i]) == 0) indices[i] = clear;
    // The table size is a power of two with room for the colours and the transparent index, and
    // GIF's LZW starts at 2 bits at least. Four colours need 5 entries, so bits becomes 3 and the
    // table has 8.
    int bits = 2;
    while ((1u << bits) < palette.size() + 1) ++bits;
    palette.resize(std::size_t{1} << bits, 0x808080);
    std::vector<std::uint8_t> out{'G', 'I', 'F', '8', '9', 'a'};
    put16(out, screen.width ? screen.width : pixels.width);
    put16(out, screen.height ? screen.height : pixels.height);
    // The low three bits hold the table size as a power of two less one: 8 entries are written as
    // 2.
    out.insert(out.end(), {static_cast<std::uint8_t>(0x80 | (bits - 1)), 0, 0});  // global table
    for (const std::uint32_t c : palette) out.insert(out.end(), {red(c), green(c), blue(c)});
    if (transparent) out.insert(out.end(), {0x21, 0xF9, 4, 0x01, 0, 0, clear, 0});
    out.push_back(0x2C);
    put16(out, screen.left);
    put16(out, screen.top);
    put16(out, pixels.width);
    put16(out, pixels.height);
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(bits));  // minimum code size
    // LZW, as GIF writers code it: codes one bit wider as the table grows, up to 12 bits, and a
    // clear code where it is full.
    const std::uint32_t clearCode = 1u << bits, endCode = clearCode + 1;
    std::vector<std::uint8_t> data;
    std::uint32_t pending = 0, next = 0;
    int count = 0, width = 0;
    std::unordered_map<std::uint32_t, std::uint32_t> table;
    const auto emit = [&](std::uint32_t code) {
        // Codes are packed from the lowest bit up. Fewer than 8 bits stay pending between calls,
        // so a 12-bit code makes at most 19 and fits.
        pending |= code << count;
        for (count += width; count >= 8; count -= 8, pending >>= 8) data.push_back(pending & 0xFF);
    };
    const auto restart = [&] {
        table.clear();
        next = endCode + 1;
        width = bits + 1;
    };
    restart();
    emit(clearCode);
    std::uint32_t prefix = indices.empty() ? 0 : indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
        // An index fits 8 bits and a prefix stays below 4096, so each pair of them has a key of
        // its own.
        const std::uint32_t key = prefix << 8 | indices[i];
        if (const auto found = table.find(key); found != table.end()) {
            prefix = found->second;
            continue;
        }
        emit(prefix);
        table.emplace(key, next);
        // The code widens once the entry just added no longer fits: at 3 bits, adding code 8 makes
        // the following codes 4 bits wide. A decoder widens at the same place, so moving this test
        // would garble the rest of the stream.
        if (next == (1u << width) && width < 12) ++width;
        if (++next == 4096) {
            // The clear code must go out at the old width, before restart narrows it for the codes
            // that follow.
            emit(clearCode);
            restart();
        }
        prefix = indices[i];
    }
    // The loop writes a prefix only when a longer match fails, so the last one is still waiting
    // here.
    if (!indices.empty()) emit(prefix);
    emit(endCode);
    if (count > 0) data.push_back(pending & 0xFF);
    // The data goes out in sub-blocks of up to 255 bytes, each after its length: 600 bytes make
    // 255, 255 and 90. The 0 after the loop ends the list.
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t size = std::min<std::size_t>(255, data.size() - at);
        out.push_back(static_cast<std::uint8_t>(size));
        out.insert(out.end(), data.begin() + at, data.begin() + at + size);
    }
    out.push_back(0);
    out.push_back(0x3B);
    return out;
}

std::vector<std::uint8_t> jpegFile(const Pixels& pixels, int orientation, float quality) {
    std::vector<std::uint8_t> jpeg = encodedBySystem(GUID_ContainerFormatJpeg, pixels, quality);
    // Orientation 1 is the upright picture, which needs no tag, so the encoder's file is returned
    // unchanged.
    if (orientation == 1) return jpeg;
    // An Exif segment with the orientation tag, straight after the start-of-image marker.
    std::vector<std::uint8_t> exif{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
    // Offset of the tag directory, counted from the "II" and not from the start of the segment.
    // The directory has one entry, a 16-bit value in the first half of its 4-byte field.
    put32(exif, 8);
    put16(exif, 1);
    put16(exif, 0x0112);
    put16(exif, 3);
    put32(exif, 1);
    put16(exif, static_cast<std::uint32_t>(orientation));
    put16(exif, 0);
    put32(exif, 0);
    // The segment length is big-endian although the Exif data is little-endian, and it counts its
    // own two bytes but not the marker: 32 + 2 = 34.
    std::vector<std::uint8_t> segment{0xFF, 0xE1, static_cast<std::uint8_t>((exif.size() + 2) >> 8),
                                      static_cast<std::uint8_t>((exif.size() + 2) & 0xFF)};
    segment.insert(segment.end(), exif.begin(), exif.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

std::vector<std::uint8_t> standardMetafileFile(int width, int height, RECT filled, COLORREF color) {
    return standardMetafileOf([&](HDC dc) {
        // With a width or height of 0 no extent record is written, so the file gives no size of
        // its own.
        if (width > 0 && height > 0) SetWindowExtEx(dc, width, height, nullptr);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        const win::UniqueBrush brush(CreateSolidBrush(color));
        SelectObject(dc, brush.get());
        SelectObject(dc, GetStockObject(NULL_PEN));
        // Without a pen, Rectangle stops one pixel short of its already excluded right and bottom
        // edges, hence + 2: filled.right and filled.bottom are the last pixels painted.
        Rectangle(dc, filled.left, filled.top, filled.right + 2,
                  filled.bottom + 2);  // no pen: the edges stay out
    });
}

std::vector<std::uint8_t> standardMetafileOf(const std::function<void(HDC)>& draw) {
    const HDC dc = CreateMetaFileW(nullptr);
    draw(dc);
    const HMETAFILE metafile = CloseMetaFile(dc);
    // The first call, without a buffer, returns the size needed; the second one copies the
    // records.
    std::vector<std::uint8_t> records(GetMetaFileBitsEx(metafile, 0, nullptr));
    GetMetaFileBitsEx(metafile, static_cast<UINT>(records.size()), records.data());
    DeleteMetaFile(metafile);
    return records;
}

std::vector<std::uint8_t> metafileFile(int width, int height, RECT filled, COLORREF color) {
    const std::vector<std::uint8_t> records = standardMetafileFile(width, height, filled, color);
    // The placeable header: bounds in units of 1/96 inch.
    std::vector<std::uint8_t> out;
    put32(out, 0x9AC6CDD7);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    put16(out, 96);
    put32(out, 0);
    std::uint16_t sum = 0;
    // The checksum is the XOR of the ten 16-bit words before it, so it must be taken when exactly
    // those 20 bytes are in out.
    for (std::size_t i = 0; i < out.size(); i += 2)
        sum ^= static_cast<std::uint16_t>(out[i] | (out[i + 1] << 8));
    put16(out, sum);
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

std::vector<std::uint8_t> enhancedMetafileFile(int width, int height, RECT filled, COLORREF color) {
    const HDC screen = GetDC(nullptr);
    // Despite the name this is the whole screen's width in 0.01 mm; the matching height follows.
    const int mmPerPixelX = 100 * GetDeviceCaps(screen, HORZSIZE),
              pixelsX = GetDeviceCaps(screen, HORZRES);
    const int mmPerPixelY = 100 * GetDeviceCaps(screen, VERTSIZE),
              pixelsY = GetDeviceCaps(screen, VERTRES);
    // The frame in 0.01 mm for `width` x `height` pixels at 96 per inch.
    const RECT frame{0, 0, MulDiv(width, 2540, 96), MulDiv(height, 2540, 96)};
    const HDC dc = CreateEnhMetaFileW(screen, nullptr, &frame, nullptr);
    ReleaseDC(nullptr, screen);
    // Device units of the reference screen that span the frame.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, width, height, nullptr);
    // Turns the frame from 0.01 mm into the screen's pixels. On a screen 1920 pixels and 508 mm
    // wide, 96 pixels give a frame of 2540, and 2540 * 1920 / 50800 = 96.
    SetViewportExtEx(dc, MulDiv(frame.right, pixelsX, mmPerPixelX),
                     MulDiv(frame.bottom, pixelsY, mmPerPixelY), nullptr);
    const win::UniqueBrush brush(CreateSolidBrush(color));
    // FillRect leaves out the right and bottom edges, so + 1 makes filled.right and filled.bottom
    // the last pixels painted, as in the standard metafile.
    const RECT area{filled.left, filled.top, filled.right + 1, filled.bottom + 1};
    FillRect(dc, &area, brush.get());
    const HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    std::vector<std::uint8_t> bytes(GetEnhMetaFileBits(metafile, 0, nullptr));
    GetEnhMetaFileBits(metafile, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(metafile);
    return bytes;
}

ScratchFolder::ScratchFolder() {
    // The process number keeps parallel runs apart, and the counter keeps the folders of one
    // process apart.
    static int made = 0;
    path_ = std::filesystem::temp_directory_path() /
            (L"kromatex-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(++made));
    std::error_code ignored;  // what a killed run of a process of the same number left
    std::filesystem::remove_all(L"\\\\?\\" + path_.wstring(), ignored);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;  // with the prefix that lets paths be longer than MAX_PATH
    std::filesystem::remove_all(L"\\\\?\\" + path_.wstring(), ignored);
}

// Creates the file or replaces its content. Folders within name must already exist.
std::filesystem::path ScratchFolder::write(const std::wstring& name,
                                           const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path file = path_ / name;
    writeFile(file, bytes);
    return file;
}

std::vector<std::uint8_t> greyTiffFile(std::uint32_t side, std::uint32_t present,
                                       std::uint32_t declared) {
    std::vector<std::uint8_t> out{'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put16 = [&out](std::uint32_t v) {
        out.push_back(v & 0xFF);
        out.push_back((v >> 8) & 0xFF);
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // The pixel strip starts right after the directory: 8 header bytes, a 2-byte count, 12 bytes
    // for each of 9 entries and a 4-byte link make 122.
    constexpr std::uint32_t kEntries = 9, kData = 8 + 2 + 12 * kEntries + 4;
    // Tag, value type and value; TIFF wants the tags in ascending order.
    const std::uint32_t entries[kEntries][3] = {{256, 4, side}, {257, 4, side}, {258, 3, 8},
                                                {259, 3, 1},    {262, 3, 1},    {273, 4, kData},
                                                {277, 3, 1},    {278, 4, side}, {279, 4, declared}};
    put16(kEntries);
    for (const auto& [tag, type, value] : entries) {
        put16(tag);
        put16(type);
        // One value for each tag, so it stands in the entry itself. A 16-bit value lands in the
        // first two of the four bytes because the order is little-endian.
        put32(1);
        put32(value);
    }
    put32(0);
    // Writes present bytes of mid grey whatever side and declared say, so a file can hold fewer or
    // more than it claims.
    out.resize(out.size() + present, 0x80);
    return out;
}

}  // namespace kromatex::testing
