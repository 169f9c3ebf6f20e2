#pragma once
// The UI widgets: Canvas, Image, RawImage, Text, Button, RectMask2D, Mask, layout groups,
// LayoutElement, AspectRatioFitter and ScrollList (scroll_list.h). Every widget is a
// component; their fields are those of docs/scene-format.md.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/color.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/io/resources.h"
#include "platform/io/texture.h"
#include "platform/ui/pointer.h"
#include "platform/ui/text_render.h"

namespace platform {

// Marks a root object as a UI root covering the whole canvas.
class Canvas : public Component {
public:
    int sortingOrder = 0;

protected:
    void declare(Fields& f) override;
    void awake() override;
};

// A widget that draws: a tint colour and whether taps stop on it.
class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;

protected:
    void declare(Fields& f) override;
};

class Image : public Graphic {
public:
    SpritePtr sprite;
    bool preserveAspect = false;

protected:
    void declare(Fields& f) override;
};

class RawImage : public Graphic {
public:
    std::shared_ptr<Texture> texture;
    Rect uvRect{0, 0, 1, 1};  // texture coordinates; a negative width mirrors

protected:
    void declare(Fields& f) override;
};

class Text : public Graphic {
public:
    Text() { raycastTarget = false; }
    std::string text;  // UTF-8 rich text
    std::string font = "NotoSans";
    float fontSize = 36;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wrap = true;
    bool rtl = false;
    float lineSpacing = 0;  // extra room between lines, in hundredths of the size

    TextStyle style() const;
    // The text as shown: the renderer's rich-text parse (rich_text.h) without its tags and
    // without the characters it draws fully transparent.
    std::string visibleText() const;
    // The id of the <link="..."> under a canvas point, if any (lays the text out when needed).
    std::optional<std::string> linkAt(Vec2 canvasPoint) const;
    // The label as pixels (box-sized, cached by the text renderer). The label hands its last
    // picture back to the renderer, so a reveal draws the new letters into it.
    RenderedText render() const;

protected:
    void declare(Fields& f) override;

private:
    mutable std::shared_ptr<Texture> last_;
};

// A click target: persistent listeners from the scene file, then those added by code.
class Button : public Component, public PointerClickHandler {
public:
    bool interactable = true;
    Event<> onClick;

    void onPointerClick(const PointerEvent& e) override;
    void click();  // as a tap would (nothing when not interactable)

    struct Persistent {
        Ref<Component> target;
        std::string handler;
        FieldValue arg;
    };
    const std::vector<Persistent>& persistentListeners() const { return persistent_; }

protected:
    void declare(Fields& f) override;

private:
    std::vector<Persistent> persistent_;
};

// Clips drawing and taps of its children to its own rect (axis-aligned).
class RectMask2D : public Component {};

// Shapes its descendants by the object's Image: they are drawn only where the Image's sprite
// (with its tint's alpha) is opaque, softly at partly transparent edges; taps outside the
// object's rect do not reach them. With showMaskGraphic false the Image itself is not drawn.
// Without an enabled Image on the same object the drawing is not masked.
class Mask : public Component {
public:
    bool showMaskGraphic = true;

protected:
    void declare(Fields& f) override;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Places the active children in a row, a column or a grid (applied before drawing).
class LayoutGroup : public Component {
public:
    Padding padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool fitContent = false;
    virtual void apply() = 0;

protected:
    void declare(Fields& f) override;
    std::vector<GameObject*> layoutChildren() const;
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool controlChildWidth = false, controlChildHeight = false;
    void apply() override;

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool horizontal) : horizontal_(horizontal) {}
    void declare(Fields& f) override;

private:
    bool horizontal_;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};
class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

class GridLayoutGroup : public LayoutGroup {
public:
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    int columns = 0;  // 0: as many as fit
    void apply() override;

protected:
    void declare(Fields& f) override;
};

class LayoutElement : public Component {
public:
    bool ignoreLayout = false;

protected:
    void declare(Fields& f) override;
};

class AspectRatioFitter : public Component {
public:
    enum class Mode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };
    Mode mode = Mode::None;
    float aspectRatio = 1;  // width / height
    void apply();

protected:
    void declare(Fields& f) override;
};

// Applies fitters and layout groups below the roots, parents first.
void updateLayout();

}  // namespace platform
