/*
 * These tests queue pointer events in canvas units, step the engine by whole frames, and then
 * check click counters, hit tests and list positions. The canvas is 1080 x 1920 with y pointing
 * up, so a box at offset {0, 0} is centred on {540, 960}. Window coordinates point down instead
 * and become canvas points through the letterbox before they are queued. A queued event takes
 * effect only when a frame runs, so each press, move or release is followed by one.
 */
#include "platform/ui/input.h"
#include "engine_fixture.h"
#include "platform/core/letterbox.h"
#include "platform/core/scene.h"
#include "platform/ui/scroll_list.h"
#include "platform/ui/widgets.h"

using namespace platform;

struct LetterboxCase {
    float windowW, windowH;
    Vec2 windowPoint, canvasPoint;
};
class LetterboxTable : public ::testing::TestWithParam<LetterboxCase> {};
// The fit takes the smaller of the two scales and centres the canvas. For 1920 x 1080 the scale is
// 1080 / 1920 = 0.5625, which leaves a bar of 656.25 on each side. Window point {100, 540} then
// gives x = (100 - 656.25) / 0.5625 = -988.89, and y is flipped: (1080 - 540) / 0.5625 = 960.
// Points in a bar are not clamped to the canvas.
TEST_P(LetterboxTable, WindowPointsMapBackToTheCanvas) {
    auto& c = GetParam();
    Letterbox l = Letterbox::fit(c.windowW, c.windowH);
    Vec2 p = l.toCanvas(c.windowPoint);
    EXPECT_NEAR(p.x, c.canvasPoint.x, 1e-3);
    EXPECT_NEAR(p.y, c.canvasPoint.y, 1e-3);
}
INSTANTIATE_TEST_SUITE_P(
    Windows, LetterboxTable,
    ::testing::Values(
        // exact fit at half size
        LetterboxCase{540, 960, {0, 0}, {0, 1920}}, LetterboxCase{540, 960, {270, 480}, {540, 960}},
        // a landscape window: bars left and right (canvas 607.5 wide, starting at 656.25)
        LetterboxCase{1920, 1080, {656.25f, 1080}, {0, 0}}, LetterboxCase{1920, 1080, {960, 540}, {540, 960}},
        // a tall window: bars above and below
        LetterboxCase{1080, 2400, {1080, 240}, {1080, 1920}},
        // a point in a bar maps outside the canvas
        LetterboxCase{1920, 1080, {100, 540}, {-988.8889f, 960}}));

class InputTest : public EngineTest {
protected:
    GameObject& canvas() {
        GameObject& c = createObject("Canvas");
        c.addComponent<Canvas>();
        return c;
    }
    // The Image is what makes the object a target for hit tests; a later sibling lies above an
    // earlier one.
    GameObject& box(GameObject& parent, const char* name, Vec2 pos, Vec2 size) {
        GameObject& o = createObject(name, &parent);
        o.rect().anchoredPosition = pos;
        o.rect().sizeDelta = size;
        o.addComponent<Image>();
        return o;
    }
    // Press and release go into separate frames, so the press has been handled before the release
    // arrives.
    void tap(Vec2 p) {
        Input::queuePress(p);
        frames(1);
        Input::queueRelease(p);
        frames(1);
    }
};

// Under covers x 340 to 740 and Over 440 to 840, so the tap at 390 meets only Under and the one at
// 590 meets both.
TEST_F(InputTest, TheTopMostTargetTakesTheTap) {
    GameObject& c = canvas();
    GameObject& under = box(c, "Under", {0, 0}, {400, 400});
    GameObject& over = box(c, "Over", {100, 0}, {400, 400});
    int a = 0, b = 0;
    under.addComponent<Button>().onClick.add([&] { ++a; });
    over.addComponent<Button>().onClick.add([&] { ++b; });
    tap({540 - 150, 960});  // only under
    tap({540 + 50, 960});   // both: the later sibling is on top
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(hitTest({540 + 50, 960}), &over);
}

TEST_F(InputTest, LabelsLetTapsThroughAndTapsBubbleToTheButton) {
    GameObject& c = canvas();
    GameObject& button = box(c, "Play", {0, 0}, {400, 200});
    int clicks = 0;
    button.addComponent<Button>().onClick.add([&] { ++clicks; });
    GameObject& icon = box(button, "Icon", {0, 0}, {100, 100});  // a child image
    // Being a later sibling, the label lies over the button and its icon, yet the hit test must
    // pass through its text.
    GameObject& label = createObject("Label", &c);               // a label on top
    label.rect().sizeDelta = {400, 200};
    label.addComponent<Text>().text = "Play";
    tap({540, 960});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(hitTest({540, 960}), &icon);
    // The button counts as reachable even though the hit itself lands on its child.
    EXPECT_TRUE(isHitTestable(button));
}

TEST_F(InputTest, InactiveAndNonInteractableTargets) {
    GameObject& c = canvas();
    GameObject& b = box(c, "B", {0, 0}, {200, 200});
    auto& button = b.addComponent<Button>();
    int clicks = 0;
    button.onClick.add([&] { ++clicks; });
    // One button goes through all three states, so the last tap also shows that neither state
    // leaves anything behind that blocks clicks.
    button.interactable = false;
    tap({540, 960});
    EXPECT_EQ(clicks, 0);
    button.interactable = true;
    b.setActive(false);
    tap({540, 960});
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(isHitTestable(b));
    b.setActive(true);
    tap({540, 960});
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, ARotatedAndMirroredTargetIsHitWhereItIsDrawn) {
    GameObject& c = canvas();
    GameObject& bar = box(c, "Bar", {0, 0}, {400, 40});
    // The turned bar covers x 520 to 560 and y 760 to 1160. The point 150 above the centre is
    // therefore inside and the one 150 to the right outside, the reverse of the unturned bar.
    bar.rect().localEulerAngles = {0, 0, 90};  // now 40 wide, 400 tall
    // A negative scale flips the sign of the width, which must not make the hit test miss.
    bar.rect().localScale = {-1, 1, 1};
    EXPECT_EQ(hitTest({540, 960 + 150}), &bar);
    EXPECT_EQ(hitTest({540 + 150, 960}), nullptr);
}

TEST_F(InputTest, ReleaseElsewhereIsNoClick) {
    GameObject& c = canvas();
    GameObject& b = box(c, "B", {0, 0}, {200, 200});
    int clicks = 0;
    b.addComponent<Button>().onClick.add([&] { ++clicks; });
    Input::queuePress({540, 960});
    frames(1);
    EXPECT_TRUE(Input::pointerDown());
    // The box covers 440 to 640 across, so this release is outside it: the pointer still reports
    // up, but the button gets no click.
    Input::queueRelease({100, 100});
    frames(1);
    EXPECT_TRUE(Input::pointerUp());
    EXPECT_EQ(clicks, 0);
}

TEST_F(InputTest, ScrollListSnapsToTheItemDraggedNear) {
    GameObject& c = canvas();
    GameObject& view = box(c, "View", {0, 0}, {300, 300});
    GameObject& content = createObject("Content", &view);
    // Anchor and pivot both sit at the left middle, so the row starts at the viewport's left edge
    // and grows to the right.
    content.rect().anchorMin = content.rect().anchorMax = {0, 0.5f};
    content.rect().pivot = {0, 0.5f};
    content.rect().sizeDelta = {0, 300};
    auto& row = content.addComponent<HorizontalLayoutGroup>();
    // The row starts with width 0 and takes its width from its items, here 4 x 300.
    row.fitContent = true;
    for (int i = 0; i < 4; ++i) box(content, "Item", {0, 0}, {300, 300});
    auto& list = view.addComponent<ScrollList>();
    list.content = Ref<GameObject>(content);
    int snaps = 0;
    list.onSnapEnd.add([&] { ++snaps; });
    list.snapTo(0);
    // Thirty frames of 1/60 s are half a second, enough for the snap to come to rest.
    frames(30);
    // A snap started from code raises onSnapEnd just as one after a drag does.
    EXPECT_EQ(snaps, 1);
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_NEAR(centerOf(*list.item(0)).x, 540, 0.5f);
    // Drag left by 1.6 items: the list snaps to item 2.
    Input::queuePress({540, 960});
    frames(1);
    // Eight moves of 60 make 480, and 480 / 300 = 1.6 items, which is nearest to item 2.
    for (int i = 1; i <= 8; ++i) {
        Input::queueMove({540 - 60.0f * i, 960});
        frames(1);
    }
    Input::queueRelease({540 - 480, 960});
    frames(30);
    EXPECT_EQ(snaps, 2);
    EXPECT_EQ(list.currentIndex(), 2);
    EXPECT_NEAR(centerOf(*list.item(2)).x, 540, 0.5f);
    // A short flick right goes back one.
    Input::queuePress({540, 960});
    frames(1);
    // A move of 70 is less than a quarter of an item, so going by the nearest item would return to
    // 2; the flick is what carries it to item 1.
    Input::queueMove({540 + 70, 960});
    frames(1);
    Input::queueRelease({540 + 70, 960});
    frames(30);
    EXPECT_EQ(list.currentIndex(), 1);
}

// A list kept inside shows no empty stretch at either end: a row longer than the viewport
// (300 wide, 390 to 690) stops with its ends at the viewport's ends, a shorter one rests
// centred whichever item is current. Items are 100 wide.
struct KeptInsideCase {
    int items, target;
    float firstCentre;  // where item 0's centre rests
};
// InputTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class KeptInside : public InputTest, public ::testing::WithParamInterface<KeptInsideCase> {};

TEST_P(KeptInside, TheSnapStopsWhereTheRowStillCoversTheList) {
    const KeptInsideCase& k = GetParam();
    GameObject& view = box(canvas(), "View", {0, 0}, {300, 300});
    GameObject& content = createObject("Content", &view);
    content.rect().anchorMin = content.rect().anchorMax = {0, 0.5f};
    content.rect().pivot = {0, 0.5f};
    content.rect().sizeDelta = {0, 100};
    content.addComponent<HorizontalLayoutGroup>().fitContent = true;
    for (int i = 0; i < k.items; ++i) box(content, "Item", {0, 0}, {100, 100});
    auto& list = view.addComponent<ScrollList>();
    list.content = Ref<GameObject>(content);
    list.keepInside = true;
    list.snapTo(k.target);
    frames(30);
    // The current index is the requested item even when the limits keep that item from being
    // centred.
    EXPECT_EQ(list.currentIndex(), k.target);
    EXPECT_NEAR(centerOf(*list.item(0)).x, k.firstCentre, 0.5f);
    // No frame runs between the jump and the check, so the limits must hold as soon as jumpTo
    // returns.
    list.jumpTo(k.target);
    EXPECT_NEAR(centerOf(*list.item(0)).x, k.firstCentre, 0.5f);
}

// Four items make a row of 400. Centring item 0 would leave a gap on the left, so the row stops at
// 390 and item 0 rests at 440. Centring item 3 would put item 0 at 240, but the right end stops at
// 690, which leaves it at 340. Two items make 200, centred from 440 to 640, so item 0 rests at
// 490.
INSTANTIATE_TEST_SUITE_P(Rows, KeptInside,
                         ::testing::Values(KeptInsideCase{4, 0, 440}, KeptInsideCase{4, 1, 440},
                                           KeptInsideCase{4, 2, 340}, KeptInsideCase{4, 3, 340},
                                           KeptInsideCase{2, 0, 490}, KeptInsideCase{2, 1, 490}));

TEST_F(InputTest, AWindowTapMapsThroughTheLetterboxToTheRightWidget) {
    // A landscape window: the canvas is 607.5 wide in the middle, with bars left and right.
    GameObject& c = canvas();
    GameObject& left = box(c, "Left", {-300, 0}, {300, 300});
    GameObject& right = box(c, "Right", {300, 0}, {300, 300});
    int l = 0, r = 0;
    left.addComponent<Button>().onClick.add([&] { ++l; });
    right.addComponent<Button>().onClick.add([&] { ++r; });
    // This local hides the box() helper, so the widgets have to be created before it.
    Letterbox box = Letterbox::fit(1920, 1080);
    float s = box.scale;  // window pixels per canvas unit
    // With scale 0.5625 this is {1128.75, 540} in the window, which maps back to {840, 960}, the
    // centre of Right.
    Vec2 rightCentreInWindow{box.x + (540 + 300) * s, box.y + 960 * s};
    tap(box.toCanvas(rightCentreInWindow));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(l, 0);
    // Twenty pixels into the bar is about -35.6 on the canvas, while Left begins at 90.
    tap(box.toCanvas({box.x - 20, 540}));  // in the left bar: nothing, not even the edge widget
    EXPECT_EQ(l, 0);
    EXPECT_EQ(hitTest(box.toCanvas({box.x + (540 - 300) * s, box.y + 960 * s})), &left);
}
