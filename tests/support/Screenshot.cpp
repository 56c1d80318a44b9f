/*
 * Turns lines of HTML into a decoded picture by way of a real browser. The page goes into a folder
 * under the temporary directory, a shell command has Chromium or a Python script for Firefox draw
 * it to a PNG, and the decoder here unpacks that PNG into RGB triples. The folder is named after
 * the process id, so calls in one process share it and must follow one another. It is removed
 * before the result is returned.
 */
#include "Screenshot.h"

#include <zlib.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kromatex::testing {

namespace fs = std::filesystem;

namespace {

// PNG numbers are big-endian. Each char becomes an unsigned byte first, or one of 0x80 and above
// would spread its sign over the higher bits.
std::uint32_t be32(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
           (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
}

}  // namespace

Image readPng(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Image image;
    std::string compressed;
    int channels = 0;
    // The chunks start after the 8-byte signature, and each needs 8 bytes for its length and type.
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint32_t length = be32(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "IHDR") {
            image.width = static_cast<int>(be32(bytes, at + 8));
            image.height = static_cast<int>(be32(bytes, at + 12));
            channels = bytes[at + 17] == 6 ? 4 : 3;
            if (bytes[at + 16] != 8 || bytes[at + 20] != 0) return {};
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks at any byte, so the parts are
            // joined before they are unpacked.
            compressed += bytes.substr(at + 8, length);
        }
        // Besides its data a chunk has 12 bytes: length, type and a CRC, which is not checked.
        at += 12 + length;
    }
    const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
    // A filter byte precedes each row: 2 RGB pixels take 7 bytes.
    std::vector<std::uint8_t> raw((stride + 1) * image.height);
    uLongf size = static_cast<uLongf>(raw.size());
    if (channels == 0 ||
        uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                   static_cast<uLong>(compressed.size())) != Z_OK)
        return {};
    // The row above the first counts as zeros.
    std::vector<std::uint8_t> previous(stride, 0), row(stride);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t* line = &raw[y * (stride + 1) + 1];
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0,
                      b = previous[i],
                      c = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
            // The Paeth filter takes the neighbour nearest to a + b - c, ties going to a, then b.
            // With a = 10, b = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b is
            // taken.
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                      pc = std::abs(p - c);
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? (pa <= pb && pa <= pc ? a
                                                   : pb <= pc           ? b
                                                                        : c)
                                                : 0;
            // The sum wraps at 256 as PNG requires: 200 + 100 gives 44.
            row[i] = static_cast<std::uint8_t>(line[i] + predicted);
        }
        for (int x = 0; x < image.width; ++x)
            image.rgb.push_back({row[x * channels], row[x * channels + 1], row[x * channels + 2]});
        previous = row;
    }
    return image;
}

Screenshot screenshotOf(const std::vector<std::string>& lines, int width, int height,
                        Browser browser, double scale) {
    const fs::path folder =
        fs::temp_directory_path() / ("kromatex-render-" + std::to_string(getpid()));
    fs::create_directories(folder / "profile");
    {
        std::ofstream html(folder / "page.html", std::ios::binary);
        for (const std::string& line : lines) html << line << "\r\n";
    }
    const fs::path shot = folder / "shot.png";
    const std::string size = std::to_string(width) + " " + std::to_string(height);
    // Chromium does not start its sandbox as root, hence the extra option there.
    const std::string command =
        browser == Browser::Firefox
            ? "python3 " KROMATEX_FIREFOX_SCREENSHOT " " + (folder / "page.html").string() + " " +
                  shot.string() + " " + size + " " + std::to_string(scale) + " >" +
                  (folder / "firefox.log").string() + " 2>&1"
            : "chromium --headless --disable-gpu --no-first-run --disable-background-networking "
              "--disable-component-update --disable-sync --hide-scrollbars" +
                  std::string(geteuid() == 0 ? " --no-sandbox" : "") +
                  " --user-data-dir=" + (folder / "profile").string() +
                  " --force-device-scale-factor=" + std::to_string(scale) +
                  " --window-size=" + std::to_string(width) + "," + std::to_string(height) +
                  " --screenshot=" + shot.string() + " file://" + (folder / "page.html").string() +
                  " >" + (folder / "chromium.log").string() + " 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    Screenshot result;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // When the command fails the picture stays empty, but the time is still reported.
    if (status == 0) result.image = readPng(shot);
    // With an error code, a failed removal does not throw.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return result;
}

}  // namespace kromatex::testing
