#pragma once
// Picture file codecs on SDL_image: PNG encoding, PNG and JPEG decoding. Pixel buffers here
// are top row first (file order); Texture turns them into its bottom-first rows.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::image {

struct Decoded {
    int width = 0, height = 0;
    int channels = 4;             // 4 = RGBA, 3 = RGB
    std::vector<uint8_t> pixels;  // top row first, width * channels bytes a row
};

// Largest picture accepted by decode(), so a forged header cannot ask for gigabytes.
inline constexpr int kMaxSide = 16384;
inline constexpr int64_t kMaxPixels = 64LL * 1024 * 1024;

bool isPNG(std::span<const uint8_t> bytes);
bool isJPEG(std::span<const uint8_t> bytes);

// Size from the PNG or JPEG header without decoding; nullopt when no header is found.
std::optional<std::pair<int, int>> peekSize(std::span<const uint8_t> bytes);

// The size of a picture decode() accepts, from its header and (PNG) the layout of its chunks,
// without decoding; nullopt for anything decode() refuses before decoding.
std::optional<std::pair<int, int>> acceptedSize(std::span<const uint8_t> bytes);

// PNG or JPEG into RGBA (PNG) or RGB (JPEG); nullopt on anything else or a broken file.
std::optional<Decoded> decode(std::span<const uint8_t> bytes);

// PNG of top-first rows (channels 3 or 4); empty on failure.
std::vector<uint8_t> encodePNG(const uint8_t* pixels, int width, int height, int channels);

}  // namespace platform::image
