/*
 * Draws rich text into textures behind two least-recently-used caches, one of finished results and
 * one of layouts. A render looks for a finished result first; on a miss it parses the tags,
 * fetches or builds the layout of the bare text and gives the placed characters their colours. The
 * layout remembers its last picture, colours and result key, so the next render of the same
 * characters can add newly visible glyphs to that picture instead of starting over. Results,
 * layouts and callers share textures, so one is redrawn in place only after its holders are
 * counted and its old result is dropped.
 */
#include "platform/ui/text_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <unordered_map>

#include "platform/ui/rich_text.h"
#include "platform/ui/text_render_layout.h"

namespace platform {

using text_detail::FontStack;
using text_detail::Glyph;
using text_detail::GlyphCache;
using text_detail::Layout;

namespace {

// At four bytes a pixel, a box this large on both sides takes 256 MiB, more than the result
// budget; remember() still stores such a result, after emptying the cache for it.
constexpr int kMaxBox = 8192;
constexpr size_t kResultBudgetBytes = 64u << 20;
constexpr size_t kMaxResults = 512;
constexpr size_t kMaxLayouts = 96;

// Sizes that round to the same pixel count share fonts, layouts and results: 35.6 and 36.4 both
// become 36, and 0 becomes 1.
int pixelSize(float size) { return std::clamp(static_cast<int>(std::lround(size)), 1, 1024); }

// Straight-alpha "over" of one glyph's coverage in colour c onto an RGBA texture.
void blendGlyph(Texture& t, const Glyph& g, int penX, int baseline, Color32 c) {
    const int W = t.width(), H = t.height();
    uint8_t* data = t.data().data();
    const auto& bm = g.bitmap;
    for (int gy = 0; gy < bm.height; ++gy) {
        const int y = baseline + bm.top + gy;
        if (y < 0 || y >= H) continue;
        // Layout and glyph rows count downwards while texture rows count upwards, so y = 0 lands
        // in the last row, H - 1.
        uint8_t* row = data + size_t(H - 1 - y) * W * 4;
        const uint8_t* cov = bm.alpha.data() + size_t(gy) * bm.width;
        const int x0 = penX + bm.left;
        // Clips the columns up front: x0 = -3 skips the first three, and x0 = 95 with W = 100
        // leaves at most five. A glyph wholly outside gives an empty range.
        const int gx0 = std::max(0, -x0), gx1 = std::min(bm.width, W - x0);
        for (int gx = gx0; gx < gx1; ++gx) {
            const unsigned sa = (cov[gx] * unsigned(c.a) + 127) / 255;
            if (sa == 0) continue;
            uint8_t* p = row + size_t(x0 + gx) * 4;
            const unsigned da = p[3];
            if (da == 0) {
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
                p[3] = static_cast<uint8_t>(sa);
                continue;
            }
            const unsigned dw = da * (255 - sa) / 255;  // what shows of the old pixel
            const unsigned oa = sa + dw;
            // Dividing by oa keeps the colour independent of alpha. White at sa = 128 over opaque
            // black gives dw = 127, oa = 255 and a channel of 128. oa cannot be zero, as sa is at
            // least 1 here.
            p[0] = static_cast<uint8_t>((c.r * sa + p[0] * dw) / oa);
            p[1] = static_cast<uint8_t>((c.g * sa + p[1] * dw) / oa);
            p[2] = static_cast<uint8_t>((c.b * sa + p[2] * dw) / oa);
            p[3] = static_cast<uint8_t>(oa);
        }
    }
}

void appendBytes(std::string& key, const void* p, size_t n) { key.append(static_cast<const char*>(p), n); }

// Everything of a style but its colour, and the box: what a layout depends on.
std::string layoutKey(std::u32string_view text, const TextStyle& s, int w, int h) {
    std::string key;
    key.reserve(text.size() * 4 + s.font.size() + 40);
    appendBytes(key, text.data(), text.size() * sizeof(char32_t));
    key.push_back('\0');
    key += s.font;
    key.push_back('\0');
    int ints[] = {pixelSize(s.size), int(s.hAlign), int(s.vAlign), s.wrap, s.rtl, w, h};
    appendBytes(key, ints, sizeof ints);
    appendBytes(key, &s.lineSpacing, sizeof s.lineSpacing);
    return key;
}

// Keyed by the text with its tags and by the colour, so a moved tag or a fading label misses here
// yet can still find its layout under layoutKey().
std::string resultKey(std::string_view rich, const TextStyle& s, int w, int h) {
    std::string key;
    key.reserve(rich.size() + s.font.size() + 56);
    key.append(rich);
    key.push_back('\0');
    key += s.font;
    key.push_back('\0');
    int ints[] = {pixelSize(s.size), int(s.hAlign), int(s.vAlign), s.wrap, s.rtl, w, h};
    appendBytes(key, ints, sizeof ints);
    float floats[] = {s.lineSpacing, s.color.r, s.color.g, s.color.b, s.color.a};
    appendBytes(key, floats, sizeof floats);
    return key;
}

// A small least-recently-used map.
template <class V>
class Lru {
public:
    V* find(const std::string& key) {
        auto it = map_.find(key);
        if (it == map_.end()) return nullptr;
        // splice relinks the node without moving it, so the iterator kept in map_ and pointers to
        // the value stay valid.
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->second;
    }
    V& insert(std::string key, V value) {
        if (auto it = map_.find(key); it != map_.end()) {
            order_.erase(it->second);
            map_.erase(it);
        }
        order_.emplace_front(std::move(key), std::move(value));
        map_.emplace(order_.front().first, order_.begin());
        return order_.front().second;
    }
    size_t size() const { return map_.size(); }
    bool contains(const std::string& key) const { return map_.count(key) > 0; }
    void erase(const std::string& key) {
        auto it = map_.find(key);
        if (it == map_.end()) return;
        order_.erase(it->second);
        map_.erase(it);
    }
    const V& oldest() const { return order_.back().second; }
    void dropOldest() {
        // The map entry goes first because its key is read from the list node that pop_back
        // destroys.
        map_.erase(order_.back().first);
        order_.pop_back();
    }
    void clear() {
        map_.clear();
        order_.clear();
    }

private:
    std::list<std::pair<std::string, V>> order_;
    std::unordered_map<std::string, typename std::list<std::pair<std::string, V>>::iterator> map_;
};

size_t bytesOf(const RenderedText& r) { return r.texture ? r.texture->data().size() : 0; }

}  // namespace

// Layouts point into glyphs, so a glyph must not be dropped while a layout that uses it is alive.
// A cached layout also keeps its last texture alive, and those bytes are not part of resultBytes.
struct TextRenderer::Impl {
    std::map<std::pair<std::string, int>, std::unique_ptr<FontStack>> stacks;
    GlyphCache glyphs;
    Lru<std::shared_ptr<Layout>> layouts;
    Lru<RenderedText> results;
    size_t resultBytes = 0;
    Stats stats;

    FontStack& stack(const std::string& font, int sizePx) {
        auto& s = stacks[{font, sizePx}];
        if (!s) s = std::make_unique<FontStack>(font, sizePx);
        return *s;
    }

    // The shared pointer keeps a layout alive for its user even if it is evicted meanwhile. A new
    // layout has no last picture, so its first render draws from scratch.
    std::shared_ptr<Layout> layout(const std::u32string& text, const TextStyle& style, int w, int h) {
        std::string key = layoutKey(text, style, w, h);
        if (auto* found = layouts.find(key)) return *found;
        const int px = pixelSize(style.size);
        auto l = std::make_shared<Layout>(
            text_detail::layoutText(text, style, px, w, h, stack(style.font, px), glyphs));
        ++stats.layouts;
        while (layouts.size() >= kMaxLayouts) layouts.dropOldest();
        return layouts.insert(std::move(key), l);
    }

    void forget(const std::string& key) {
        if (auto* r = results.find(key)) {
            resultBytes -= bytesOf(*r);
            results.erase(key);
        }
    }

    // The key must not be in the cache already, since the bytes of a replaced entry would stay
    // counted; render() gets here only after a miss. The size check ends the loop when a single
    // result exceeds the whole budget.
    void remember(std::string key, const RenderedText& r) {
        while (results.size() > 0 &&
               (results.size() >= kMaxResults || resultBytes + bytesOf(r) > kResultBudgetBytes)) {
            resultBytes -= bytesOf(results.oldest());
            results.dropOldest();
        }
        resultBytes += bytesOf(r);
        results.insert(std::move(key), r);
    }
};

std::optional<std::string> RenderedText::linkAt(float x, float y) const {
    for (const auto& link : links)
        for (const auto& r : link.rects)
            if (r.contains(x, y)) return link.id;
    return std::nullopt;
}

TextRenderer::TextRenderer() : impl_(std::make_unique<Impl>()) {}
TextRenderer::~TextRenderer() = default;

TextRenderer& TextRenderer::shared() {
    static TextRenderer renderer;
    return renderer;
}

RenderedText TextRenderer::render(std::string_view richText, const TextStyle& style, int boxWidth,
                                  int boxHeight, std::shared_ptr<Texture> recycle) {
    // Clamping comes before the key is built, so boxes of width 0 and 1 share one result.
    const int w = std::clamp(boxWidth, 1, kMaxBox), h = std::clamp(boxHeight, 1, kMaxBox);
    std::string key = resultKey(richText, style, w, h);
    if (auto* hit = impl_->results.find(key)) {
        ++impl_->stats.resultHits;
        return *hit;
    }

    const RichText rich = parseRichText(richText);
    auto layout = impl_->layout(rich.text, style, w, h);

    // The colour of every placed character in this text.
    const Color32 base = style.color.to32();
    // One colour per placed character, not per text character: the layout leaves out line breaks
    // and the spaces that end wrapped lines, so `index` leads back to the text.
    std::vector<Color32> colors(layout->chars.size());
    for (size_t k = 0; k < colors.size(); ++k) {
        const auto& span = rich.colors[layout->chars[k].index];
        if (!span) {
            colors[k] = base;
        } else {
            Color c = *span;
            c.a = std::min(c.a, style.color.a);
            colors[k] = c.to32();
        }
    }

    // Start from the last picture of this layout when every glyph that changed colour was
    // invisible in it (a reveal); otherwise draw from scratch.
    std::vector<size_t> toDraw;
    bool partial = layout->lastTexture && layout->lastColors.size() == colors.size();
    for (size_t k = 0; partial && k < colors.size(); ++k) {
        const Glyph* g = layout->chars[k].glyph;
        if (g->blank() || colors[k] == layout->lastColors[k]) continue;
        // A glyph already blended into the picture cannot be taken out or recoloured, so a change
        // there forces a full draw. In a reveal, alphas going from 255, 0, 0 to 255, 255, 0 put
        // just the second glyph in toDraw.
        if (layout->lastColors[k].a != 0) partial = false;
        else if (colors[k].a != 0) toDraw.push_back(k);
    }

    // The recycled texture may be drawn into when it is this layout's last picture and
    // nothing but this call, the layout and its cache entry holds it.
    const bool own = recycle && recycle == layout->lastTexture &&
                     recycle.use_count() == 2 + (impl_->results.contains(layout->lastKey) ? 1 : 0);

    std::shared_ptr<Texture> texture;
    if (partial && toDraw.empty()) {
        // The same picture (a space became visible): it moves to the new key, so that the
        // next step still finds it held by no one else.
        if (own) impl_->forget(layout->lastKey);
        texture = layout->lastTexture;
    } else if (partial) {
        if (own) {
            // The old result must leave the cache before its texture changes, or its key would
            // return the new picture. When others hold the texture, the copy below leaves theirs
            // as it was.
            impl_->forget(layout->lastKey);
            texture = recycle;
            ++impl_->stats.inPlaceDraws;
        } else {
            texture = std::make_shared<Texture>(*layout->lastTexture);
        }
        for (size_t k : toDraw) {
            const auto& pc = layout->chars[k];
            blendGlyph(*texture, *pc.glyph, pc.x, pc.baseline, colors[k]);
        }
        texture->apply();
        ++impl_->stats.partialDraws;
    } else {
        if (own) {
            impl_->forget(layout->lastKey);
            texture = recycle;
            // blendGlyph mixes with what is there, so the old picture has to be wiped. The size
            // already fits, because the box is part of the layout key.
            std::fill(texture->data().begin(), texture->data().end(), uint8_t{0});
            ++impl_->stats.inPlaceDraws;
        } else {
            texture = std::make_shared<Texture>(w, h, Texture::RGBA32);
        }
        for (size_t k = 0; k < colors.size(); ++k) {
            const auto& pc = layout->chars[k];
            if (!pc.glyph->blank() && colors[k].a != 0)
                blendGlyph(*texture, *pc.glyph, pc.x, pc.baseline, colors[k]);
        }
        texture->apply();
        ++impl_->stats.fullDraws;
    }
    recycle.reset();
    // These three must describe the same picture: the next render compares against lastColors to
    // decide what to draw, and uses lastKey to count the texture's holders.
    layout->lastTexture = texture;
    layout->lastColors = std::move(colors);
    layout->lastKey = key;

    RenderedText out;
    out.texture = texture;
    out.lineCount = static_cast<int>(layout->lines.size());
    out.textWidth = static_cast<float>(layout->textWidth);
    out.textHeight = static_cast<float>(layout->textHeight);
    // One rectangle per link per line, over the cells of its characters.
    out.links.resize(rich.linkIds.size());
    for (size_t i = 0; i < rich.linkIds.size(); ++i) out.links[i].id = rich.linkIds[i];
    for (const auto& pc : layout->chars) {
        const int link = rich.links[pc.index];
        if (link < 0) continue;
        const auto& line = layout->lines[pc.line];
        auto& rects = out.links[link].rects;
        TextRect cell{float(pc.x), float(line.top), float(pc.advance), float(line.height)};
        // Characters come line by line, so an equal y means the same line and the rectangle grows:
        // cells at x = 10, w = 8 and x = 18, w = 7 become x = 10, w = 15.
        if (!rects.empty() && rects.back().y == cell.y) {
            TextRect& r = rects.back();
            float x0 = std::min(r.x, cell.x), x1 = std::max(r.x + r.w, cell.x + cell.w);
            r.x = x0;
            r.w = x1 - x0;
        } else {
            rects.push_back(cell);
        }
    }
    // A link without placed characters has nothing to hit. It can be removed only now, since
    // rich.links indexes out.links by position.
    std::erase_if(out.links, [](const TextLink& l) { return l.rects.empty(); });

    impl_->remember(std::move(key), out);
    return out;
}

TextRenderer::Measure TextRenderer::measure(std::string_view richText, const TextStyle& style, int maxWidth) {
    TextStyle s = style;
    // Vertical alignment and box height do not affect the measured size, so fixing both lets
    // measurements that differ only there share one layout.
    s.vAlign = VAlign::Top;
    const RichText rich = parseRichText(richText);
    auto layout = impl_->layout(rich.text, s, std::clamp(maxWidth, 1, kMaxBox), 1);
    return {static_cast<int>(layout->lines.size()), float(layout->textWidth), float(layout->textHeight)};
}

TextRenderer::Stats TextRenderer::stats() const {
    Stats s = impl_->stats;
    s.glyphsRasterised = impl_->glyphs.rasterised();
    return s;
}

void TextRenderer::clearCache() {
    impl_->results.clear();
    impl_->resultBytes = 0;
    // Layouts go before the glyphs they point to, and glyphs before the stacks whose faces key
    // them. Textures held by callers survive.
    impl_->layouts.clear();
    impl_->glyphs.clear();
    impl_->stacks.clear();
}

}  // namespace platform
