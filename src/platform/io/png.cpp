/*
 * Turns picture bytes into plain pixel rows and back through SDL_image. Decoding does the cheap
 * checks first: the signature picks PNG or JPEG, the header gives the size, limits are applied to
 * it, and a PNG's chunks are walked; only then does a loader see the bytes. Encoding wraps the
 * caller's pixels in a surface and has SDL_image write it through a small stream that fills a
 * vector.
 */
#include "platform/io/png.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/base/log.h"

namespace platform::image {
namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

uint32_t readBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// An SDL_RWops that appends to a byte vector (SDL has no growable memory stream).
struct VectorSink {
    std::vector<uint8_t>* out;
    // Where the next write lands; a seek can move it back, so that written bytes are replaced.
    size_t pos = 0;
};

Sint64 sinkSize(SDL_RWops* rw) {
    return static_cast<Sint64>(static_cast<VectorSink*>(rw->hidden.unknown.data1)->out->size());
}
Sint64 sinkSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    auto* s = static_cast<VectorSink*>(rw->hidden.unknown.data1);
    // Whatever is neither SET nor CUR counts from the end.
    Sint64 base = whence == RW_SEEK_SET   ? 0
                  : whence == RW_SEEK_CUR ? static_cast<Sint64>(s->pos)
                                          : static_cast<Sint64>(s->out->size());
    Sint64 target = base + offset;
    if (target < 0) return -1;
    s->pos = static_cast<size_t>(target);
    return target;
}
size_t sinkRead(SDL_RWops*, void*, size_t, size_t) { return 0; }
size_t sinkWrite(SDL_RWops* rw, const void* ptr, size_t size, size_t num) {
    auto* s = static_cast<VectorSink*>(rw->hidden.unknown.data1);
    size_t n = size * num;
    // Grows only when the write passes the end: at position 8 of 10 bytes, a write of 4 makes the
    // vector 12 long and replaces the last two.
    if (s->pos + n > s->out->size()) s->out->resize(s->pos + n);
    std::memcpy(s->out->data() + s->pos, ptr, n);
    s->pos += n;
    return num;
}
int sinkClose(SDL_RWops* rw) {
    // Frees only the SDL_RWops; the sink and its vector belong to encodePNG().
    SDL_FreeRW(rw);
    return 0;
}

// Every chunk of a PNG (length, type, data, CRC) lies within the bytes, up to IEND. libpng
// reads as much as a chunk's length says; past the end of the bytes SDL_image's reader hands
// it nothing and it goes on inflating stale data, which a crafted length makes last minutes.
bool pngChunksFit(std::span<const uint8_t> b) {
    // Starts behind the signature, so the caller must have checked that 8 bytes exist; otherwise
    // the unsigned subtraction below would wrap.
    size_t at = 8;
    while (b.size() - at >= 12) {
        const uint32_t length = readBE32(b.data() + at);
        // The 12 bytes are the length, type and CRC around the data: with 30 bytes left, a chunk
        // may hold at most 18. This also keeps `at` within the bytes for the next round.
        if (length > 0x7FFFFFFFu || length > b.size() - at - 12) return false;
        if (std::memcmp(b.data() + at + 4, "IEND", 4) == 0) return true;
        at += 12 + size_t(length);
    }
    // The bytes ended before an IEND chunk, so a file that was cut short is refused.
    return false;
}

}  // namespace

bool isPNG(std::span<const uint8_t> b) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return b.size() >= 8 && std::equal(sig, sig + 8, b.begin());
}

bool isJPEG(std::span<const uint8_t> b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

std::optional<std::pair<int, int>> peekSize(std::span<const uint8_t> b) {
    if (isPNG(b)) {
        // IHDR must be the first chunk: 8 bytes of signature, 4 of length and 4 of type put the
        // width at 16 and the height at 20.
        if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
        uint32_t w = readBE32(b.data() + 16), h = readBE32(b.data() + 20);
        // Larger values would turn negative as int. Zero passes here and is refused by
        // acceptedSize().
        if (w > 0x7fffffff || h > 0x7fffffff) return std::nullopt;
        return std::pair{static_cast<int>(w), static_cast<int>(h)};
    }
    if (isJPEG(b)) {
        // Walks the segments after the two-byte start marker until one holds the frame size.
        size_t i = 2;
        while (i + 4 <= b.size()) {
            if (b[i] != 0xFF) return std::nullopt;
            uint8_t marker = b[i + 1];
            if (marker == 0xFF) {
                ++i;
                continue;
            }  // fill byte
            // These markers stand alone, with no length after them.
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                i += 2;
                continue;
            }
            // The length counts its own two bytes but not the marker: a length of 16 moves `i` on
            // by 18.
            size_t len = (size_t(b[i + 2]) << 8) | b[i + 3];
            // C4, C8 and CC lie in the same range but do not start a frame.
            bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (sof) {
                if (i + 9 > b.size()) return std::nullopt;
                int h = (b[i + 5] << 8) | b[i + 6];
                int w = (b[i + 7] << 8) | b[i + 8];
                return std::pair{w, h};
            }
            if (len < 2) return std::nullopt;
            i += 2 + len;
        }
    }
    return std::nullopt;
}

std::optional<std::pair<int, int>> acceptedSize(std::span<const uint8_t> bytes) {
    bool png = isPNG(bytes), jpeg = isJPEG(bytes);
    if (!png && !jpeg) return std::nullopt;
    auto size = peekSize(bytes);
    // Both limits matter: 16384 x 4096 is exactly kMaxPixels and passes, while 16384 x 16384
    // passes the side limit only.
    if (!size || size->first < 1 || size->second < 1 || size->first > kMaxSide || size->second > kMaxSide ||
        int64_t(size->first) * size->second > kMaxPixels)
        return std::nullopt;
    if (png && !pngChunksFit(bytes)) return std::nullopt;
    return size;
}

std::optional<Decoded> decode(std::span<const uint8_t> bytes) {
    if (!acceptedSize(bytes)) return std::nullopt;
    bool png = isPNG(bytes), jpeg = isJPEG(bytes);

    // The stream reads the caller's bytes in place, so it is closed before this function returns.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return std::nullopt;
    // The format's own loader: IMG_LoadTyped_RW would hand bytes that its JPEG check refuses
    // to any other decoder whose signature they hold (SVG, XPM, TIFF, ...).
    SurfacePtr loaded(png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw));
    SDL_RWclose(rw);
    if (!loaded) return std::nullopt;
    // Both formats name the order of bytes in memory, red first, so rows can be copied as they
    // are.
    const Uint32 fmt = jpeg ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_RGBA32;
    // Most PNGs of the game come out of the loader in the wanted format already: no copy then.
    SurfacePtr conv(loaded->format->format == fmt ? loaded.release()
                                                  : SDL_ConvertSurfaceFormat(loaded.get(), fmt, 0));
    if (!conv) return std::nullopt;

    Decoded d;
    d.width = conv->w;
    d.height = conv->h;
    d.channels = jpeg ? 3 : 4;
    const size_t row = size_t(d.width) * d.channels;
    d.pixels.resize(row * d.height);
    SDL_LockSurface(conv.get());
    // Copied row by row because a surface may pad its rows: 5 RGB pixels take 15 bytes, but the
    // pitch can be 16.
    for (int y = 0; y < d.height; ++y)
        std::memcpy(d.pixels.data() + row * y,
                    static_cast<const uint8_t*>(conv->pixels) + size_t(conv->pitch) * y, row);
    SDL_UnlockSurface(conv.get());
    return d;
}

std::vector<uint8_t> encodePNG(const uint8_t* pixels, int width, int height, int channels) {
    std::vector<uint8_t> out;
    if (!pixels || width < 1 || height < 1 || (channels != 3 && channels != 4)) return out;
    // The surface borrows the pixels and does not free them; they must stay valid until the save
    // is done.
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(pixels), width, height, channels * 8, width * channels,
        channels == 4 ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24));
    if (!surface) {
        log(std::string("PNG encoding failed: ") + SDL_GetError());
        return out;
    }
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return out;
    // Lives on this stack frame, so the stream that points to it must not outlast the call.
    VectorSink sink{&out};
    rw->size = sinkSize;
    rw->seek = sinkSeek;
    rw->read = sinkRead;
    rw->write = sinkWrite;
    rw->close = sinkClose;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &sink;
    // The last argument has SDL_image close the stream, which frees it through sinkClose().
    if (IMG_SavePNG_RW(surface.get(), rw, 1) != 0) {
        log(std::string("PNG encoding failed: ") + SDL_GetError());
        // Drops a half-written picture, so that failure shows as an empty vector.
        out.clear();
    }
    return out;
}

}  // namespace platform::image
