#include "text/arabic_tmpro.h"

#include "engine_fixture.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/i18n/arabic_shaper.h"
#include "platform/ui/widgets.h"

class ArabicTMProTest : public EngineTest {};

struct ShapeCase {
    const char* authored;
    const char* shown;  // the label's text: display order, left to right
};
class ArabicTMProShapes : public ArabicTMProTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ArabicTMProShapes, TheLabelShowsTheShapedTextUnreversed) {
    auto& o = platform::createObject("Label");
    auto& label = o.addComponent<platform::Text>();
    auto& arabic = o.addComponent<ArabicTMPro>();
    arabic.text = GetParam().authored;
    frames(1);
    EXPECT_EQ(label.text, GetParam().shown);
    EXPECT_EQ(label.text, platform::shapeArabic(arabic.text, false, true));
}
INSTANTIATE_TEST_SUITE_P(Texts, ArabicTMProShapes,
                         ::testing::Values(
                             // salam: mim isolated, lam-alef final ligature, sin initial (reversed it would
                             // start with the sin)
                             ShapeCase{"\u0633\u0644\u0627\u0645", "\uFEE1\uFEFC\uFEB3"},
                             // the same word with a fatha after the sin: diacritics are dropped
                             ShapeCase{"\u0633\u064E\u0644\u0627\u0645", "\uFEE1\uFEFC\uFEB3"},
                             // Western digits become Arabic-Indic ones
                             ShapeCase{"2024", "\u0662\u0660\u0662\u0664"}, ShapeCase{"", ""}));

TEST_F(ArabicTMProTest, ItShapesAgainEveryFrame) {
    auto& o = platform::createObject("Label");
    auto& label = o.addComponent<platform::Text>();
    auto& arabic = o.addComponent<ArabicTMPro>();
    arabic.text = "\u0633\u0644\u0627\u0645";
    frames(1);
    label.text = "set by code";
    frames(1);
    EXPECT_EQ(label.text, "\uFEE1\uFEFC\uFEB3");
    arabic.text = "7";
    frames(1);
    EXPECT_EQ(label.text, "\u0667");
}

TEST_F(ArabicTMProTest, SceneFilesAttachItToALabel) {
    ASSERT_TRUE(platform::SceneManager::loadSceneFromText(R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Title", "components": [{"type": "Text", "rtl": true},
                                         {"type": "ArabicTMPro", "text": "سلام"}]},
        {"name": "Loose", "components": [{"type": "ArabicTMPro", "text": "سلام"}]}]}]})",
                                                          "ArabicLabels"));
    frames(1);
    auto* title = platform::findObject("Canvas/Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getComponent<ArabicTMPro>()->txtUI.get(), title->getComponent<platform::Text>());
    EXPECT_EQ(title->getComponent<platform::Text>()->text, "\uFEE1\uFEFC\uFEB3");
    // Without a label on its object it has nothing to set, and says so once.
    EXPECT_TRUE(platform::Log::contains("ArabicTMPro on Canvas/Loose: no text label on its object"));
}
