#include "JpegDecoder.h"

#include "DecodeMemory.h"
#include "LinearReduction.h"
#include "SrgbConversion.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace kromatex::codecs {

namespace {

// libjpeg reports failures by calling error_exit, which must not return: it jumps back to where
// the decode began, with the library's words.
// What is known at the jump lives here: the library holds its address, so it is in memory.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool tooLarge;
    int width, height;
    int warnings;
    // The rows given out before the file ended, where it ended before its pixels did; -1 where
    // it did not.
    long rowsBeforeTheEnd;
};

// A file made to keep a decoder busy (a progressive JPEG of thousands of tiny scans, or damage
// that the decoder warns of again and again) is stopped there, as browsers stop it.
constexpr int kMostScans = 100;
constexpr int kMostWarnings = 100;

[[noreturn]] void failWith(j_common_ptr info, const char* words) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    std::snprintf(errors->message, sizeof errors->message, "%s", words);
    std::longjmp(errors->jump, 1);
}

[[noreturn]] void failed(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    // The memory libjpeg may take is ours to say: past it, the picture is too large.
    const int code = info->err->msg_code;
    errors->tooLarge =
        errors->tooLarge || code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
    errors->manager.format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings are kept quiet, but for one that warns without end; where the file ends before its
// pixels do, the rows given out so far are whole (libjpeg goes on as if the picture ended).
void told(j_common_ptr info, int level) {
    if (level >= 0) return;
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (info->err->msg_code == JWRN_JPEG_EOF) {
        if (errors->rowsBeforeTheEnd < 0 && info->is_decompressor)
            errors->rowsBeforeTheEnd =
                static_cast<long>(reinterpret_cast<j_decompress_ptr>(info)->output_scanline);
        return;
    }
    if (++reinterpret_cast<JpegErrors*>(info->err)->warnings > kMostWarnings)
        failWith(info, "it is damaged throughout (too many warnings)");
}

void watchScans(j_common_ptr info) {
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMostScans)
        failWith(info, "too many scans (more than 100)");
}

std::uint32_t pixelOfCmyk(const std::uint8_t* cmyk, bool inverted) {
    // Adobe's writers store the inks inverted, as most CMYK JPEGs are.
    const auto ink = [&](int i) { return inverted ? cmyk[i] : 255 - cmyk[i]; };
    const auto channel = [&](int i) { return static_cast<std::uint32_t>(ink(i) * ink(3) / 255); };
    return 0xFF000000u | channel(0) << 16 | channel(1) << 8 | channel(2);
}

// Everything the decode changes between its start and a jump from libjpeg's error exit lives on
// the heap, as Blink's JPEG reader keeps it: locals changed after setjmp are indeterminate after
// the jump, an object that the function reaches through an unchanged pointer is whole.
struct JpegDecode {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    jpeg_progress_mgr progress{};
    std::optional<SrgbConversion> inksToSrgb;  // of a CMYK picture, made once the header says so
    DecodedImage image;
    std::vector<std::uint8_t> inks;
    std::vector<std::uint32_t> band;  // `scale` decoded rows, for a picture made smaller
};

}  // namespace

Decoded decodeJpeg(std::span<const std::uint8_t> bytes, int scaleWanted,
                   std::span<const std::uint8_t> profile, const PixelMemory& memory) {
    const auto decode = std::make_unique<JpegDecode>();
    jpeg_decompress_struct& info = decode->info;
    JpegErrors& errors = decode->errors;
    DecodedImage& image = decode->image;
    std::vector<std::uint8_t>& inks = decode->inks;
    std::vector<std::uint32_t>& band = decode->band;
    std::optional<SrgbConversion>& inksToSrgb = decode->inksToSrgb;
    decode->progress.progress_monitor = watchScans;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = failed;
    errors.manager.emit_message = told;
    errors.rowsBeforeTheEnd = -1;
    // Nothing with a destructor is made between here and the last jump.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        if (errors.tooLarge)
            return DecodeFailure{DecodeFailure::TooLarge, {}, errors.width, errors.height};
        return DecodeFailure{DecodeFailure::Damaged, errors.message};
    }
    jpeg_create_decompress(&info);
    info.progress = &decode->progress;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    if (cmyk) inksToSrgb = SrgbConversion::of(profile, false, StoredColors::Cmyk);
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    // Made smaller only by a scale that divides both sides (the caller's rule).
    const int scale =
        scaleWanted > 1 && width % scaleWanted == 0 && height % scaleWanted == 0 ? scaleWanted : 1;
    errors.width = width;
    errors.height = height;
    errors.tooLarge = !decodable(width, height);
    image.width = width / scale;
    image.height = height / scale;
    try {
        if (!errors.tooLarge) {
            errors.tooLarge = image.allocate(width / scale, height / scale, memory).empty();
            if (cmyk) inks.resize(static_cast<std::size_t>(width) * 4);
            if (scale > 1) band.resize(static_cast<std::size_t>(width) * scale);
        }
    } catch (const std::bad_alloc&) {
        errors.tooLarge = true;
    }
    if (errors.tooLarge) std::longjmp(errors.jump, 1);
    const std::span<std::uint32_t> pixels = image.view();
    // libjpeg's own memory (a progressive picture's coefficients) within what the decoder process
    // may hold beside the picture.
    const std::uint64_t held = (pixels.size() + band.size()) * 4 + inks.size();
    info.mem->max_memory_to_use =
        static_cast<long>(held < kMostDecoderBytes ? kMostDecoderBytes - held : 0);
    // Whole rows as they come, into the picture or, made smaller, into a band of `scale` rows
    // that becomes one row of the picture.
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        const JDIMENSION y = info.output_scanline;
        std::uint32_t* row = scale > 1 ? band.data() + static_cast<std::size_t>(y % scale) * width
                                       : pixels.data() + static_cast<std::size_t>(y) * width;
        JSAMPROW into = cmyk ? inks.data() : reinterpret_cast<JSAMPROW>(row);
        if (jpeg_read_scanlines(&info, &into, 1) != 1) break;
        if (inksToSrgb) {
            // Adobe's writers store the inks inverted; the profile counts 0 as no ink.
            if (info.saw_Adobe_marker)
                for (auto& ink : inks) ink = static_cast<std::uint8_t>(255 - ink);
            inksToSrgb->convertInks(inks, {row, static_cast<std::size_t>(width)});
        } else if (cmyk) {
            for (int x = 0; x < width; ++x)
                row[x] = pixelOfCmyk(&inks[static_cast<std::size_t>(x) * 4], info.saw_Adobe_marker);
        }
        if (scale > 1 && (y + 1) % scale == 0)
            reduceBand(
                band, width, scale,
                pixels.subspan(static_cast<std::size_t>(y / scale) * image.width, image.width));
    }
    image.grey = info.jpeg_color_space == JCS_GRAYSCALE;
    image.shownAlready = cmyk;
    // A file that ended before its pixels: nothing of it, or the rows that came whole (of a
    // progressive picture, every row from the scans that came).
    if (errors.rowsBeforeTheEnd >= 0) {
        const long whole = info.progressive_mode ? height : errors.rowsBeforeTheEnd;
        if (whole / scale == 0) failWith(reinterpret_cast<j_common_ptr>(&info), "it is cut short");
        std::fill(pixels.begin() + (whole / scale) * image.width, pixels.end(), 0u);
        image.cutShort = true;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return std::move(image);
}

}  // namespace kromatex::codecs
