#pragma once
// Fonts by name, from the system font folders (no fontconfig): "NotoSans" finds
// NotoSans-Regular.ttf, "NotoSans-Bold" or "Noto Sans Bold" finds NotoSans-Bold.ttf,
// "DejaVuSans" finds DejaVuSans.ttf. Names compare without case, spaces, '-' and '_';
// a name ending in .ttf/.otf that names an existing file is used as a path.
// Main thread only (SDL_ttf is not thread-safe).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class FontDirectory {
public:
    // The font file for a name, or nullopt when none is installed.
    static std::optional<std::string> find(std::string_view name);
    // Folders searched before the system ones (the content pack's fonts, tests).
    static void addSearchPath(const std::string& dir);
    // The file used when a name is not found: DejaVuSans, else Noto Sans, else any font.
    static std::optional<std::string> fallbackFile();
};

// One glyph's coverage, cropped to its ink, placed relative to the pen on the baseline.
struct GlyphBitmap {
    int width = 0, height = 0;
    int left = 0;                // x of the first column, from the pen position
    int top = 0;                 // y of the first row, from the baseline (negative: above it)
    std::vector<uint8_t> alpha;  // width * height, top row first
};

// A font file opened at one pixel size.
class FontFace {
public:
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Shared faces, opened once per (file, size); nullptr (and a log line) when the file
    // cannot be opened.
    static std::shared_ptr<FontFace> open(const std::string& path, int sizePx);

    const std::string& path() const { return path_; }
    int size() const { return size_; }
    int ascent() const;
    int descent() const;  // negative: below the baseline
    int lineSkip() const;
    bool hasGlyph(char32_t cp) const;
    int advance(char32_t cp) const;
    int kerning(char32_t previous, char32_t cp) const;  // cached per pair
    // Rasterises a glyph (no caching here); empty bitmap for blank glyphs.
    GlyphBitmap render(char32_t cp) const;

private:
    struct Handle;
    FontFace(std::string path, int size, std::unique_ptr<Handle> handle);
    std::string path_;
    int size_;
    std::unique_ptr<Handle> handle_;
    mutable std::unordered_map<uint64_t, int> kerning_;
};

}  // namespace platform
