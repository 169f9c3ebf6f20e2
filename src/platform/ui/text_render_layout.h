#pragma once
// Inside the text renderer: the font stack of a style, the glyph cache and the layout of a
// text's characters in a box. Only text_render*.cpp include this.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/fonts.h"
#include "platform/ui/text_render.h"

namespace platform::text_detail {

struct Glyph {
    GlyphBitmap bitmap;
    int advance = 0;
    bool blank() const { return bitmap.width == 0; }
};

// A font and its fallbacks at one size; which face draws a character is decided once.
class FontStack {
public:
    FontStack(const std::string& name, int sizePx);
    bool usable() const { return !faces_.empty(); }
    const FontFace& primary() const { return *faces_.front(); }
    const FontFace& faceFor(char32_t cp);

private:
    std::vector<std::shared_ptr<FontFace>> faces_;
    std::unordered_map<char32_t, const FontFace*> choice_;
};

class GlyphCache {
public:
    const Glyph& get(const FontFace& face, char32_t cp);
    uint64_t rasterised() const { return rasterised_; }
    void clear() { glyphs_.clear(); }

private:
    struct Key {
        const FontFace* face;
        char32_t cp;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.face) ^ (std::hash<char32_t>()(k.cp) * 31);
        }
    };
    std::unordered_map<Key, Glyph, KeyHash> glyphs_;  // nodes stay put: pointers are stable
    uint64_t rasterised_ = 0;
};

struct PlacedChar {
    int index = 0;     // into the text
    int x = 0;         // pen position, box coordinates
    int baseline = 0;  // box coordinates, y downwards
    int advance = 0;
    int line = 0;
    const Glyph* glyph = nullptr;
};

struct LayoutLine {
    int top = 0, height = 0;  // the line's cell, box coordinates
    int width = 0;
};

struct Layout {
    std::vector<PlacedChar> chars;  // in drawing order
    std::vector<LayoutLine> lines;
    int textWidth = 0, textHeight = 0;
    // The last picture drawn from this layout and the colour of each placed character in
    // it, so that the next one can start from it.
    std::vector<Color32> lastColors;
    std::shared_ptr<Texture> lastTexture;
    std::string lastKey;  // the result cache key of that picture
};

Layout layoutText(const std::u32string& text, const TextStyle& style, int sizePx, int boxWidth, int boxHeight,
                  FontStack& fonts, GlyphCache& glyphs);

}  // namespace platform::text_detail
