/*
 * Checks the text renderer by looking at the pixels it produces. A typical test renders a string
 * with a style into a box, then measures the bounds of the drawn ink or compares the whole picture
 * with that of another rendering. Later tests use the renderer's counters to see which work was
 * reused, and compare the reused result with a fresh renderer's drawing. Boxes count rows from the
 * top while textures count them from the bottom, so pixel lookups convert between the two.
 */
#include "platform/ui/text_render.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/log.h"
#include "platform/ui/fonts.h"

using namespace platform;

namespace {

// Ink bounds of a rendered text in box coordinates (top-left origin).
struct Ink {
    // The bounds are inclusive and start beyond real values, so the first inked pixel replaces all
    // four. A right edge still at -1 means that nothing was drawn.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

// Looks at the columns from fromX up to but not including toX, where a negative toX means the full
// width. Texture row 0 is the bottom one: in a texture 60 high, row 59 becomes box row 0.
Ink inkOf(const Texture& t, int fromX = 0, int toX = -1) {
    Ink ink;
    if (toX < 0) toX = t.width();
    for (int y = 0; y < t.height(); ++y)
        for (int x = fromX; x < toX; ++x)
            if (t.getPixel(x, y).a > 0) {
                int boxY = t.height() - 1 - y;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, boxY);
                ink.bottom = std::max(ink.bottom, boxY);
            }
    return ink;
}

// The default size of 32 is built into expectations further down, such as three lines reaching
// below 3 * 32 and half a size being 16.
TextStyle style(float size = 32) {
    TextStyle s;
    s.font = "NotoSans";
    s.size = size;
    return s;
}

const char* kParagraph =
    "The coach asked everyone to warm up before the match, and the whole team ran two laps "
    "around the field while the sun came up behind the stands.";

// The lookup has to ignore case, spaces, hyphens and underscores, accept a name with its
// extension, and take the regular face when no weight is named.
TEST(FontDirectoryTest, FindsFontsByName) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {{"NotoSans", "NotoSans-Regular.ttf"},
                 {"NotoSansArabic", "NotoSansArabic-Regular.ttf"},
                 {"Noto Sans Bold", "NotoSans-Bold.ttf"},
                 {"NotoSans-Bold", "NotoSans-Bold.ttf"},
                 {"notosans_arabic_bold", "NotoSansArabic-Bold.ttf"},
                 {"DejaVuSans", "DejaVuSans.ttf"},
                 {"DejaVuSans-Bold.ttf", "DejaVuSans-Bold.ttf"}};
    for (const auto& c : cases) {
        auto path = FontDirectory::find(c.name);
        ASSERT_TRUE(path.has_value()) << c.name;
        // The slash in front makes the whole file name match, not just its ending.
        EXPECT_TRUE(path->ends_with(std::string("/") + c.file)) << c.name << " -> " << *path;
    }
    EXPECT_FALSE(FontDirectory::find("NoSuchFontAnywhere").has_value());
    EXPECT_FALSE(FontDirectory::find("").has_value());
}

TEST(TextRenderTest, TextureIsBoxSizedRgba) {
    TextRenderer tr;
    auto r = tr.render("Hi", style(), 200, 60);
    ASSERT_NE(r.texture, nullptr);
    EXPECT_EQ(r.texture->width(), 200);
    EXPECT_EQ(r.texture->height(), 60);
    EXPECT_EQ(r.texture->format(), Texture::RGBA32);
    EXPECT_EQ(r.lineCount, 1);
    // An unusable box and an empty text still give a texture, one pixel wide and without ink, so a
    // caller has something to show.
    auto empty = tr.render("", style(), 0, -5);
    EXPECT_EQ(empty.texture->width(), 1);
    EXPECT_EQ(empty.lineCount, 0);
    EXPECT_TRUE(inkOf(*empty.texture).empty());
}

TEST(TextRenderTest, WrapsWordsInTheBoxWidth) {
    TextRenderer tr;
    auto wrapped = tr.render(kParagraph, style(), 400, 600);
    EXPECT_GT(wrapped.lineCount, 3);
    EXPECT_LE(wrapped.textWidth, 400);
    Ink ink = inkOf(*wrapped.texture);
    EXPECT_LT(ink.right, 400);
    // Ink below three font sizes shows that the later lines were drawn, not merely counted.
    EXPECT_GT(ink.bottom, 3 * 32);

    TextStyle noWrap = style();
    noWrap.wrap = false;
    auto single = tr.render(kParagraph, noWrap, 400, 600);
    EXPECT_EQ(single.lineCount, 1);
    EXPECT_GT(single.textWidth, 400);

    // The empty line between two line feeds counts, which makes four.
    EXPECT_EQ(tr.render("one\ntwo\n\nfour", noWrap, 400, 600).lineCount, 4);
    // A trailing line feed (right-to-left texts end in one) adds no line.
    EXPECT_EQ(tr.render("one\ntwo\n", noWrap, 400, 600).lineCount, 2);

    // A word wider than the box breaks between letters; no line is wider than the box.
    auto word = tr.render("Supercalifragilisticexpialidocious", style(), 120, 600);
    EXPECT_GT(word.lineCount, 2);
    EXPECT_LE(word.textWidth, 120);

    // Measuring takes no box height, yet it must wrap the same way and give the same height as
    // rendering.
    auto m = tr.measure(kParagraph, style(), 400);
    EXPECT_EQ(m.lineCount, wrapped.lineCount);
    EXPECT_EQ(m.height, wrapped.textHeight);
}

TEST(TextRenderTest, HorizontalAlignmentPlacesEachLine) {
    TextRenderer tr;
    const int W = 400;
    for (auto align : {HAlign::Left, HAlign::Center, HAlign::Right}) {
        TextStyle s = style();
        s.hAlign = align;
        Ink ink = inkOf(*tr.render("Team", s, W, 60).texture);
        ASSERT_FALSE(ink.empty());
        // Both rooms are counts of empty columns. The right bound is inclusive, hence the extra 1:
        // ink ending in column 399 of 400 leaves 0.
        int leftRoom = ink.left, rightRoom = W - 1 - ink.right;
        switch (align) {
            case HAlign::Left:
                EXPECT_LE(leftRoom, 3);
                break;
            case HAlign::Right:
                EXPECT_LE(rightRoom, 4);
                break;
            default:
                EXPECT_NEAR(leftRoom, rightRoom, 4);
                break;
        }
    }
}

// Justified lines are stretched to the box edge, but the last line of the paragraph keeps its
// natural width.
TEST(TextRenderTest, JustifiedLinesFillTheBoxButTheLast) {
    TextRenderer tr;
    TextStyle s = style();
    s.hAlign = HAlign::Justified;
    auto r = tr.render(kParagraph, s, 400, 600);
    ASSERT_GT(r.lineCount, 2);
    // Rightmost ink of the rows [y0, y1) in box coordinates.
    auto rightEdge = [&](int y0, int y1) {
        int right = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 400; ++x)
                if (r.texture->getPixel(x, 599 - y).a > 0) right = std::max(right, x);
        return right;
    };
    const int lineHeight = static_cast<int>(r.textHeight) / r.lineCount;
    EXPECT_GE(rightEdge(0, lineHeight), 390);
    // Samples just the lower half of the last line, to stay clear of letters hanging down from the
    // line above.
    const int lastRight =
        rightEdge(static_cast<int>(r.textHeight) - lineHeight / 2, static_cast<int>(r.textHeight));
    EXPECT_GT(lastRight, 0);
    EXPECT_LT(lastRight, 380);
}

// The tolerance of 16 pixels is half the font size, since a line has some empty room above its
// capitals and below its baseline.
TEST(TextRenderTest, VerticalAlignmentPlacesTheBlock) {
    TextRenderer tr;
    const int H = 300;
    for (auto align : {VAlign::Top, VAlign::Middle, VAlign::Bottom}) {
        TextStyle s = style();
        s.vAlign = align;
        Ink ink = inkOf(*tr.render("Team\nPlay", s, 300, H).texture);
        int topRoom = ink.top, bottomRoom = H - 1 - ink.bottom;
        switch (align) {
            case VAlign::Top:
                EXPECT_LT(topRoom, 16);
                break;
            case VAlign::Bottom:
                EXPECT_LT(bottomRoom, 16);
                break;
            default:
                EXPECT_NEAR(topRoom, bottomRoom, 16);
                break;
        }
    }
}

TEST(TextRenderTest, LineSpacingAddsRoomBetweenLines) {
    TextRenderer tr;
    TextStyle s = style();
    auto tight = tr.render("a\nb", s, 100, 300);
    // Spacing is a percentage of the size: 50 % of 32 is 16. Two lines have one gap, so the block
    // grows by 16 once.
    s.lineSpacing = 50;  // half the size more per line
    auto loose = tr.render("a\nb", s, 100, 300);
    EXPECT_EQ(loose.textHeight - tight.textHeight, 16);
}

TEST(TextRenderTest, SpanColoursAndLabelAlpha) {
    TextRenderer tr;
    TextStyle s = style();
    s.color = Color::white();
    auto r = tr.render("<color=#FF0000>I</color>", s, 60, 60);
    Ink ink = inkOf(*r.texture);
    // The middle of the ink lies inside the stem of the I, where the glyph covers the pixel fully
    // and the colour is not blended with the background. The row is turned from box to texture
    // coordinates.
    auto centre =
        r.texture->getPixel((ink.left + ink.right) / 2, r.texture->height() - 1 - (ink.top + ink.bottom) / 2);
    EXPECT_EQ(centre, (Color32{255, 0, 0, 255}));
    s.color.a = 0;  // a faded-out label hides its coloured spans too
    EXPECT_TRUE(inkOf(*tr.render("<color=#FF0000>I</color>", s, 60, 60).texture).empty());
}

// A gradual reveal relies on this: hidden words still take part in the layout, so the visible ones
// do not move as more text appears.
TEST(TextRenderTest, TransparentSpanKeepsItsRoomAndDrawsNothing) {
    TextRenderer tr;
    const std::string text = "Ready to play";
    auto whole = tr.render(text, style(), 400, 60);
    auto part = tr.render("Ready<color=#00000000> to play</color>", style(), 400, 60);
    auto head = tr.render("Ready", style(), 400, 60);
    const Texture &w = *whole.texture, &p = *part.texture, &h = *head.texture;
    EXPECT_EQ(part.textWidth, whole.textWidth);
    // The visible part is the word alone, at the same pixels as in the whole text.
    EXPECT_EQ(p.getPixels32(), h.getPixels32());
    Ink headInk = inkOf(h);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x <= headInk.right - 2; ++x)
            EXPECT_EQ(p.getPixel(x, y), w.getPixel(x, y)) << x << "," << y;
    // Where the hidden words are, the background stays untouched.
    EXPECT_TRUE(inkOf(p, headInk.right + 1).empty());
    // The full text does have ink there, which proves that the check above looked at the place
    // where the hidden words belong.
    EXPECT_FALSE(inkOf(w, headInk.right + 1).empty());
}

// In right-to-left mode the first character of a line goes to the right end. "abc" must therefore
// give the same pixels as "cba" drawn left to right against the right edge.
TEST(TextRenderTest, RightToLeftReversesEachLineAndAlignsRight) {
    TextRenderer tr;
    TextStyle rtl = style();
    rtl.rtl = true;
    TextStyle right = style();
    right.hAlign = HAlign::Right;
    // Each line drawn with its characters reversed, against the right edge.
    auto a = tr.render("abc\nde", rtl, 300, 120);
    auto b = tr.render("cba\ned", right, 300, 120);
    EXPECT_EQ(a.texture->getPixels32(), b.texture->getPixels32());
    Ink ink = inkOf(*a.texture);
    EXPECT_GT(ink.right, 300 - 6);
    EXPECT_GT(ink.left, 200);
    // Wrapping keeps the text order: the first words are on the first line, at the right.
    auto wrapped = tr.render("one two three four five six", rtl, 150, 400);
    auto firstLine = tr.render("one two", rtl, 150, 400);
    EXPECT_GT(wrapped.lineCount, 1);
    const Texture& wt = *wrapped.texture;
    const Texture& ft = *firstLine.texture;
    // Compares the top 30 rows, which belong to the first line. It must hold "one two", the start
    // of the text, and not its end.
    for (int y = wt.height() - 1; y > wt.height() - 1 - 30; --y)
        for (int x = 0; x < wt.width(); ++x) ASSERT_EQ(wt.getPixel(x, y), ft.getPixel(x, y));
}

// The first two characters stand at the right, so the partial text shares its right edge with the
// whole one, while the hidden characters keep their room on the left.
TEST(TextRenderTest, RightToLeftRevealGrowsFromTheRight) {
    TextRenderer tr;
    TextStyle s = style();
    s.rtl = true;
    auto part = tr.render("ab<color=#00000000>cdef</color>", s, 300, 60);
    auto whole = tr.render("abcdef", s, 300, 60);
    Ink partInk = inkOf(*part.texture), wholeInk = inkOf(*whole.texture);
    EXPECT_EQ(partInk.right, wholeInk.right);
    EXPECT_GT(partInk.left, wholeInk.left + 40);
}

TEST(TextRenderTest, ArabicLinesStepLikeLatinOnesAtTheSameSize) {
    TextRenderer tr;
    // The step between lines is the height of three lines less that of two.
    auto step = [&](const std::string& font) {
        TextStyle s = style(40);
        s.font = font;
        return tr.measure("a\nb\nc", s, 400).height - tr.measure("a\nb", s, 400).height;
    };
    const float latin = step("NotoSans"), arabic = step("NotoSansArabic");
    ASSERT_GT(latin, 0);
    EXPECT_NEAR(arabic / latin, 1.0f, 0.1f);
}

// The label names a Latin font, so the glyphs have to come from the fallback. Width and height of
// the ink are compared rather than positions, as the two fonts may place the line differently.
TEST(TextRenderTest, ArabicFallsBackToTheArabicFont) {
    TextRenderer tr;
    // Shaped "salam" in presentation forms, in a label whose font has no Arabic letters.
    const std::string word = "\xEF\xBB\xB3\xEF\xBB\xBC\xEF\xBA\xA1";  // U+FEF3 U+FEFC U+FEA1
    TextStyle latin = style(40);
    latin.rtl = true;
    TextStyle arabic = latin;
    arabic.font = "NotoSansArabic";
    auto fromFallback = tr.render(word, latin, 300, 80);
    auto direct = tr.render(word, arabic, 300, 80);
    Ink a = inkOf(*fromFallback.texture), b = inkOf(*direct.texture);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.right - a.left, b.right - b.left);  // the same glyphs, not replacement boxes
    EXPECT_EQ(a.bottom - a.top, b.bottom - b.top);
}

// A missing font is not an error for the caller: the text is drawn in another one, and the log
// names the font that was asked for.
TEST(TextRenderTest, UnknownFontFallsBackAndLogs) {
    TextRenderer tr;
    TextStyle s = style();
    s.font = "FontThatIsNotInstalled";
    EXPECT_FALSE(inkOf(*tr.render("still drawn", s, 300, 60).texture).empty());
    EXPECT_TRUE(Log::contains("Text: font \"FontThatIsNotInstalled\" not found"));
}

TEST(TextRenderTest, LinksHaveHitRectangles) {
    TextRenderer tr;
    auto r = tr.render("Visit <link=\"https://example.org\">our site</link> now", style(), 600, 60);
    ASSERT_EQ(r.links.size(), 1u);
    EXPECT_EQ(r.links[0].id, "https://example.org");
    ASSERT_EQ(r.links[0].rects.size(), 1u);
    const TextRect rect = r.links[0].rects[0];
    // The expected edges of the link come from the widths of the text before it and of the text up
    // to its end.
    auto visit = tr.render("Visit ", style(), 600, 60);
    auto site = tr.render("Visit our site", style(), 600, 60);
    EXPECT_NEAR(rect.x, visit.textWidth, 2);
    EXPECT_NEAR(rect.x + rect.w, site.textWidth, 2);
    EXPECT_EQ(rect.y, 0);
    EXPECT_EQ(r.linkAt(rect.x + rect.w / 2, rect.y + rect.h / 2), "https://example.org");
    // The first point lies on the word "Visit" before the link, the second below the link's
    // rectangle.
    EXPECT_FALSE(r.linkAt(5, rect.y + rect.h / 2).has_value());
    EXPECT_FALSE(r.linkAt(rect.x + 2, rect.y + rect.h + 5).has_value());
}

TEST(TextRenderTest, LinkOverAWrapHasOneRectanglePerLine) {
    TextRenderer tr;
    // The box of 180 is too narrow for the sentence, so the link breaks over lines. It stays one
    // link with several rectangles, listed from the top.
    auto r = tr.render("Read <link=\"rules\">the rules of the game</link>", style(), 180, 300);
    ASSERT_EQ(r.links.size(), 1u);
    ASSERT_GE(r.links[0].rects.size(), 2u);
    EXPECT_LT(r.links[0].rects[0].y, r.links[0].rects[1].y);
    // Right to left: the link sits at the right end of its line.
    TextStyle s = style();
    s.rtl = true;
    auto rtl = tr.render("<link=\"a\">ab</link>cd", s, 300, 60);
    ASSERT_EQ(rtl.links.size(), 1u);
    EXPECT_NEAR(rtl.links[0].rects[0].x + rtl.links[0].rects[0].w, 300, 1);
}

// The same text, style and box must give back the same texture without a new layout. Another
// colour needs a new picture but leaves the positions as they are.
TEST(TextRenderTest, UnchangedLabelComesFromTheCache) {
    TextRenderer tr;
    auto first = tr.render(kParagraph, style(), 400, 400);
    auto before = tr.stats();
    auto again = tr.render(kParagraph, style(), 400, 400);
    EXPECT_EQ(again.texture, first.texture);
    EXPECT_EQ(tr.stats().resultHits, before.resultHits + 1);
    EXPECT_EQ(tr.stats().layouts, before.layouts);
    TextStyle other = style();
    other.color = Color::black();
    EXPECT_NE(tr.render(kParagraph, other, 400, 400).texture, first.texture);
    EXPECT_EQ(tr.stats().layouts, before.layouts);  // a colour change keeps the layout
}

TEST(TextRenderTest, RevealReusesTheLayoutAndMatchesAFreshDrawing) {
    TextRenderer tr;
    const std::u32string text = U"Warm up, then two laps.";
    // Narrowing a character to one byte works here because the sample text is plain ASCII.
    auto utf8 = [](std::u32string_view s) {
        std::string out;
        for (char32_t c : s) out.push_back(static_cast<char>(c));
        return out;
    };
    // Draws the text fully hidden first, so that its layout and glyphs are already counted when
    // the starting numbers are taken.
    tr.render("<color=#00000000>" + utf8(text) + "</color>", style(), 400, 60);
    const auto start = tr.stats();
    for (size_t n = 1; n <= text.size(); ++n) {
        std::string shown = utf8(text.substr(0, n)) + "<color=#00000000>" + utf8(text.substr(n)) + "</color>";
        auto r = tr.render(shown, style(), 400, 60);
        // A new renderer has nothing cached, so its picture is drawn from scratch and serves as
        // the reference. At the last step the hidden span is empty, and the layout must still be
        // reused.
        TextRenderer fresh;
        auto expected = fresh.render(shown, style(), 400, 60);
        ASSERT_EQ(r.texture->getPixels32(), expected.texture->getPixels32()) << n;
    }
    const auto end = tr.stats();
    EXPECT_EQ(end.layouts, start.layouts);
    EXPECT_EQ(end.fullDraws, start.fullDraws);
    EXPECT_GT(end.partialDraws, start.partialDraws);
    EXPECT_EQ(end.glyphsRasterised, start.glyphsRasterised);
}

TEST(TextRenderTest, RecycledTextureIsUpdatedInPlaceOnlyWhenNobodyElseHoldsIt) {
    TextRenderer tr;
    // Shows the first n of 13 characters and hides the rest.
    auto step = [](int n) {
        const std::string text = "Pass the ball";
        return text.substr(0, n) + "<color=#00000000>" + text.substr(n) + "</color>";
    };
    RenderedText r = tr.render(step(1), style(), 300, 60);
    for (int n = 2; n <= 13; ++n) {
        // A raw pointer, because a second shared_ptr would count as another holder and prevent
        // drawing in place.
        Texture* before = r.texture.get();
        const auto version = r.texture->version();
        // Moving the texture in hands over the caller's reference, which is what allows the
        // renderer to draw into it.
        r = tr.render(step(n), style(), 300, 60, std::move(r.texture));
        EXPECT_EQ(r.texture.get(), before) << n;  // the same texture, drawn into
        // Characters 5 and 9 of "Pass the ball" are the spaces, so these steps reveal no ink and
        // the version must stay as it was.
        if (n == 5 || n == 9) {
            EXPECT_EQ(r.texture->version(), version);  // a space: nothing to draw
        } else {
            EXPECT_GT(r.texture->version(), version) << n;
        }
        TextRenderer fresh;
        ASSERT_EQ(r.texture->getPixels32(), fresh.render(step(n), style(), 300, 60).texture->getPixels32())
            << n;
    }
    EXPECT_GT(tr.stats().inPlaceDraws, 0u);

    // A texture someone else still shows is left alone.
    RenderedText shown = tr.render(step(3), style(), 300, 60);
    auto pixels = shown.texture->getPixels32();
    // This second owner stands for another label showing the texture. Although the first reference
    // is moved in, the renderer must now draw the next step into a different texture.
    std::shared_ptr<Texture> other = shown.texture;
    auto next = tr.render(step(4), style(), 300, 60, std::move(shown.texture));
    EXPECT_NE(next.texture, other);
    EXPECT_EQ(other->getPixels32(), pixels);
    // And a cached result that was drawn over is not handed out again.
    EXPECT_EQ(tr.render(step(3), style(), 300, 60).texture->getPixels32(), pixels);
}

}  // namespace
