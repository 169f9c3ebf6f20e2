/*
 * Runs a label and its localizing component through engine frames to show when the label is
 * written: on the first frame and after a switch of language. The component is handed no manager,
 * so the test loads its table into the shared instance.
 */
#include "text/localized_text.h"

#include "engine_fixture.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/i18n/localization.h"
#include "platform/ui/widgets.h"

using Brightfield::LocalizedText;

class LocalizedTextTest : public EngineTest {};

TEST_F(LocalizedTextTest, FollowsTheCurrentLanguage) {
    auto& manager = platform::LocalizationManager::instance();
    ASSERT_TRUE(
        manager.loadText("key,English|English|en,French|Fran\xC3\xA7"
                         "ais|fr\n"
                         "UI_Play,Play,Jouer\n",
                         "localization.csv"));
    ASSERT_TRUE(manager.setLanguage("en"));
    auto* obj = &platform::createObject("Label", nullptr);
    auto* label = &obj->addComponent<platform::Text>();
    label->text = "authored";
    auto* localized = &obj->addComponent<LocalizedText>();
    localized->key = "UI_Play";
    frames(1);
    EXPECT_EQ(label->text, "Play");
    ASSERT_TRUE(manager.setLanguage("fr"));
    frames(1);
    EXPECT_EQ(label->text, "Jouer");
    // Code may set the label; the component only looks again on a change of language.
    label->text = "set by code";
    // No switch happens here, so a component that wrote on every frame would put "Jouer" back.
    frames(2);
    EXPECT_EQ(label->text, "set by code");
}
