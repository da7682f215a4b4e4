/*
 * Decodes PNG through libpng's simplified API and JPEG through libjpeg, writing rows directly into
 * the memory of a JUCE software image. Both check the size limits before the image is allocated
 * and refuse a pixel layout other than four bytes. libpng reports failure by return value, while
 * libjpeg's fatal errors come back by longjmp, so the JPEG work is split into two steps that each
 * set their own jump target.
 */
#include "app/core/picture_codecs.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "app/core/picture_size.h"

namespace torva::nexory::picturecodecs {
namespace {

juce::Image softwareArgb(int width, int height) {
    return juce::Image(juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
}

// The manager must stay the first member: the callbacks get a pointer to it and cast that to the
// whole struct.
struct JpegError {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    bool cutShort = false;
};

[[noreturn]] void onJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings pass silently, but data that ends early is a broken picture, not
// one to fill with grey.
void onJpegMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegError*>(info->err)->cutShort = true;
}

// Between setjmp and a jump only plain values live here, so a jump skips no
// destructor.
bool startJpeg(jpeg_decompress_struct& info, JpegError& error, const std::uint8_t* bytes, std::size_t count) {
    // The target holds only while this function runs, which is why readJpegRows sets it again.
    if (setjmp(error.jump) != 0) return false;
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(count));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    info.out_color_space = JCS_EXT_BGRA;  // the byte order of JUCE's ARGB pixels, alpha 255
    if (!jpeg_start_decompress(&info)) return false;
    return info.output_components == 4;
}

bool readJpegRows(jpeg_decompress_struct& info, JpegError& error, std::uint8_t* pixels, int lineStride) {
    if (setjmp(error.jump) != 0) return false;
    // libjpeg advances output_scanline itself, so each pass asks for the next row and computes its
    // address from that counter.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + static_cast<std::ptrdiff_t>(info.output_scanline) * lineStride;
        if (jpeg_read_scanlines(&info, &row, 1) != 1 || error.cutShort) return false;
    }
    return !error.cutShort;
}

}  // namespace

juce::Image decodePng(const std::uint8_t* bytes, std::size_t count) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes, count) == 0) return {};
    // The 32-bit sizes are compared as 64-bit numbers here, before the casts to int below.
    if (!pictureSizeAllowed(png.width, png.height)) {
        png_image_free(&png);
        return {};
    }
    png.format = PNG_FORMAT_BGRA;
    juce::Image image = softwareArgb(static_cast<int>(png.width), static_cast<int>(png.height));
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    if (pixels.pixelStride != 4 || png_image_finish_read(&png, nullptr, pixels.data, pixels.lineStride, nullptr) == 0) {
        png_image_free(&png);
        return {};
    }
    // libpng delivers straight alpha, whereas JUCE's ARGB pixels hold colours already multiplied
    // by alpha.
    for (int y = 0; y < pixels.height; ++y) {
        auto* row = reinterpret_cast<juce::PixelARGB*>(pixels.getLinePointer(y));
        for (int x = 0; x < pixels.width; ++x) row[x].premultiply();
    }
    return image;
}

juce::Image decodeJpeg(const std::uint8_t* bytes, std::size_t count) {
    jpeg_decompress_struct info{};
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    error.manager.emit_message = onJpegMessage;
    jpeg_create_decompress(&info);
    juce::Image image;
    if (startJpeg(info, error, bytes, count) && pictureSizeAllowed(info.output_width, info.output_height)) {
        image = softwareArgb(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
        bool read = false;
        {
            // The inner block ends the pixel access before the image is dropped or returned.
            juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
            read = pixels.pixelStride == 4 && readJpegRows(info, error, pixels.data, pixels.lineStride);
        }
        if (!read) image = {};
    }
    // Reached after success and failure alike, since both steps turn a jump into false.
    jpeg_destroy_decompress(&info);
    return image;
}

}  // namespace torva::nexory::picturecodecs
