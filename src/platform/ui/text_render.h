#pragma once
// Label text to pixels. Rich text (see rich_text.h) in a style, laid out in a box, drawn into
// a box-sized RGBA texture, with the rectangles of its links.
//
// Layout: the box width wraps words (a word wider than the box breaks between letters);
// "\n" starts a new line; spaces that end a wrapped line take no room. Lines are placed by
// the horizontal alignment and the block of lines by the vertical one; a final empty line
// (a text ending in "\n") does not count for the vertical placement. Text beyond the box
// is clipped.
//
// Right to left: each line is laid out from the characters in text order, then drawn with
// its characters in reverse order, so the first character of a line is at its right end;
// a left-aligned label is drawn right-aligned (centred and right stay as they are). Arabic
// text arrives already shaped into presentation forms and reversed per line, so it reads
// correctly this way, and a reveal grows from the right.
//
// Colours: a <color> span replaces the label's colour; its alpha is the smaller of the two,
// so a fading label fades its coloured spans too. A fully transparent span draws nothing
// but keeps its room, so a text that is revealed letter by letter does not move.
//
// Glyphs missing from the label's font come from Noto Sans Arabic, Noto Sans or DejaVu Sans.
//
// Caching: results are cached by (text, style, box), so an unchanged label costs a lookup;
// layouts are cached by the text without its tags, so a reveal (the same characters, a
// moving colour boundary) reuses the layout and draws only the glyphs that became visible
// onto the previous picture; glyph bitmaps and kerning are cached per font, size and
// character. A label that hands its previous texture back (`recycle`) lets a reveal draw
// into that texture in place (when nothing else holds it) instead of into a copy: the same
// texture comes back with a new version(). Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/color.h"
#include "platform/io/texture.h"

namespace platform {

enum class HAlign { Left, Center, Right, Justified };
enum class VAlign { Top, Middle, Bottom };

struct TextStyle {
    std::string font = "NotoSans";  // a font name (fonts.h) or a font file path
    float size = 36;                // pixels per em
    Color color = Color::white();
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wrap = true;
    bool rtl = false;
    float lineSpacing = 0;  // extra room between lines, in hundredths of the size

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A rectangle in box coordinates: origin at the top-left corner, y downwards.
struct TextRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    friend bool operator==(const TextRect&, const TextRect&) = default;
};

struct TextLink {
    std::string id;
    std::vector<TextRect> rects;  // one per line the link runs over
};

struct RenderedText {
    std::shared_ptr<Texture> texture;  // box-sized RGBA, origin bottom-left like all textures
    std::vector<TextLink> links;
    int lineCount = 0;
    float textWidth = 0;   // the widest line
    float textHeight = 0;  // from the first line's top to the last line's bottom

    // The id of the link under a point in box coordinates (top-left origin), if any.
    std::optional<std::string> linkAt(float x, float y) const;
};

class TextRenderer {
public:
    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // The renderer the draw pass uses.
    static TextRenderer& shared();

    // Box sizes are clamped to 1..8192 pixels. `recycle`: the texture of the label's
    // previous result, which the label gives up (it may come back updated in place).
    RenderedText render(std::string_view richText, const TextStyle& style, int boxWidth, int boxHeight,
                        std::shared_ptr<Texture> recycle = nullptr);

    // Lines and size of a text wrapped at maxWidth (no wrapping when style.wrap is false).
    struct Measure {
        int lineCount = 0;
        float width = 0, height = 0;
    };
    Measure measure(std::string_view richText, const TextStyle& style, int maxWidth);

    // What the caches did so far (tests and benchmarks read these).
    struct Stats {
        uint64_t resultHits = 0;    // unchanged labels
        uint64_t layouts = 0;       // texts laid out
        uint64_t fullDraws = 0;     // pictures drawn from scratch
        uint64_t partialDraws = 0;  // pictures made from the previous one plus new glyphs
        uint64_t inPlaceDraws = 0;  // of those and the full draws: into a recycled texture
        uint64_t glyphsRasterised = 0;
    };
    Stats stats() const;
    void clearCache();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
