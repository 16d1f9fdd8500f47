// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>

namespace velkor::embedded {
extern const unsigned char kSplashJpeg[];
extern const std::size_t kSplashJpegSize;
extern const unsigned char kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;
}  // namespace velkor::embedded

namespace velkor::qt {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it
// jumps back into the function that made the failing call. The functions that
// set the jump point hold only plain C objects, so the jump skips no destructor.
struct Decoder {
    // info keeps a pointer to errors, and client_data points back to the whole struct, so a
    // Decoder must stay in place while in use.
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    std::jmp_buf escape;
};

void LeaveDecoder(j_common_ptr info) {
    std::longjmp(static_cast<Decoder*>(info->client_data)->escape, 1);
}

// Replaces libjpeg's default, which prints to stderr. Warnings about damaged data end here as
// well, and decoding goes on after them.
void IgnoreMessage(j_common_ptr) {}

// Brings the decoder to the point where the output size is known. The jump point is valid only
// until this function returns, which is why ReadRows sets its own.
bool Start(Decoder& decoder, const unsigned char* data, std::size_t size) {
    if (setjmp(decoder.escape) != 0) {
        return false;
    }
    jpeg_mem_src(&decoder.info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&decoder.info, TRUE);
    // jpeg_read_header picks a default colour space, and jpeg_start_decompress fixes the output
    // format, so the choice belongs between them. RGB gives the three bytes a pixel that
    // Format_RGB888 expects.
    decoder.info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decoder.info);
    return true;
}

bool ReadRows(Decoder& decoder, QImage& image) {
    if (setjmp(decoder.escape) != 0) {
        return false;
    }
    // jpeg_read_scanlines advances output_scanline, which ends the loop. Rows go straight into the
    // image through scanLine, since QImage pads each to a multiple of four bytes: 479 pixels take
    // 1437 bytes in a row of 1440.
    while (decoder.info.output_scanline < decoder.info.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(decoder.info.output_scanline));
        jpeg_read_scanlines(&decoder.info, &row, 1);
    }
    jpeg_finish_decompress(&decoder.info);
    return true;
}

}  // namespace

QImage DecodeJpeg(const unsigned char* data, std::size_t size) {
    Decoder decoder{};
    decoder.info.err = jpeg_std_error(&decoder.errors);
    decoder.errors.error_exit = LeaveDecoder;
    decoder.errors.output_message = IgnoreMessage;
    decoder.info.client_data = &decoder;
    jpeg_create_decompress(&decoder.info);
    QImage image;
    if (Start(decoder, data, size)) {
        image = QImage(static_cast<int>(decoder.info.output_width),
                       static_cast<int>(decoder.info.output_height), QImage::Format_RGB888);
        if (!ReadRows(decoder, image)) {
            // Drops the rows decoded so far, so a fatal error midway yields a null image, not half
            // a picture.
            image = QImage();
        }
    }
    // Reached after success and after a failed Start or ReadRows alike, so the decoder's memory is
    // released on each of these paths.
    jpeg_destroy_decompress(&decoder.info);
    return image;
}

QImage SplashPicture() {
    return DecodeJpeg(embedded::kSplashJpeg, embedded::kSplashJpegSize);
}

// QPixmap needs a running QGuiApplication. If loading fails, the pixmap stays null and so does the
// icon.
QIcon WindowIcon() {
    QPixmap pixmap;
    pixmap.loadFromData(embedded::kWindowIconPng, static_cast<uint>(embedded::kWindowIconPngSize),
                        "PNG");
    return QIcon(pixmap);
}

}  // namespace velkor::qt
