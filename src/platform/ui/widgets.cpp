/*
 * Binds widget fields to scene keys, turns labels into pictures, dispatches button clicks and
 * computes the rects of laid-out children. A declare override calls its base first, so the
 * inherited keys are bound along with its own. Click listeners are resolved by handler name while
 * the scene is bound and looked up by that name again on each click. Layout is a separate pass:
 * updateLayout walks down from the roots, and each enabled fitter or group writes rects that the
 * walk reads again further down, so parents must be finished before their children.
 */
#include "platform/ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "platform/base/log.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/ui/rich_text.h"

namespace platform {

// ---- Canvas ----
void Canvas::declare(Fields& f) {
    Component::declare(f);
    f.bind("sortingOrder", sortingOrder);
}

void Canvas::awake() {
    // Only a parentless canvas is stretched: anchors at opposite corners with a zero sizeDelta
    // make it exactly as large as the area it is anchored to. A nested canvas keeps its own rect.
    if (!gameObject().parent()) {
        RectTransform& r = rect();
        r.anchorMin = {0, 0};
        r.anchorMax = {1, 1};
        r.sizeDelta = {0, 0};
        r.anchoredPosition = {0, 0};
        r.pivot = {0.5f, 0.5f};
    }
}

// ---- graphics ----
void Graphic::declare(Fields& f) {
    Component::declare(f);
    f.bind("color", color);
    f.bind("raycastTarget", raycastTarget);
}

void Image::declare(Fields& f) {
    Graphic::declare(f);
    f.bind("sprite", sprite);
    f.bind("preserveAspect", preserveAspect);
}

void RawImage::declare(Fields& f) {
    Graphic::declare(f);
    f.bind("texture", texture);
    f.bind("uvRect", uvRect);
}

void Text::declare(Fields& f) {
    Graphic::declare(f);
    f.bind("text", text);
    f.bind("font", font);
    // The scene key is "size", while the member is fontSize.
    f.bind("size", fontSize);
    f.bind("align", align,
           {{"left", HAlign::Left},
            {"center", HAlign::Center},
            {"right", HAlign::Right},
            {"justified", HAlign::Justified}});
    f.bind("valign", valign, {{"top", VAlign::Top}, {"middle", VAlign::Middle}, {"bottom", VAlign::Bottom}});
    f.bind("wrap", wrap);
    f.bind("rtl", rtl);
    f.bind("lineSpacing", lineSpacing);
}

// What the renderer shows of the text: its own parse, less the spans it draws transparent.
std::string Text::visibleText() const { return parseRichText(text).visibleUtf8(); }

// Built afresh from the fields on each call, so a field changed by code reaches the renderer at
// the next render without any change flag.
TextStyle Text::style() const {
    TextStyle st;
    st.font = font;
    st.size = fontSize;
    st.color = color;
    st.hAlign = align;
    st.vAlign = valign;
    st.wrap = wrap;
    st.rtl = rtl;
    st.lineSpacing = lineSpacing;
    return st;
}

RenderedText Text::render() const {
    Vec2 s = rect().size();
    // A stretched rect can have a negative size, so the magnitude is taken, rounded (99.6 gives
    // 100) and kept at 1 or more; the renderer is not asked for an empty box.
    int w = std::max(1, static_cast<int>(std::lround(std::fabs(s.x))));
    int h = std::max(1, static_cast<int>(std::lround(std::fabs(s.y))));
    // Moving last_ gives up the label's own reference to the old picture, and the result must be
    // stored again below for the next call to have one to start from. This is why last_ is mutable
    // in a const method.
    RenderedText r = TextRenderer::shared().render(text, style(), w, h, std::move(last_));
    last_ = r.texture;
    return r;
}

std::optional<std::string> Text::linkAt(Vec2 canvasPoint) const {
    Vec2 local;
    if (!rect().toLocal(canvasPoint, local)) return std::nullopt;
    Vec2 s = rect().size();
    // Points on the border count as inside. A rect with a negative width or height fails this test
    // for every point, so it has no links.
    if (local.x < 0 || local.y < 0 || local.x > s.x || local.y > s.y) return std::nullopt;
    // The local point is measured upwards from the bottom edge, the rendered box downwards from
    // the top: with a height of 40, a local y of 30 becomes 10. Rendering here makes the link
    // areas match the current text and style.
    return render().linkAt(local.x, s.y - local.y);
}

// ---- Mask ----
void Mask::declare(Fields& f) {
    Component::declare(f);
    f.bind("showMaskGraphic", showMaskGraphic);
}

// ---- Button ----
namespace {
// The nearest object wins, beginning with start itself; within one object the first component that
// has the handler wins. The screen is asked only after the whole parent chain has failed.
Component* findHandlerOwner(GameObject* start, Component* screen, const std::string& name) {
    for (GameObject* o = start; o; o = o->parent())
        for (auto& c : o->components())
            if (c->fields().findHandler(name)) return c.get();
    if (screen && screen->fields().findHandler(name)) return screen;
    return nullptr;
}
}  // namespace

void Button::declare(Fields& f) {
    Component::declare(f);
    f.bind("interactable", interactable);
    // Accepts a single entry or an array of them; an entry is a handler name or an object with
    // "handler" and optional "arg" and "target". Handlers are looked up during binding, so the
    // owner must already have registered its handler by then.
    f.bindWith("onClick", [this](const FieldValue& v, BindContext& cx, std::string& err) {
        std::vector<FieldValue> items;
        if (v.is_array())
            for (auto& x : v) items.push_back(x);
        else items.push_back(v);
        persistent_.clear();
        for (auto& item : items) {
            std::string handler;
            FieldValue arg;
            GameObject* target = nullptr;
            bool hasTarget = false;
            if (item.is_string()) {
                handler = item.get<std::string>();
            } else if (item.is_object() && item.contains("handler") && item["handler"].is_string()) {
                handler = item["handler"].get<std::string>();
                if (item.contains("arg")) arg = item["arg"];
                if (item.contains("target")) {
                    hasTarget = true;
                    if (!readObjectPath(item["target"], target, cx, err)) return false;
                }
            } else {
                err = "onClick entries are a handler name or {\"handler\": ..., \"arg\": ...}";
                return false;
            }
            Component* owner = nullptr;
            // An explicit target limits the search to that object's own components, with no
            // fallback to its parents or the screen. A target that resolves to null leaves owner
            // null and ends in the "no handler" error.
            if (hasTarget) {
                if (target)
                    for (auto& c : target->components())
                        if (c->fields().findHandler(handler)) {
                            owner = c.get();
                            break;
                        }
            } else {
                owner = findHandlerOwner(cx.self, cx.screen, handler);
            }
            if (!owner) {
                err = "no handler \"" + handler + "\"";
                return false;
            }
            persistent_.push_back({Ref<Component>(owner), handler, arg});
        }
        return true;
    });
}

void Button::onPointerClick(const PointerEvent&) { click(); }

void Button::click() {
    // Applies to calls from code as well as to taps, since onPointerClick also comes through here.
    if (!interactable || !isActiveAndEnabled()) return;
    auto listeners = persistent_;  // a handler may change the scene
    for (auto& p : listeners)
        if (Component* c = p.target.get())
            if (auto* h = c->fields().findHandler(p.handler)) (*h)(p.arg);
    onClick.invoke();
}

// ---- layout ----
void LayoutGroup::declare(Fields& f) {
    Component::declare(f);
    f.bindWith("padding", [this](const FieldValue& v, BindContext&, std::string& err) {
        if (v.is_number()) {
            float p = v.get<float>();
            padding = {p, p, p, p};
            return true;
        }
        if (!v.is_array() || v.size() != 4) {
            err = "padding is [left, right, top, bottom]";
            return false;
        }
        // All four values are checked before padding is assigned, so a bad array leaves the
        // previous padding whole.
        for (auto& x : v)
            if (!x.is_number()) {
                err = "padding is [left, right, top, bottom]";
                return false;
            }
        padding = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>()};
        return true;
    });
    f.bind("childAlignment", childAlignment,
           {{"upperLeft", TextAnchor::UpperLeft},
            {"upperCenter", TextAnchor::UpperCenter},
            {"upperRight", TextAnchor::UpperRight},
            {"middleLeft", TextAnchor::MiddleLeft},
            {"middleCenter", TextAnchor::MiddleCenter},
            {"middleRight", TextAnchor::MiddleRight},
            {"lowerLeft", TextAnchor::LowerLeft},
            {"lowerCenter", TextAnchor::LowerCenter},
            {"lowerRight", TextAnchor::LowerRight}});
    f.bind("fitContent", fitContent);
}

std::vector<GameObject*> LayoutGroup::layoutChildren() const {
    std::vector<GameObject*> out;
    GameObject& g = gameObject();
    for (size_t i = 0; i < g.childCount(); ++i) {
        GameObject& c = g.child(i);
        // Skipped children take up neither room nor spacing, so the rest close the gap. The
        // child's own active flag is tested, not that of its parents.
        if (!c.activeSelf() || c.isDestroying()) continue;
        // A disabled LayoutElement has no say: its object is laid out even with ignoreLayout set.
        if (auto* le = c.getComponent<LayoutElement>(); le && le->enabled() && le->ignoreLayout) continue;
        out.push_back(&c);
    }
    return out;
}

namespace {
// Both factors depend on TextAnchor listing three columns per row, from the upper left.
// MiddleRight is 5: 5 % 3 = 2 gives 1.0 across, and 5 / 3 = 1 gives 0.5 down. Reordering the enum
// would break them.
float alignFactorX(TextAnchor a) {
    int col = static_cast<int>(a) % 3;
    return col * 0.5f;
}
float alignFactorY(TextAnchor a) {  // 0 top, 0.5 middle, 1 bottom
    int row = static_cast<int>(a) / 3;
    return row * 0.5f;
}
// Places a child's rect with its top-left corner at (x, yFromTop) of the parent.
void placeTopLeft(GameObject& child, Vec2 parentSize, float x, float yFromTop, Vec2 size) {
    RectTransform& r = child.rect();
    // With both anchors on the parent's top-left corner, sizeDelta is the size itself and the
    // position is that of the pivot, y upwards. A 100 x 40 child at (10, 20) with a central pivot
    // gets (60, -40).
    r.anchorMin = r.anchorMax = {0, 1};
    r.sizeDelta = size;
    r.anchoredPosition = {x + size.x * r.pivot.x, -(yFromTop + size.y * (1 - r.pivot.y))};
    (void)parentSize;
}
}  // namespace

void HorizontalOrVerticalLayoutGroup::declare(Fields& f) {
    LayoutGroup::declare(f);
    f.bind("spacing", spacing);
    f.bind("controlChildWidth", controlChildWidth);
    f.bind("controlChildHeight", controlChildHeight);
}

void HorizontalOrVerticalLayoutGroup::apply() {
    auto kids = layoutChildren();
    RectTransform& self = rect();
    Vec2 inner = self.size() - Vec2{padding.left + padding.right, padding.top + padding.bottom};
    std::vector<Vec2> sizes;
    float total = 0;
    for (GameObject* k : kids) {
        Vec2 s = k->rect().size();
        // Only the size across the direction of the group is controlled: a column may set widths
        // and a row heights. controlChildWidth has no effect in a row, nor controlChildHeight in a
        // column.
        if (controlChildWidth && !horizontal_) s.x = inner.x;
        if (controlChildHeight && horizontal_) s.y = inner.y;
        sizes.push_back(s);
        total += horizontal_ ? s.x : s.y;
    }
    // The guard matters because size() - 1 on an empty list would wrap around to a huge unsigned
    // number.
    if (!kids.empty()) total += spacing * static_cast<float>(kids.size() - 1);
    if (fitContent) {
        Vec2 s = self.size();
        if (horizontal_) s.x = total + padding.left + padding.right;
        else s.y = total + padding.top + padding.bottom;
        self.setSize(s);
        // The size has changed, so inner is read again; otherwise the alignment below would share
        // out room left over from the old size.
        inner = self.size() - Vec2{padding.left + padding.right, padding.top + padding.bottom};
    }
    float fx = alignFactorX(childAlignment), fy = alignFactorY(childAlignment);
    // The free room is split by the alignment factor. Widths 50 and 30 with spacing 10 total 90;
    // in an inner width of 150 with left padding 5, centring starts at 5 + 60 * 0.5 = 35 and puts
    // the second child at 95. If the children do not fit, the room is negative and centred content
    // sticks out equally on both sides.
    float cursor = horizontal_ ? padding.left + (inner.x - total) * fx : padding.top + (inner.y - total) * fy;
    Vec2 ps = self.size();
    for (size_t i = 0; i < kids.size(); ++i) {
        Vec2 s = sizes[i];
        if (horizontal_) {
            float y = padding.top + (inner.y - s.y) * fy;
            placeTopLeft(*kids[i], ps, cursor, y, s);
            cursor += s.x + spacing;
        } else {
            float x = padding.left + (inner.x - s.x) * fx;
            placeTopLeft(*kids[i], ps, x, cursor, s);
            cursor += s.y + spacing;
        }
    }
}

void GridLayoutGroup::declare(Fields& f) {
    LayoutGroup::declare(f);
    f.bind("cellSize", cellSize);
    f.bind("spacing", spacing);
    f.bind("columns", columns);
}

void GridLayoutGroup::apply() {
    auto kids = layoutChildren();
    RectTransform& self = rect();
    Vec2 inner = self.size() - Vec2{padding.left + padding.right, padding.top + padding.bottom};
    int cols = columns;
    if (cols <= 0)
        cols = std::max(1, static_cast<int>((inner.x + spacing.x) / std::max(1.0f, cellSize.x + spacing.x)));
    int n = static_cast<int>(kids.size());
    // Rounds up: 7 children in 3 columns need (7 + 2) / 3 = 3 rows, and no children need none.
    int rows = (n + cols - 1) / cols;
    // With fewer children than columns, only the occupied columns count towards the block that is
    // aligned. An unfinished last row is not aligned by itself; it starts at the block's left
    // edge.
    int usedCols = std::min(cols, std::max(n, 1));
    float w = usedCols * cellSize.x + (usedCols - 1) * spacing.x;
    float h = rows * cellSize.y + std::max(0, rows - 1) * spacing.y;
    if (fitContent) {
        // Only the height follows the content. The width stays, as the column count may have been
        // derived from it.
        self.setSize({self.size().x, h + padding.top + padding.bottom});
        inner = self.size() - Vec2{padding.left + padding.right, padding.top + padding.bottom};
    }
    float x0 = padding.left + (inner.x - w) * alignFactorX(childAlignment);
    float y0 = padding.top + (inner.y - h) * alignFactorY(childAlignment);
    for (int i = 0; i < n; ++i) {
        int c = i % cols, r = i / cols;
        placeTopLeft(*kids[i], self.size(), x0 + c * (cellSize.x + spacing.x),
                     y0 + r * (cellSize.y + spacing.y), cellSize);
    }
}

void LayoutElement::declare(Fields& f) {
    Component::declare(f);
    f.bind("ignoreLayout", ignoreLayout);
}

void AspectRatioFitter::declare(Fields& f) {
    Component::declare(f);
    f.bind("mode", mode,
           {{"none", Mode::None},
            {"widthControlsHeight", Mode::WidthControlsHeight},
            {"heightControlsWidth", Mode::HeightControlsWidth},
            {"fitInParent", Mode::FitInParent},
            {"envelopeParent", Mode::EnvelopeParent}});
    f.bind("aspectRatio", aspectRatio);
}

void AspectRatioFitter::apply() {
    // The lower limit keeps the divisions by ratio finite for a zero or negative aspectRatio.
    float ratio = std::max(aspectRatio, 0.001f);
    RectTransform& r = rect();
    Vec2 s = r.size();
    switch (mode) {
        case Mode::None:
            return;
        case Mode::WidthControlsHeight:
            r.setSize({s.x, s.x / ratio});
            return;
        case Mode::HeightControlsWidth:
            r.setSize({s.y * ratio, s.y});
            return;
        case Mode::FitInParent:
        case Mode::EnvelopeParent: {
            Vec2 p = r.parentSize();
            // For a 200 x 100 parent and ratio 1 the parent is wider, so fitting takes the height
            // and gives 100 x 100, while enveloping takes the width and gives 200 x 200. A parent
            // without height counts as not wider, which avoids dividing by zero.
            bool parentWider = p.y > 0 && p.x / p.y > ratio;
            bool useHeight = mode == Mode::FitInParent ? parentWider : !parentWider;
            Vec2 want = useHeight ? Vec2{p.y * ratio, p.y} : Vec2{p.x, p.x / ratio};
            r.anchorMin = {0, 0};
            r.anchorMax = {1, 1};
            r.anchoredPosition = {0, 0};
            // Stretched anchors already contribute the parent's size, so only the difference is
            // stored: 100 x 100 in a 200 x 100 parent is (-100, 0).
            r.sizeDelta = want - p;
            return;
        }
    }
}

namespace {
// Fitters run before groups because a group places children by the size its own object has at that
// moment. An inactive object ends the walk for its whole subtree; a disabled fitter or group is
// passed over, but the children are still visited.
void layoutTree(GameObject& o) {
    if (!o.activeSelf()) return;
    for (auto& c : o.components())
        if (auto* f = dynamic_cast<AspectRatioFitter*>(c.get()); f && f->enabled()) f->apply();
    for (auto& c : o.components())
        if (auto* g = dynamic_cast<LayoutGroup*>(c.get()); g && g->enabled()) g->apply();
    for (size_t i = 0; i < o.childCount(); ++i) layoutTree(o.child(i));
}
}  // namespace

void updateLayout() {
    for (GameObject* r : World::get().roots()) layoutTree(*r);
}

}  // namespace platform
