/*
 * Chooses fonts, caches glyphs and places the characters of a text in a box. layoutText first
 * finds a face and glyph for each character, then breaks the text into lines in text order, then
 * places the lines in drawing order, in whole pixels from the box's top-left corner. Placed
 * characters keep pointers to cached glyphs, so the glyph cache must outlive the layout. Positions
 * may fall outside the box; clipping is left to the drawing.
 */
#include "platform/ui/text_render_layout.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/base/log.h"

namespace platform::text_detail {
namespace {

// The widest step from one baseline to the next, in ems: Noto Sans's own (1.37) fits.
constexpr float kMaxLineSkip = 1.4f;

// Lines may break after these, and justified text widens them. U+200B is also invisible, so it
// allows a break without taking room; the no-break space U+00A0 is absent and so holds its words
// together.
bool isSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x200B || c == 0x3000; }
// Characters that take no room and draw nothing.
bool isInvisible(char32_t c) { return c < 0x20 || c == 0x200B || (c >= 0x200C && c <= 0x200F); }

std::shared_ptr<FontFace> openNamed(const std::string& name, int sizePx) {
    if (auto path = FontDirectory::find(name)) return FontFace::open(*path, sizePx);
    return nullptr;
}

}  // namespace

FontStack::FontStack(const std::string& name, int sizePx) {
    auto primary = openNamed(name, sizePx);
    if (!primary) {
        // Shared by all stacks, so a missing font is logged once per name and not again for
        // another size.
        static std::set<std::string> reported;
        auto fallback = FontDirectory::fallbackFile();
        if (fallback) primary = FontFace::open(*fallback, sizePx);
        if (reported.insert(name).second)
            log("Text: font \"" + name + "\" not found, using " +
                (primary ? primary->path() : std::string("nothing")));
    }
    if (primary) faces_.push_back(primary);
    for (const char* extra : {"NotoSansArabic", "NotoSans", "DejaVuSans"}) {
        auto f = openNamed(extra, sizePx);
        if (f &&
            std::none_of(faces_.begin(), faces_.end(), [&](const auto& g) { return g->path() == f->path(); }))
            faces_.push_back(f);
    }
}

// Needs at least one face, which layoutText checks through usable(). Faces are tried in stack
// order; when none has the character, the first face is used and that choice is remembered too.
const FontFace& FontStack::faceFor(char32_t cp) {
    if (auto it = choice_.find(cp); it != choice_.end()) return *it->second;
    const FontFace* chosen = faces_.front().get();
    for (const auto& f : faces_)
        if (f->hasGlyph(cp)) {
            chosen = f.get();
            break;
        }
    choice_.emplace(cp, chosen);
    return *chosen;
}

const Glyph& GlyphCache::get(const FontFace& face, char32_t cp) {
    Key key{&face, cp};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    Glyph g;
    if (!isInvisible(cp)) {
        g.advance = face.advance(cp);
        if (!isSpace(cp)) {
            g.bitmap = face.render(cp);
            ++rasterised_;
        }
    }
    // A tab counts as invisible above and so has no advance yet. It gets a fixed four spaces, not
    // a tab stop: with a 9 pixel space, 36 pixels.
    if (cp == U'\t') g.advance = 4 * face.advance(U' ');
    return glyphs_.emplace(key, std::move(g)).first->second;
}

Layout layoutText(const std::u32string& text, const TextStyle& style, int sizePx, int boxWidth, int boxHeight,
                  FontStack& fonts, GlyphCache& glyphs) {
    Layout out;
    if (!fonts.usable()) return out;
    const size_t n = text.size();
    std::vector<const FontFace*> face(n);
    std::vector<const Glyph*> glyph(n);
    for (size_t i = 0; i < n; ++i) {
        face[i] = &fonts.faceFor(text[i]);
        glyph[i] = &glyphs.get(*face[i], text[i]);
    }
    // Kerning between neighbours in the order they are drawn.
    auto kern = [&](size_t a, size_t b) {  // a drawn just left of b
        if (face[a] != face[b]) return 0;
        return face[a]->kerning(text[a], text[b]);
    };
    // Line breaking walks the text in reading order, but right to left the later character is
    // drawn on the left, so the pair is swapped to match the kerning used in placement.
    auto kernLogical = [&](size_t prev, size_t cur) { return style.rtl ? kern(cur, prev) : kern(prev, cur); };

    struct Line {
        size_t start, end;  // [start, end) in text
        bool wrapped;       // ended by wrapping, not by "\n" or the end of the text
    };
    std::vector<Line> lines;
    size_t paraStart = 0;
    // The bound includes n so that an empty last paragraph still makes a line: "a\n" gives [0,1)
    // and [2,2).
    while (paraStart <= n) {
        size_t paraEnd = paraStart;
        while (paraEnd < n && text[paraEnd] != U'\n') ++paraEnd;
        size_t lineStart = paraStart;
        int width = 0;
        size_t lastBreak = lineStart;  // where the line may break: the start of a word
        for (size_t i = paraStart; i < paraEnd; ++i) {
            int w = glyph[i]->advance + (i > lineStart ? kernLogical(i - 1, i) : 0);
            if (isSpace(text[i])) {
                width += w;
                continue;
            }
            if (i > lineStart && isSpace(text[i - 1])) lastBreak = i;
            if (style.wrap && i > lineStart && width + w > boxWidth) {
                // With 10 pixel characters and a 45 pixel box, "ab cd" overflows at "d" (50) and
                // breaks at 3, before "c". A word that fills the line from its start is cut at i
                // instead; as i is past lineStart, the line keeps at least one character.
                size_t breakAt = lastBreak > lineStart ? lastBreak : i;
                lines.push_back({lineStart, breakAt, true});
                lineStart = breakAt;
                lastBreak = lineStart;
                width = 0;
                // The part of the word carried over is measured again, without kerning against the
                // character left on the previous line.
                for (size_t k = lineStart; k < i; ++k)
                    width += glyph[k]->advance + (k > lineStart ? kernLogical(k - 1, k) : 0);
                w = glyph[i]->advance + (i > lineStart ? kernLogical(i - 1, i) : 0);
            }
            width += w;
        }
        lines.push_back({lineStart, paraEnd, false});
        paraStart = paraEnd + 1;
    }
    // A text ending in "\n" leaves an empty last line: it takes no room.
    if (lines.size() > 1 && lines.back().start == lines.back().end && n > 0 && text.back() == U'\n')
        lines.pop_back();
    if (n == 0) lines.clear();

    const FontFace& primary = fonts.primary();
    const int ascent = primary.ascent();
    const int cellHeight = ascent - primary.descent();
    // Some scripts' fonts (Noto Sans Arabic) ask for far more room between lines than Latin
    // ones; lines step at most as far as a Latin font's so every language reads alike.
    const int naturalSkip =
        std::min(primary.lineSkip(), static_cast<int>(std::lround(kMaxLineSkip * sizePx)));
    const int lineHeight = naturalSkip + static_cast<int>(std::lround(style.lineSpacing * sizePx / 100.0f));
    const int count = static_cast<int>(lines.size());
    // The last line adds its cell and not a full step: three lines with a cell of 49 and a step of
    // 50 take 149. A block taller than the box makes `top` negative for middle and bottom
    // alignment.
    out.textHeight = count == 0 ? 0 : cellHeight + (count - 1) * lineHeight;
    int top = 0;
    if (style.vAlign == VAlign::Middle) top = (boxHeight - out.textHeight) / 2;
    if (style.vAlign == VAlign::Bottom) top = boxHeight - out.textHeight;

    HAlign align = style.hAlign;
    if (style.rtl && align == HAlign::Left) align = HAlign::Right;

    for (int li = 0; li < count; ++li) {
        const Line& line = lines[li];
        // Spaces before a wrap are dropped so they do not shift centred or right-aligned lines;
        // those before "\n" or the end of the text stay and count towards the width.
        size_t visEnd = line.end;
        if (line.wrapped)
            while (visEnd > line.start && isSpace(text[visEnd - 1])) --visEnd;
        std::vector<size_t> order;
        for (size_t i = line.start; i < visEnd; ++i) order.push_back(i);
        if (style.rtl) std::reverse(order.begin(), order.end());

        std::vector<int> xs(order.size());
        int pen = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            if (k > 0) pen += kern(order[k - 1], order[k]);
            xs[k] = pen;
            pen += glyph[order[k]]->advance;
        }
        const int lineWidth = pen;
        int offset = 0;
        std::vector<int> extra(order.size(), 0);  // justification room after each char
        switch (align) {
            case HAlign::Left:
                break;
            case HAlign::Center:
                offset = (boxWidth - lineWidth) / 2;
                break;
            case HAlign::Right:
                offset = boxWidth - lineWidth;
                break;
            case HAlign::Justified: {
                std::vector<size_t> gaps;
                for (size_t k = 0; k + 1 < order.size(); ++k)
                    if (isSpace(text[order[k]])) gaps.push_back(k);
                int room = boxWidth - lineWidth;
                // Lines that end a paragraph are not stretched. The remainder goes to the first
                // gaps, one pixel apiece: 10 pixels over three gaps become 4, 3 and 3.
                if (line.wrapped && !gaps.empty() && room > 0) {
                    for (size_t g = 0; g < gaps.size(); ++g)
                        extra[gaps[g]] = room / int(gaps.size()) + (int(g) < room % int(gaps.size()) ? 1 : 0);
                } else if (style.rtl) {
                    offset = boxWidth - lineWidth;
                }
                break;
            }
        }
        const int baseline = top + ascent + li * lineHeight;
        int shift = offset;
        for (size_t k = 0; k < order.size(); ++k) {
            PlacedChar pc;
            pc.index = static_cast<int>(order[k]);
            pc.x = xs[k] + shift;
            pc.baseline = baseline;
            // Including the justification room lets link rectangles, built from these advances,
            // cover the widened spaces without holes.
            pc.advance = glyph[order[k]]->advance + extra[k];
            pc.line = li;
            pc.glyph = glyph[order[k]];
            out.chars.push_back(pc);
            shift += extra[k];
        }
        const int drawnWidth = lineWidth + (shift - offset);
        // Taking the larger height keeps the whole character cell inside the line even when the
        // line step is smaller than the cell.
        out.lines.push_back({baseline - ascent, std::max(cellHeight, lineHeight), drawnWidth});
        out.textWidth = std::max(out.textWidth, drawnWidth);
    }
    return out;
}

}  // namespace platform::text_detail
