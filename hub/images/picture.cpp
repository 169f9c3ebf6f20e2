/*
 * Decides whether uploaded bytes are a usable PNG or JPEG, turns them into RGBA pixels, and writes
 * RGBA pixels out as a new PNG. Hand-written walkers go over the file's structure first, and the
 * size they find is held against the pixel budget before libpng or libjpeg is given the bytes.
 * Each decoder then checks the size again as its library read it, before the output buffer is
 * allocated. decodePicture joins the two stages, and inspectPicture takes the same path and drops
 * the pixels. A refusal comes back as nullopt or false, without saying which check failed.
 */
#include "hub/images/picture.h"

#include <jpeglib.h>
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace brightfield::hub {
namespace {

// Longest side a PNG may declare; a JPEG's sides are 16-bit fields, so there the pixel budget
// alone sets the limit.
constexpr int kMaxDimension = 20000;
// The JPEG decoder's own working memory (a progressive picture keeps every coefficient of the
// whole picture, two bytes each for up to four components) on top of the output rows.
constexpr long jpegWorkingMemory(int64_t maxPixels) { return long(maxPixels * 8 + (8 << 20)); }

// Big-endian read without a bounds check: the caller makes sure four bytes are there. Going
// through uint8_t keeps a byte of 0x80 or more from sign-extending over the higher bits.
uint32_t be32(std::string_view b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

uint32_t be16(std::string_view b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 8) | uint32_t(uint8_t(b[at + 1]));
}

// The checksum PNG chunks carry, one table lookup per byte. The table is built on the first call,
// and the register starts as all ones and is inverted at the end.
uint32_t crc32(std::string_view data) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : data) c = table[(c ^ ch) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The bit depths PNG allows for gray (0), palette (3), RGB (2), gray with alpha (4) and RGBA (6).
bool validPngDepth(int colorType, int depth) {
    switch (colorType) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

// Accepts only a file that starts with IHDR, has at least one IDAT and whose IEND ends on the last
// byte, so data appended after the picture is refused. Other chunk types are passed over once
// their checksum holds.
std::optional<PictureInfo> inspectPng(std::string_view b) {
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    if (b.substr(0, 8) != signature) return std::nullopt;
    size_t at = 8;
    PictureInfo info{"image/png", 0, 0};
    bool first = true, sawData = false;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, 12 bytes besides
    // its data: the 13-byte IHDR moves `at` from 8 to 33.
    while (at + 12 <= b.size()) {
        uint32_t length = be32(b, at);
        // This must hold before the checksum is read, because be32 does not look at the size.
        if (length > 0x7FFFFFFFu || at + 12 + length > b.size()) return std::nullopt;
        std::string_view type = b.substr(at + 4, 4);
        std::string_view data = b.substr(at + 8, length);
        // The checksum covers the type and the data, but not the length field.
        if (crc32(b.substr(at + 4, 4 + length)) != be32(b, at + 8 + length)) return std::nullopt;
        if (first) {
            if (type != "IHDR" || length != 13) return std::nullopt;
            // A value of 0x80000000 or more turns negative here and falls to the <= 0 test below.
            info.width = int(be32(data, 0));
            info.height = int(be32(data, 4));
            int depth = uint8_t(data[8]), colorType = uint8_t(data[9]);
            if (info.width <= 0 || info.height <= 0 || info.width > kMaxDimension ||
                info.height > kMaxDimension)
                return std::nullopt;
            // Compression and filter method must be 0, and the interlace byte 0 or 1.
            if (!validPngDepth(colorType, depth) || data[10] != 0 || data[11] != 0 || uint8_t(data[12]) > 1)
                return std::nullopt;
            first = false;
        } else if (type == "IDAT") {
            sawData = true;
        } else if (type == "IEND") {
            return sawData && at + 12 + length == b.size() ? std::optional(info) : std::nullopt;
        }
        at += 12 + length;
    }
    return std::nullopt;
}

// The range also holds three markers that do not start a frame: Huffman tables (C4), a reserved
// one (C8) and arithmetic conditioning (CC).
bool isFrameMarker(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

std::optional<PictureInfo> inspectJpeg(std::string_view b) {
    if (b.size() < 4 || uint8_t(b[0]) != 0xFF || uint8_t(b[1]) != 0xD8) return std::nullopt;
    PictureInfo info{"image/jpeg", 0, 0};
    bool sawFrame = false, sawScan = false;
    size_t at = 2;
    while (at < b.size()) {
        if (uint8_t(b[at]) != 0xFF) return std::nullopt;
        while (at < b.size() && uint8_t(b[at]) == 0xFF) ++at;  // fill bytes
        if (at >= b.size()) return std::nullopt;
        uint8_t marker = uint8_t(b[at++]);
        if (marker == 0xD9) return sawFrame && sawScan && at == b.size() ? std::optional(info) : std::nullopt;
        // These markers stand alone; reading a length after them would take the next marker for
        // one.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD8 || marker == 0x00) return std::nullopt;
        if (at + 2 > b.size()) return std::nullopt;
        uint32_t length = be16(b, at);
        // The length counts its own two bytes, so less than 2 is impossible, and `at + length` is
        // where the next marker starts.
        if (length < 2 || at + length > b.size()) return std::nullopt;
        if (isFrameMarker(marker)) {
            // Length (2), precision (1), height (2), width (2) and component count (1) make 8
            // bytes, which puts the height at offset 3 and the width at 5.
            if (length < 8) return std::nullopt;
            info.height = int(be16(b, at + 3));
            info.width = int(be16(b, at + 5));
            if (info.width <= 0 || info.height <= 0) return std::nullopt;
            sawFrame = true;
        }
        at += length;
        if (marker == 0xDA) {
            if (!sawFrame) return std::nullopt;
            sawScan = true;
            // Entropy-coded data runs to the next marker that is neither a stuffed 0x00 nor a restart.
            while (at + 1 < b.size()) {
                if (uint8_t(b[at]) == 0xFF) {
                    uint8_t next = uint8_t(b[at + 1]);
                    if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7) && next != 0xFF) break;
                }
                ++at;
            }
            // The data ended without room for another marker, so the end marker is absent.
            // Otherwise `at` is on a marker and the outer loop goes on, which lets a progressive
            // picture have several scans.
            if (at + 1 >= b.size()) return std::nullopt;
        }
    }
    return std::nullopt;
}

// Decodes the whole PNG (every row, through zlib) into 8-bit RGBA.
// The output is allocated only once libpng's own header read agrees with the budget.
bool decodePng(std::string_view bytes, Pixels& out, int64_t maxPixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    if (int64_t(image.width) * image.height > maxPixels) {
        // Needed on this path because png_image_finish_read, which otherwise releases the reader,
        // is not reached.
        png_image_free(&image);
        return false;
    }
    // Makes libpng convert palette, gray and 16-bit pictures; it has to be set before
    // PNG_IMAGE_SIZE, which depends on the format.
    image.format = PNG_FORMAT_RGBA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

struct JpegErrors {
    // Must stay the first member: jpegFail casts libjpeg's pointer to it back to the whole struct.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process; this one
// jumps back into decodeJpeg instead.
void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void jpegQuiet(j_common_ptr) {}

// Decodes every scanline into 8-bit RGBA. Only plain C objects live between setjmp and longjmp
// (the output buffer is the caller's to free, so a failure midway leaks nothing).
bool decodeJpeg(const unsigned char* data, unsigned long size, int64_t maxPixels,
                unsigned char* volatile* rgba, int* width, int* height) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpegFail;
    errors.mgr.output_message = jpegQuiet;
    // Returns 0 when set and 1 when jpegFail jumps here, so it must precede the first libjpeg call
    // that can fail.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;  // the caller frees *rgba
    }
    jpeg_create_decompress(&info);
    // Past this the decoder fails (it has no backing store) instead of allocating more.
    info.mem->max_memory_to_use = jpegWorkingMemory(maxPixels);
    jpeg_mem_src(&info, data, size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        int64_t(info.image_width) * info.image_height > maxPixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Reading the header fills in default settings, so this goes after it and before the start of
    // decompression.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * 4;
    *rgba = static_cast<unsigned char*>(std::malloc(stride * info.output_height));
    while (*rgba && info.output_scanline < info.output_height) {
        JSAMPLE* rows[1] = {*rgba + stride * info.output_scanline};
        jpeg_read_scanlines(&info, rows, 1);
    }
    bool complete = *rgba && info.output_components == 4 && info.output_scanline == info.output_height;
    // libjpeg treats finishing before the last row as an error; an incomplete picture goes
    // straight to the destroy call.
    if (complete) jpeg_finish_decompress(&info);
    *width = int(info.output_width);
    *height = int(info.output_height);
    jpeg_destroy_decompress(&info);
    return complete;
}

// Owns the buffer the other overload allocates. The pointer is volatile so that its value holds
// after a longjmp, and freeing it is harmless when the failure came before the allocation.
bool decodeJpeg(std::string_view bytes, Pixels& out, int64_t maxPixels) {
    unsigned char* volatile rgba = nullptr;
    int width = 0, height = 0;
    bool ok = decodeJpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), maxPixels, &rgba,
                         &width, &height);
    if (ok) {
        out.width = width;
        out.height = height;
        out.rgba.assign(rgba, rgba + size_t(width) * height * 4);
    }
    std::free(rgba);
    return ok;
}

}  // namespace

std::optional<PictureInfo> readPictureHeader(std::string_view bytes) {
    // A broken PNG goes on to inspectJpeg, which refuses it at its first byte.
    if (auto png = inspectPng(bytes)) return png;
    return inspectJpeg(bytes);
}

std::optional<PictureInfo> inspectPicture(std::string_view bytes, int64_t maxPixels) {
    Pixels pixels;
    return decodePicture(bytes, pixels, maxPixels);
}

// After a failure `pixels` may already hold a size and partly decoded rows, so use it only when a
// value is returned.
std::optional<PictureInfo> decodePicture(std::string_view bytes, Pixels& pixels, int64_t maxPixels) {
    auto header = readPictureHeader(bytes);
    // With the default budget 2000 x 2000 passes, being exactly 4,000,000, and 2001 x 2000 does
    // not.
    if (!header || header->pixels() > maxPixels) return std::nullopt;
    const bool decoded = header->mime == "image/png" ? decodePng(bytes, pixels, maxPixels)
                                                     : decodeJpeg(bytes, pixels, maxPixels);
    return decoded ? header : std::nullopt;
}

std::optional<std::string> encodePng(const Pixels& pixels) {
    // libpng gets no buffer length, so a buffer that does not match the size would be read past
    // its end.
    if (pixels.width <= 0 || pixels.height <= 0 ||
        pixels.rgba.size() != size_t(pixels.width) * pixels.height * 4)
        return std::nullopt;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(pixels.width);
    image.height = png_uint_32(pixels.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Without a buffer libpng only works out the size; the second call writes the bytes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.rgba.data(), 0, nullptr))
        return std::nullopt;
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.rgba.data(), 0, nullptr))
        return std::nullopt;
    out.resize(size);
    return out;
}

}  // namespace brightfield::hub
