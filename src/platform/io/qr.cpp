/*
 * Converts between text and pixels through ZXing. Both directions flip the rows, since the library
 * puts the top row first. Exceptions from the library are caught and logged here, so callers see a
 * failure as an empty result.
 */
#include "platform/io/qr.h"

// Results hand their text out as UTF-8.
#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <exception>

#include "platform/base/log.h"

namespace platform::qr {

std::vector<Color32> encode(std::string_view text, int width, int height) {
    if (text.empty() || width <= 0 || height <= 0) return {};
    try {
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
        ZXing::BitMatrix matrix;
        // A failure here is not final: the text is tried once more, and only a second failure
        // reaches the outer handler.
        try {
            matrix = writer.encode(std::string(text), width, height);
        } catch (const std::exception&) {
            // The default encoding takes only ISO-8859-1 text; anything else goes as UTF-8.
            writer.setEncoding(ZXing::CharacterSet::UTF8);
            matrix = writer.encode(std::string(text), width, height);
        }
        // The matrix can come back larger when the code needs more room than was asked for. The
        // copy below relies on equal sizes.
        if (matrix.width() != width || matrix.height() != height) {
            log("QR: the code does not fit " + std::to_string(width) + "x" + std::to_string(height));
            return {};
        }
        std::vector<Color32> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            // With a height of 100, matrix row 0 goes to pixel row 99.
            int textureRow = height - 1 - y;  // the matrix's first row is the top
            for (int x = 0; x < width; ++x) {
                uint8_t v = matrix.get(x, y) ? 0 : 255;
                pixels[static_cast<size_t>(textureRow) * width + x] = Color32{v, v, v, 255};
            }
        }
        return pixels;
    } catch (const std::exception& e) {
        log(std::string("QR: cannot encode the text: ") + e.what());
        return {};
    }
}

std::optional<std::string> decode(std::span<const Color32> pixels, int width, int height) {
    // The loops index by width and height alone, so the span must hold exactly that many pixels.
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return std::nullopt;
    // Luminance, top row first, as the reader expects.
    std::vector<uint8_t> lum(pixels.size());
    for (int y = 0; y < height; ++y) {
        const Color32* row = &pixels[static_cast<size_t>(height - 1 - y) * width];
        for (int x = 0; x < width; ++x) {
            const Color32& c = row[x];
            // The weights add up to 1000, so the result fits a byte: white gives 255 and pure red
            // 76. Alpha is ignored.
            lum[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>((299 * c.r + 587 * c.g + 114 * c.b) / 1000);
        }
    }
    try {
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        auto result =
            ZXing::ReadBarcode(ZXing::ImageView(lum.data(), width, height, ZXing::ImageFormat::Lum), hints);
        // Finding no readable code is an ordinary outcome and is not logged.
        if (!result.isValid()) return std::nullopt;
        return result.text();
    } catch (const std::exception& e) {
        log(std::string("QR: cannot read the picture: ") + e.what());
        return std::nullopt;
    }
}

}  // namespace platform::qr
