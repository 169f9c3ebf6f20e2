// The language, age, flag, sport, hair and body screens on the fixture catalogue: three age
// groups, two flags, sports, hairs and bodies; table languages English and Arabic, catalogue
// languages Arabic, English and French.
#include "game_fixture.h"

#include <cstdlib>

#include "screens/common/face.h"
#include "model/app_data.h"
#include "services/audio_controller.h"
#include "model/session.h"
#include "platform/i18n/arabic_shaper.h"
#include "platform/i18n/localization.h"
#include "platform/core/scene.h"

using namespace Brightfield;

namespace {

class ChoiceTest : public GameTest {
protected:
    void SetUp() override {
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", "C", 1);
        GameTest::SetUp();
    }
    static std::vector<std::string> childNames(const std::string& path) {
        std::vector<std::string> names;
        auto* parent = find(path, true);
        if (!parent) return names;
        for (const auto& child : parent->children()) names.push_back(child->name());
        return names;
    }
    static std::string spriteOf(platform::GameObject* object) {
        auto* image = object ? object->getComponent<platform::Image>() : nullptr;
        return image && image->sprite ? image->sprite->name : "";
    }
};

}  // namespace

TEST_F(ChoiceTest, LanguageButtonsAreTableLanguagesInCatalogueOrder) {
    load("Language");
    frames(1);   // built on the first frame update
    EXPECT_EQ(childNames("Canvas/Languages"), (std::vector<std::string>{"Arabic", "English"}));
    auto* arabic = label("Canvas/Languages/Arabic");
    ASSERT_NE(arabic, nullptr);
    EXPECT_EQ(arabic->text, platform::shapeArabic("العربية"));
    EXPECT_NE(arabic->text, "العربية");
    EXPECT_EQ(arabic->font, "NotoSansArabic");
    EXPECT_EQ(label("Canvas/Languages/English")->text, "English");
    EXPECT_EQ(label("Canvas/Languages/English")->font, "NotoSans");
    EXPECT_EQ(spriteOf(find("Canvas/Languages/Arabic")), "btn_ar");
    // Built once only.
    frames(5);
    EXPECT_EQ(childNames("Canvas/Languages").size(), 2u);
    // The music starts with the list.
    auto* audio = AudioController::Current();
    EXPECT_TRUE(audio->speaker2->clip && audio->speaker2->clip->name == "BGM_Main");
}

TEST_F(ChoiceTest, LanguageNamesMatchExactly) {
    AppData catalogue = AppData::Instance();
    catalogue.languages[1].language = "english";
    AppData::Replace(catalogue);
    load("Language");
    frames(1);
    EXPECT_EQ(childNames("Canvas/Languages"), (std::vector<std::string>{"Arabic"}));
}

TEST_F(ChoiceTest, DeviceLanguageIsMadeCurrentWhenTheListIsBuilt) {
    ::setenv("LANG", "ar_EG.UTF-8", 1);
    load("Language");
    frames(1);
    EXPECT_EQ(platform::LocalizationManager::instance().currentLanguage().code, "ar");
    EXPECT_EQ(Session::ActiveLanguage, "");   // only a button sets it
}

TEST_F(ChoiceTest, LanguageButtonSetsTheLanguageAndGoesOn) {
    load("Language");
    frames(1);
    tap("Canvas/Languages/Arabic");
    EXPECT_EQ(Session::ActiveLanguage, "ar");
    EXPECT_EQ(platform::LocalizationManager::instance().currentLanguage().code, "ar");
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Next"});
    EXPECT_TRUE(waitForScene("Age", 3));
}

TEST_F(ChoiceTest, LanguageBackStays) {
    load("Language");
    tap("Canvas/Back");
    EXPECT_TRUE(platform::Log::contains("No back to splash"));
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Back"});
    frames(2);
    EXPECT_EQ(sceneName(), "Language");
}

TEST_F(ChoiceTest, EmptyLanguageTableLogsAndBuildsNothing) {
    platform::LocalizationManager::instance().loadText("", "empty.csv");
    load("Language");
    frames(1);
    EXPECT_TRUE(platform::Log::contains("no languages have been created in the localization table"));
    EXPECT_TRUE(childNames("Canvas/Languages").empty());
}

TEST_F(ChoiceTest, AgeListWithPromptForTheFirstGroup) {
    load("Age");
    EXPECT_EQ(childNames("Canvas/Items"), (std::vector<std::string>{"Item0", "Item1", "Item2"}));
    EXPECT_EQ(label("Canvas/Items/Item1")->text, "10 to 13");
    EXPECT_EQ(spriteOf(find("Canvas/Items/Item1")), "age_a");
    tap("Canvas/Items/Item0");
    EXPECT_EQ(Session::ActiveAgeIndex, 0);
    EXPECT_TRUE(find("Canvas/Prompt") != nullptr);
    frames(2);
    EXPECT_EQ(sceneName(), "Age");
    tap("Canvas/Prompt/Close");
    EXPECT_EQ(find("Canvas/Prompt"), nullptr);
    tap("Canvas/Items/Item2");
    EXPECT_EQ(Session::ActiveAgeIndex, 2);
    EXPECT_EQ(effects(), (std::vector<std::string>{"SFX_Next", "SFX_Next"}));
    EXPECT_TRUE(waitForScene("Flag", 3));
}

TEST_F(ChoiceTest, AgePromptAcceptGoesOnWithoutASound) {
    load("Age");
    tap("Canvas/Items/Item0");
    tap("Canvas/Prompt/Accept");
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Next"});   // the item's only
    EXPECT_TRUE(waitForScene("Flag", 3));
    EXPECT_EQ(Session::ActiveAgeIndex, 0);
}

TEST_F(ChoiceTest, AgeLabelsInArabicAreShapedAndRightToLeft) {
    Session::ActiveLanguage = "ar";
    load("Age");
    auto* text = label("Canvas/Items/Item0");
    EXPECT_TRUE(text->rtl);
    EXPECT_EQ(text->font, "NotoSansArabic");
    EXPECT_NE(text->text, "أقل من ١٠");
}

TEST_F(ChoiceTest, ListsShowTheTapHintAfterTwoSeconds) {
    load("Flag");
    EXPECT_FALSE(find("Canvas/TapHand", true)->activeSelf());
    frames(118);
    EXPECT_FALSE(find("Canvas/TapHand", true)->activeSelf());
    frames(4);   // 2 s of 1/60 s steps (the float sum passes 2.0 on the 121st)
    EXPECT_TRUE(find("Canvas/TapHand", true)->activeSelf());
}

TEST_F(ChoiceTest, FlagAndSportStoreTheirIndexAndGoOn) {
    struct Case {
        const char* scene;
        const char* next;
        const char* back;
        int32_t* field;
        const char* sprite;
    } cases[] = {{"Flag", "Sport", "Age", &Session::ActiveFlagIndex, "flag_b"},
                 {"Sport", "Picture", "Flag", &Session::ActiveSportIndex, "sport_b"}};
    for (const auto& c : cases) {
        load(c.scene);
        EXPECT_EQ(childNames("Canvas/Items"), (std::vector<std::string>{"Item0", "Item1"})) << c.scene;
        EXPECT_EQ(spriteOf(find("Canvas/Items/Item1")), c.sprite) << c.scene;
        tap("Canvas/Items/Item1");
        EXPECT_EQ(*c.field, 1) << c.scene;
        EXPECT_TRUE(waitForScene(c.next, 3)) << c.scene;
        load(c.scene);
        tap("Canvas/Back");
        EXPECT_TRUE(waitForScene(c.back, 3)) << c.scene;
    }
}

TEST_F(ChoiceTest, HairListShowsEachHairOnThePlayersFace) {
    Session::ActiveHairIndex = 1;
    load("Hair");
    EXPECT_EQ(childNames("Canvas/Items"), (std::vector<std::string>{"Item0", "Item1"}));
    for (int i = 0; i < 2; ++i) {
        auto* face = find("Canvas/Items/Item" + std::to_string(i))->getComponent<Face>();
        ASSERT_NE(face, nullptr);
        EXPECT_FALSE(face->body->gameObject().activeSelf());
        EXPECT_FALSE(face->cloth->gameObject().activeSelf());
        EXPECT_FALSE(face->faceOverlay->gameObject().activeSelf());
        EXPECT_TRUE(face->hair->gameObject().activeSelf());
        EXPECT_EQ(face->hair->sprite->name, i == 0 ? "hair_a" : "hair_b");
        EXPECT_EQ(face->faceMask->sprite->name, "mask_a");
    }
    EXPECT_EQ(Session::ActiveHairIndex, 1);
    tap("Canvas/Items/Item0");
    EXPECT_EQ(Session::ActiveHairIndex, 0);
    EXPECT_TRUE(waitForScene("Body", 3));
}

TEST_F(ChoiceTest, BodyListShowsEachBodyInTheSkinColourWithTheHair) {
    Session::ActiveHairIndex = 1;
    Session::ActiveSkinColor = {0.6f, 0.4f, 0.3f, 1};
    load("Body");
    auto* face = find("Canvas/Items/Item1")->getComponent<Face>();
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->body->gameObject().activeSelf());
    EXPECT_TRUE(face->cloth->gameObject().activeSelf());
    EXPECT_FALSE(face->faceOverlay->gameObject().activeSelf());
    EXPECT_EQ(face->hair->sprite->name, "hair_b");
    EXPECT_EQ(face->cloth->sprite->name, "cloth_b");
    EXPECT_EQ(face->body->color, Session::ActiveSkinColor);
    EXPECT_EQ(face->cloth->color, platform::Color::white());
    tap("Canvas/Items/Item1");
    EXPECT_EQ(Session::ActiveBodyIndex, 1);
    EXPECT_TRUE(waitForScene("Avatar", 3));
}

TEST_F(ChoiceTest, BackRoutes) {
    struct Case {
        const char* scene;
        const char* back;
    } cases[] = {{"Age", "Language"}, {"Hair", "Picture"}, {"Body", "Hair"}, {"Picture", "Sport"}};
    for (const auto& c : cases) {
        load(c.scene);
        tap("Canvas/Back");
        EXPECT_TRUE(waitForScene(c.back, 3)) << c.scene;
    }
}

TEST_F(ChoiceTest, PicturePassesThroughToHair) {
    load("Picture");
    tap("Canvas/SelectMask");
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Next"});
    EXPECT_TRUE(waitForScene("Hair", 3));
}
