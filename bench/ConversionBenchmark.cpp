// Conversion speed on full-HD surfaces against the floor of writing the same bytes, one write
// per row, to a real file.
#include "ScaledSurface.h"
#include "convertPicture.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kromatex;

// Both sides of the ratio are built from these: one cell is converted per pixel, so a page holds
// 1920 x 1080 = 2,073,600 cells.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A picture held in memory, so that what is timed is the conversion and not the fetching of
// pixels. Coordinates are not checked: callers must stay within width and height.
class MemorySurface : public PictureSurface {
  public:
    MemorySurface(int width, int height, std::vector<ColorValue> pixels)
        : width_(width), height_(height), pixels_(std::move(pixels)) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    ColorValue point(int x, int y) const override { return pixels_[y * width_ + x]; }
    bool covers(int, int) const override { return true; }
    std::string referenceColor() const override { return "15790320"; }
    // Returns a view into pixels_ and leaves the caller's buffer untouched, so no copy is timed.
    // The view is good only while the surface lives. Row 2 of a 1920-wide surface starts at index
    // 3840.
    std::span<const ColorValue> readRow(int y, std::span<ColorValue>) const override {
        return std::span<const ColorValue>(pixels_).subspan(std::size_t(y) * width_, width_);
    }

  private:
    int width_, height_;
    std::vector<ColorValue> pixels_;
};

// The fixed seed gives the same noise on each call, so convertToFile and writeFloor work on the
// same picture. Any kind other than "noise" and "flat" falls through to the gradient.
MemorySurface makeSurface(const std::string& kind) {
    std::vector<ColorValue> pixels(kWidth * kHeight);
    std::mt19937 random(7);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // In the gradient x sets the low byte and y the second, with the third fixed: at x =
            // 960, y = 540 both divisions give 127, so the pixel is 0x807F7F. The last column
            // gives 254, so no channel spills into the next.
            ColorValue& p = pixels[y * kWidth + x];
            if (kind == "noise")
                p = static_cast<ColorValue>(random() & 0xFFFFFF);
            else if (kind == "flat")
                p = 0x3366CC;
            else
                p = (x * 255 / kWidth) | ((y * 255 / kHeight) << 8) | (0x80 << 16);
        }
    return MemorySurface(kWidth, kHeight, std::move(pixels));
}

// A 4000 x 3000 photo-like picture: smooth colours with some grain.
MemorySurface photo() {
    constexpr int width = 4000, height = 3000;
    std::vector<ColorValue> pixels(std::size_t(width) * height);
    std::mt19937 random(5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // One draw serves both lower channels of the pixel, so the grain shifts them together
            // by 0 to 15.
            const int grain = static_cast<int>(random() % 16);
            // The masks keep the grain from carrying into the next channel: at x = 3999 the base
            // is 254, and with a grain of 15 the sum 269 wraps to 13. The third channel repeats
            // every 256 steps of x + y.
            pixels[std::size_t(y) * width + x] = ((x * 255 / width + grain) & 0xFF) |
                                                 (((y * 255 / height + grain) & 0xFF) << 8) |
                                                 (((x + y) & 0xFF) << 16);
        }
    return MemorySurface(width, height, std::move(pixels));
}

// The scaled view read row by row, as a conversion reads it.
void scale(benchmark::State& state) {
    // Built before the loop, so that making the picture is not timed.
    const MemorySurface source = photo();
    const PageSize size = scaledPageSize(source.width(), source.height(), 200, kCourierCellAspect);
    std::vector<ColorValue> row(static_cast<std::size_t>(size.columns));
    for (auto _ : state) {
        // The view is made anew in each iteration, so whatever its constructor prepares counts as
        // part of scaling. DoNotOptimize keeps the compiler from dropping reads whose result
        // nobody uses.
        const ScaledSurface scaled(source, size);
        for (int y = 0; y < size.rows; ++y) benchmark::DoNotOptimize(scaled.readRow(y, row).data());
    }
    // The rate counts source pixels, 12,000,000 an iteration, and not the far fewer cells of the
    // scaled rows.
    state.counters["pixels/s"] = benchmark::Counter(double(source.width()) * source.height(),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// Writes each line with one write() call, as the program's page writer does.
class FilePage : public PageOutput {
  public:
    // O_TRUNC starts each page from an empty file. Opening here and closing and unlinking in the
    // destructor fall inside the timed loops of both convertToFile and writeFloor, so they weigh
    // on both sides of the ratio.
    FilePage() : fd_(::open(kPath, O_WRONLY | O_CREAT | O_TRUNC, 0644)) {}
    ~FilePage() override {
        ::close(fd_);
        ::unlink(kPath);
    }
    // Text and line end are joined in line_ first, so that a single write() carries both; the
    // member keeps its capacity from line to line. A short write counts as a failure, just like an
    // error.
    bool writeLine(std::string_view text) override {
        line_.assign(text);
        line_ += "\r\n";
        bytes_ += line_.size();
        return ::write(fd_, line_.data(), line_.size()) == static_cast<ssize_t>(line_.size());
    }
    std::string failure() const override { return "write failed"; }
    std::size_t bytes() const { return bytes_; }

  private:
    static constexpr const char* kPath = "/tmp/kromatex-bench-page.html";
    int fd_;
    std::string line_;
    std::size_t bytes_ = 0;
};

// Keeps a copy of each line without its line end, because the view passed in need not outlive the
// call. FilePage adds the CR LF when writeFloor replays the lines.
class LinesPage : public PageOutput {
  public:
    bool writeLine(std::string_view text) override {
        lines.emplace_back(text);
        return true;
    }
    std::string failure() const override { return {}; }
    std::vector<std::string> lines;
};

const std::u32string kMessage = U"#";

// The surface and settings are made once, outside the timing. An iteration covers opening the
// file, the whole conversion with its writes, and removing the file.
void convertToFile(benchmark::State& state, const std::string& kind) {
    const MemorySurface surface = makeSurface(kind);
    const ConversionSettings settings = ConversionSettings::defaults();
    std::size_t bytes = 0;
    for (auto _ : state) {
        FilePage page;
        // A new cycler starts at 0 in each iteration, so all iterations write the same page.
        MessageCycler cycler(kMessage.size(), 0);
        convertPicture(page, surface, settings, kMessage, cycler, {});
        bytes = page.bytes();
    }
    state.counters["cells/s"] =
        benchmark::Counter(double(kWidth) * kHeight, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/s"] =
        benchmark::Counter(double(bytes), benchmark::Counter::kIsIterationInvariantRate);
}

// The conversion runs once, untimed, into memory; the loop then replays its lines through the same
// FilePage that convertToFile uses. Both sides thus write the same lines in the same way, and what
// the ratio shows above 1 is the cost of converting.
void writeFloor(benchmark::State& state, const std::string& kind) {
    LinesPage lines;
    MessageCycler cycler(kMessage.size(), 0);
    convertPicture(lines, makeSurface(kind), ConversionSettings::defaults(), kMessage, cycler, {});
    std::size_t bytes = 0;
    for (auto _ : state) {
        FilePage page;
        for (const auto& line : lines.lines) page.writeLine(line);
        bytes = page.bytes();
    }
    state.counters["bytes/s"] =
        benchmark::Counter(double(bytes), benchmark::Counter::kIsIterationInvariantRate);
}

// Keeps the median time of each benchmark so that the ratios can be printed at the end.
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    // The base class still prints the usual table. The medians are keyed by the registered name,
    // without the suffix for repetitions, so that main can look them up; the times are in the
    // benchmark's own unit, here milliseconds.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    // These words choose the picture in makeSurface and also form the benchmark names, so the
    // lookups after the run must build the names in the same way.
    const char* kinds[] = {"noise", "flat", "gradient"};
    for (const std::string kind : kinds) {
        benchmark::RegisterBenchmark(("convert/" + kind).c_str(), convertToFile, kind)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(7)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("floor/" + kind).c_str(), writeFloor, kind)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(7)
            ->ReportAggregatesOnly(true);
    }
    benchmark::RegisterBenchmark("scale 4000 x 3000 to 200 columns", scale)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);
    // Takes the library's own flags, such as a filter, out of the arguments; it has to come before
    // the run.
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nconversion / floor (medians):\n");
    for (const std::string kind : kinds) {
        // A benchmark that a filter left out has no entry, and operator[] then gives 0. The test
        // below skips such a pair, which also avoids a division by zero.
        const double convert = reporter.medians["convert/" + kind],
                     floor = reporter.medians["floor/" + kind];
        if (convert > 0 && floor > 0)
            std::printf("  %-9s %6.2f  (%.2f ms / %.2f ms, %.0f million cells/s)\n", kind.c_str(),
                        convert / floor, convert, floor, kWidth * kHeight / convert / 1000.0);
    }
    // Pixels per millisecond divided by 1000 are millions per second: 12,000,000 pixels in 20 ms
    // make 600.
    if (const double ms = reporter.medians["scale 4000 x 3000 to 200 columns"]; ms > 0)
        std::printf("\nscale 4000 x 3000 to 200 columns: %.2f ms, %.0f million pixels/s (median)\n",
                    ms, 4000.0 * 3000 / ms / 1000.0);
    return 0;
}
