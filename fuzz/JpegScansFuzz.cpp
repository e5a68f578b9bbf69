// Holds the artwork scan cap's counter against libjpeg's own reading of arbitrary bytes: libjpeg
// takes in every scan of the file, as a decode does, without making pixels, and the number of
// scans it began may never exceed the count the cap is checked with. When libjpeg reads the whole
// file without an error, the two agree. Counting with a smaller stop gives the same count, cut
// just past the stop.

#include "Services/Media/JpegScans.h"

#include "FuzzSupport.h"
#include "FuzzTarget.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

using FuzzTargets::check;

namespace {

// Small images keep each input quick: the scans are what is counted, not the pixels.
constexpr unsigned long long MaximumPixels = 256 * 256;

struct Failure
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void failed(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure *>(info->err)->jump, 1); }
void quiet(j_common_ptr) { }

struct Reading
{
    int scans = 0;
    // libjpeg reached the end of the image without an error.
    bool whole = false;
    // The image was too large to read here.
    bool skipped = false;
};

// No object with a destructor lives in this frame: libjpeg's errors leave it by longjmp.
Reading libjpegReading(const unsigned char *data, unsigned long size)
{
    Reading reading;
    jpeg_decompress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = failed;
    failure.manager.output_message = quiet;
    if (setjmp(failure.jump)) {
        reading.scans = info.input_scan_number;
        jpeg_destroy_decompress(&info);
        return reading;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    // The segments Qt's reader keeps.
    jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    if (static_cast<unsigned long long>(info.image_width) * info.image_height > MaximumPixels) {
        reading.skipped = true;
        jpeg_destroy_decompress(&info);
        return reading;
    }
    // Buffered: the scans are taken in one by one, with no output pass.
    info.buffered_image = TRUE;
    jpeg_start_decompress(&info);
    int status = JPEG_SUSPENDED;
    do {
        status = jpeg_consume_input(&info);
    } while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED);
    reading.scans = info.input_scan_number;
    reading.whole = status == JPEG_REACHED_EOI;
    jpeg_destroy_decompress(&info);
    return reading;
}

} // namespace

TESSARYN_FUZZ_TARGET("jpeg-scans")
{
    // The artwork decoder hands only files that begin so to the JPEG reader.
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
        return 0;
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);
    const qsizetype counted = JpegScans::count(bytes, qsizetype(size));
    for (const qsizetype stop : {qsizetype(0), qsizetype(1), JpegScans::MaximumArtworkScans})
        check(JpegScans::count(bytes, stop) == std::min(counted, stop + 1));

    const Reading reading = libjpegReading(data, static_cast<unsigned long>(size));
    if (reading.skipped)
        return 0;
    check(reading.scans <= counted);
    if (reading.whole)
        check(reading.scans == counted);
    return 0;
}
