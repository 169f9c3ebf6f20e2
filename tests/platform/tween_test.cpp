#include <cmath>

#include "engine_fixture.h"
#include "platform/animation/tween.h"
#include "platform/core/scene.h"
#include "platform/ui/graphic_tween.h"
#include "platform/ui/widgets.h"

using namespace platform;

struct EaseCase {
    Ease ease;
    float t, expected;
};
class EaseTable : public ::testing::TestWithParam<EaseCase> {};
TEST_P(EaseTable, Values) {
    EXPECT_NEAR(ease::apply(GetParam().ease, GetParam().t), GetParam().expected, 1e-4);
}
INSTANTIATE_TEST_SUITE_P(Eases, EaseTable,
                         ::testing::Values(EaseCase{Ease::Linear, 0.25f, 0.25f}, EaseCase{Ease::Linear, 1, 1},
                                           EaseCase{Ease::InCubic, 0.5f, 0.125f},
                                           EaseCase{Ease::InCubic, 1, 1}, EaseCase{Ease::InCubic, 0, 0},
                                           EaseCase{Ease::OutBack, 0, 0}, EaseCase{Ease::OutBack, 1, 1},
                                           // out-back overshoots: 1 + 2.70158 u^3 + 1.70158 u^2 at u = -0.3
                                           EaseCase{Ease::OutBack, 0.7f, 1.0801995f},
                                           EaseCase{Ease::OutCubic, 0.5f, 0.875f}));

class TweenTest : public EngineTest {
protected:
    GameObject& obj() { return createObject("T"); }
};

TEST_F(TweenTest, RelativeMoveYoyoesForeverAlongTheWorldAxis) {
    GameObject& parent = createObject("P");
    parent.rect().localScale = {2, 2, 1};  // world units are twice the parent's
    GameObject& hand = createObject("Hand", &parent);
    Vec2 start = hand.rect().anchoredPosition;
    tween::moveBy(hand, {0, 10, 0}, 0.5f).ease(Ease::InCubic).loops(-1, LoopType::Yoyo);
    frames(15);  // a quarter second: in-cubic at 0.5 -> 1/8 of the way
    EXPECT_NEAR(hand.rect().position().y - parent.rect().position().y, 10 * 0.125f, 1e-3);
    frames(15);  // the top
    EXPECT_NEAR(hand.rect().anchoredPosition.y - start.y, 5, 1e-3);
    frames(30);  // back down
    EXPECT_NEAR(hand.rect().anchoredPosition.y - start.y, 0, 1e-3);
    frames(600);
    EXPECT_EQ(tween::countOf(hand), 1);  // endless
}

TEST_F(TweenTest, BlendableMovesAddUp) {
    GameObject& o = obj();
    tween::moveBy(o, {10, 0, 0}, 1).ease(Ease::Linear);
    tween::moveBy(o, {0, 20, 0}, 1).ease(Ease::Linear);
    frames(60);
    EXPECT_NEAR(o.rect().anchoredPosition.x, 10, 1e-3);
    EXPECT_NEAR(o.rect().anchoredPosition.y, 20, 1e-3);
}

TEST_F(TweenTest, IncrementalRotationKeepsTurning) {
    GameObject& spinner = obj();
    spinner.rect().localEulerAngles = {0, 0, 30};
    tween::rotateBy(spinner, {0, 0, -360}, 1.0f).ease(Ease::Linear).loops(-1, LoopType::Incremental);
    frames(30);
    EXPECT_NEAR(spinner.rect().localEulerAngles.z, 30 - 180, 1e-2);
    frames(60);
    EXPECT_NEAR(spinner.rect().localEulerAngles.z, 30 - 540, 1e-2);
}

TEST_F(TweenTest, RestartLoopsJumpBack) {
    GameObject& o = obj();
    tween::rotateBy(o, {0, 0, 90}, 1.0f).ease(Ease::Linear).loops(2, LoopType::Restart);
    frames(90);
    EXPECT_NEAR(o.rect().localEulerAngles.z, 45, 1e-2);
    frames(30);
    EXPECT_NEAR(o.rect().localEulerAngles.z, 90, 1e-2);
    EXPECT_EQ(tween::countOf(o), 0);
}

TEST_F(TweenTest, ScaleFromAGivenStartAppliesItAtOnceAndCompletes) {
    GameObject& box = obj();
    int completed = 0;
    tween::scaleTo(box, {-1, 1, 1}, 1.0f).from({0, 0, 0}).ease(Ease::OutBack).onComplete([&] {
        ++completed;
    });
    EXPECT_EQ(box.rect().localScale, (Vec3{0, 0, 0}));
    frames(42);  // 0.7 s: overshoot
    EXPECT_NEAR(box.rect().localScale.x, -1.0801995f, 1e-3);
    EXPECT_EQ(completed, 0);
    frames(18);
    EXPECT_EQ(completed, 1);
    EXPECT_NEAR(box.rect().localScale.x, -1, 1e-5);
    frames(10);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, LocalMoveXKeepsY) {
    GameObject& o = obj();
    o.rect().setLocalPosition({100, 50, 0});
    tween::localMoveX(o, 0, 1).ease(Ease::Linear);
    frames(30);
    EXPECT_NEAR(o.rect().localPosition().x, 50, 1e-3);
    EXPECT_NEAR(o.rect().localPosition().y, 50, 1e-3);
}

TEST_F(TweenTest, ATweenDiesWithItsTarget) {
    GameObject& o = obj();
    bool completed = false;
    Tween t = tween::moveBy(o, {0, 10, 0}, 1).onComplete([&] { completed = true; });
    destroy(o);
    frames(1);
    EXPECT_FALSE(t.active());
    frames(120);
    EXPECT_FALSE(completed);
    EXPECT_EQ(tween::activeCount(), 0);
}

TEST_F(TweenTest, KilledTweensStopAndSkipTheirCallback) {
    GameObject& o = obj();
    bool completed = false;
    Tween t = tween::localMoveX(o, 100, 1).onComplete([&] { completed = true; });
    frames(30);
    t.kill();
    float x = o.rect().localPosition().x;
    frames(60);
    EXPECT_FLOAT_EQ(o.rect().localPosition().x, x);
    EXPECT_FALSE(completed);
}

TEST_F(TweenTest, ColourTweenOnAGraphic) {
    auto& img = obj().addComponent<Image>();
    tween::fadeTo(img, 0, 1).ease(Ease::Linear);
    frames(30);
    EXPECT_NEAR(img.color.a, 0.5f, 1e-3);
}
