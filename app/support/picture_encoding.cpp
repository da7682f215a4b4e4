// PNG and JPEG writing into memory through libpng's and libjpeg's own error
// handling, from software images.
#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "app/support/support_pictures.h"
#include "app/support/support_token.h"
#include "common/tvrc/tvrc_wipe.h"

namespace torva::nexory::ui {
namespace {

// Straight (not premultiplied) RGB or RGBA rows of the image.
std::vector<std::uint8_t> straightPixels(const juce::Image& image, bool alpha) {
    const int width = image.getWidth(), height = image.getHeight();
    const int channels = alpha ? 4 : 3;
    // Each factor is widened before multiplying, so the product is not formed in int.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                     static_cast<std::size_t>(channels));
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    std::uint8_t* out = pixels.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (image.getFormat() == juce::Image::ARGB) {
                // Worked on as a copy, because unpremultiply changes the pixel in place and the
                // image is open for reading only. A stored red of 64 at alpha 128 becomes 64 * 255
                // / 128, about 127.
                juce::PixelARGB p = *reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(x, y));
                p.unpremultiply();
                *out++ = p.getRed();
                *out++ = p.getGreen();
                *out++ = p.getBlue();
                if (alpha) *out++ = p.getAlpha();
            } else {
                const juce::Colour c = data.getPixelColour(x, y);
                *out++ = c.getRed();
                *out++ = c.getGreen();
                *out++ = c.getBlue();
                if (alpha) *out++ = c.getAlpha();
            }
        }
    }
    return pixels;
}

// RGB rows of the image laid over opaque white.
std::vector<std::uint8_t> overWhite(const juce::Image& image) {
    const int width = image.getWidth(), height = image.getHeight();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    std::uint8_t* out = pixels.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (image.getFormat() == juce::Image::ARGB) {
                // Premultiplied: over white each channel gains what the alpha leaves.
                const auto& p = *reinterpret_cast<const juce::PixelARGB*>(data.getPixelPointer(x, y));
                // The share of white that shows through: a stored red of 64 at alpha 128 leaves
                // 127 and gives 191. A fully clear pixel becomes 255 in every channel. The cap
                // below keeps a channel stored larger than its alpha from wrapping round.
                const int rest = 255 - p.getAlpha();
                *out++ = static_cast<std::uint8_t>(std::min(255, p.getRed() + rest));
                *out++ = static_cast<std::uint8_t>(std::min(255, p.getGreen() + rest));
                *out++ = static_cast<std::uint8_t>(std::min(255, p.getBlue() + rest));
            } else {
                // Formats other than ARGB go through JUCE's own blending, which takes a straight
                // colour.
                const juce::Colour c = juce::Colours::white.overlaidWith(data.getPixelColour(x, y));
                *out++ = c.getRed();
                *out++ = c.getGreen();
                *out++ = c.getBlue();
            }
        }
    }
    return pixels;
}

// Writes through libpng's simplified interface, which reports errors by its return value and needs
// no jump. The alpha channel is kept only when the image has one.
std::string encodePng(const juce::Image& image) {
    const bool alpha = image.hasAlphaChannel();
    std::vector<std::uint8_t> pixels = straightPixels(image, alpha);
    png_image png{};
    // libpng refuses a png_image whose version is not set to this.
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.getWidth());
    png.height = static_cast<png_uint_32>(image.getHeight());
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The macro reads width and format, so both must be set before it.
    const png_int_32 stride = static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(png));
    png_alloc_size_t size = 0;
    std::string bytes;
    // With a null buffer libpng only measures and puts the size needed into size; the second call
    // does the writing and sets size to the bytes written, to which the string is then cut.
    if (png_image_write_to_memory(&png, nullptr, &size, 0, pixels.data(), stride, nullptr) != 0 && size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        if (png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels.data(), stride, nullptr) != 0)
            bytes.resize(static_cast<std::size_t>(size));
        else
            supportsend::wipe(bytes);
    }
    png_image_free(&png);
    return bytes;
}

// manager must stay the first member: libjpeg hands back only a pointer to it, and onJpegError
// casts that to the whole JpegError to reach jump.
struct JpegError {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

// libjpeg requires that error_exit does not return, and its default ends the process. The jump
// goes back to the setjmp in writeJpeg instead.
[[noreturn]] void onJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Drops warnings and trace messages, which the standard handler would deal with itself.
void onJpegMessage(j_common_ptr, int) {}

// Between setjmp and a jump only plain values live here, so a jump skips no
// destructor.
bool writeJpeg(jpeg_compress_struct& info, JpegError& error, unsigned char** out, unsigned long* outSize,
               const std::uint8_t* pixels, int width, int height, int quality) {
    // setjmp gives 0 when first passed and 1 when onJpegError jumps here, so any libjpeg error
    // from here on ends as false. The caller still has to destroy info and free the output.
    if (setjmp(error.jump) != 0) return false;
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space and overwrite the quality tables, so this call stands
    // between the two.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The row type of libjpeg is not const, but the compressor only reads the row. Rows are
        // packed, 3 bytes a pixel, as overWhite lays them out.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<std::ptrdiff_t>(info.next_scanline) * width * 3);
        if (jpeg_write_scanlines(&info, &row, 1) != 1) return false;
    }
    jpeg_finish_compress(&info);
    return true;
}

std::string encodeJpeg(const juce::Image& image, float quality) {
    // JPEG has no alpha channel, so transparency has to be settled before encoding.
    std::vector<std::uint8_t> pixels = overWhite(image);
    jpeg_compress_struct info{};
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    // Set after jpeg_std_error, which fills the whole manager and would overwrite both handlers.
    error.manager.error_exit = onJpegError;
    error.manager.emit_message = onJpegMessage;
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // Quality runs from 0 to 1 and libjpeg wants 1 to 100: 0.85 gives 85, 0 gives 1 and 1.7 gives
    // 100.
    const int q = juce::jlimit(1, 100, juce::roundToInt(quality * 100.0f));
    const bool written = writeJpeg(info, error, &out, &outSize, pixels.data(), image.getWidth(), image.getHeight(), q);
    // Runs after success and failure alike, as it releases libjpeg's working memory but not the
    // output buffer.
    jpeg_destroy_compress(&info);
    std::string bytes;
    if (written && out != nullptr) bytes.assign(reinterpret_cast<const char*>(out), outSize);
    // jpeg_mem_dest allocated this buffer with malloc, and it may exist even when writing failed.
    // It is wiped before it is freed, so the encoded picture does not linger in released memory.
    if (out != nullptr) {
        tvrc::wipe(out, outSize);
        std::free(out);
    }
    return bytes;
}

}  // namespace

std::string encodePicture(const juce::Image& image, bool png, float quality) {
    // An invalid image gives an empty string; quality matters for JPEG only.
    if (!image.isValid()) return {};
    return png ? encodePng(image) : encodeJpeg(image, quality);
}

}  // namespace torva::nexory::ui
