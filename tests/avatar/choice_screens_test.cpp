// The language, age, flag, sport, hair and body screens on the fixture catalogue: three age
// groups, two flags, sports, hairs and bodies; table languages English and Arabic, catalogue
// languages Arabic, English and French.
#include "game_fixture.h"

#include <cstdlib>
#include <iterator>
#include <string>

#include "model/app_data.h"
#include "model/session.h"
#include "platform/core/scene.h"
#include "platform/i18n/arabic_shaper.h"
#include "platform/i18n/localization.h"
#include "screens/avatar/choice_table.h"
#include "screens/common/face.h"
#include "services/audio_controller.h"

using namespace Brightfield;

namespace {

// Gives every test the same neutral device locale and adds helpers that read child names and
// sprites from the loaded scene.
class ChoiceTest : public GameTest {
protected:
    void SetUp() override {
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", "C", 1);
        // Runs after the locale variables are set, so whatever the base fixture starts already
        // sees them. LC_ALL and LC_MESSAGES take precedence over LANG in the usual locale lookup;
        // with both removed, a test can choose the device language through LANG alone.
        GameTest::SetUp();
    }
    // A missing parent gives an empty list, the same as a parent without children, so a test that
    // expects names fails with a readable difference instead of a crash.
    static std::vector<std::string> childNames(const std::string& path) {
        std::vector<std::string> names;
        auto* parent = find(path, true);
        if (!parent) return names;
        for (const auto& child : parent->children()) names.push_back(child->name());
        return names;
    }
    // A missing object, Image or sprite gives "", which then shows up as a mismatch in the
    // comparison.
    static std::string spriteOf(platform::GameObject* object) {
        auto* image = object ? object->getComponent<platform::Image>() : nullptr;
        return image && image->sprite ? image->sprite->name : "";
    }
};

// What each list screen of the avatar choices does on the fixture catalogue, written out
// here on its own so that the table tests check the choice table against it.
struct ChoiceCase {
    const char* scene;
    size_t items;      // the length of its catalogue list
    // A pointer to the Session field itself, so one entry serves both to check the table's own
    // pointer and to read the value after a tap.
    int32_t* field;    // the Session field a tap sets
    const char* next;  // the scene after a tap
    const char* back;  // the scene Back goes to
    // Where an item shows its entry: the item's own Image, or this layer of its Face.
    platform::Ref<platform::Image> Face::*layer;
    const char* secondEntry;  // the sprite the second item shows
};

// The rows follow the order of the screens. Picture stands between Sport and Hair but is no list
// screen, so it appears only as a neighbour. The second age item shows "age_a" while the other
// lists show a "_b" sprite, which is why the name is written out for each row.
const ChoiceCase kChoices[] = {
    {"Age", 3, &Session::ActiveAgeIndex, "Flag", "Language", nullptr, "age_a"},
    {"Flag", 2, &Session::ActiveFlagIndex, "Sport", "Age", nullptr, "flag_b"},
    {"Sport", 2, &Session::ActiveSportIndex, "Picture", "Flag", nullptr, "sport_b"},
    {"Hair", 2, &Session::ActiveHairIndex, "Body", "Picture", &Face::hair, "hair_b"},
    {"Body", 2, &Session::ActiveBodyIndex, "Avatar", "Hair", &Face::cloth, "cloth_b"},
};

// Gives nullptr for a scene without a row; the caller asserts on it before reading the row.
const ChoiceRow* rowOf(const char* scene) {
    for (const ChoiceRow& row : ChoiceTable)
        if (SceneName(row.scene) == scene) return &row;
    return nullptr;
}

std::string shownSprite(const ChoiceCase& c, platform::GameObject* item) {
    if (!item) return "";
    if (!c.layer) {
        auto* image = item->getComponent<platform::Image>();
        return image && image->sprite ? image->sprite->name : "";
    }
    auto* face = item->getComponent<Face>();
    // The member pointer selects which layer of this Face to read: for the Hair row it is
    // face->hair, so the second item gives "hair_b", and for the Body row it is face->cloth.
    auto* layer = face ? (face->*c.layer).get() : nullptr;
    return layer && layer->sprite ? layer->sprite->name : "";
}

}  // namespace

// French is in the catalogue but not in the table, so it gets no button. The table lists English
// first and the catalogue Arabic first, so the expected order shows which of the two decides.
TEST_F(ChoiceTest, LanguageButtonsAreTableLanguagesInCatalogueOrder) {
    load("Language");
    frames(1);  // built on the first frame update
    EXPECT_EQ(childNames("Canvas/Languages"), (std::vector<std::string>{"Arabic", "English"}));
    auto* arabic = label("Canvas/Languages/Arabic");
    ASSERT_NE(arabic, nullptr);
    EXPECT_EQ(arabic->text, platform::shapeArabic("العربية"));
    // The line above would also hold if the shaper returned its input unchanged; this one rules
    // that out.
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
    // Entry 1 is English. With a small "e" it no longer equals the table's name, so only Arabic is
    // left. The catalogue is edited as a copy and must be put back with Replace before the screen
    // builds its list.
    catalogue.languages[1].language = "english";
    AppData::Replace(catalogue);
    load("Language");
    frames(1);
    EXPECT_EQ(childNames("Canvas/Languages"), (std::vector<std::string>{"Arabic"}));
}

// Changes LANG after SetUp has run, so the test also shows that the device language is read no
// earlier than that. Of "ar_EG.UTF-8" only the language part remains in the code "ar".
TEST_F(ChoiceTest, DeviceLanguageIsMadeCurrentWhenTheListIsBuilt) {
    ::setenv("LANG", "ar_EG.UTF-8", 1);
    load("Language");
    frames(1);
    EXPECT_EQ(platform::LocalizationManager::instance().currentLanguage().code, "ar");
    EXPECT_EQ(Session::ActiveLanguage, "");  // only a button sets it
}

// The button sets both the visit's language in Session and the current language of the
// localization manager; the device language alone sets only the second.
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
    // Gives a scene change time to happen, so that the check of the name below means something.
    frames(2);
    EXPECT_EQ(sceneName(), "Language");
}

TEST_F(ChoiceTest, EmptyLanguageTableLogsAndBuildsNothing) {
    // Empties the table before the load, because the screen reads it when it builds its buttons.
    // The expected outcome is a log line and an empty container.
    platform::LocalizationManager::instance().loadText("", "empty.csv");
    load("Language");
    frames(1);
    EXPECT_TRUE(platform::Log::contains("no languages have been created in the localization table"));
    EXPECT_TRUE(childNames("Canvas/Languages").empty());
}

// The first group opens a prompt instead of going on, yet its index is stored at once. Closing the
// prompt leaves the player on the screen, free to choose another group, and the third group leads
// on directly.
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
    // One sound for each of the two item taps; Close adds none.
    EXPECT_EQ(effects(), (std::vector<std::string>{"SFX_Next", "SFX_Next"}));
    EXPECT_TRUE(waitForScene("Flag", 3));
}

TEST_F(ChoiceTest, AgePromptAcceptGoesOnWithoutASound) {
    load("Age");
    tap("Canvas/Items/Item0");
    tap("Canvas/Prompt/Accept");
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Next"});  // the item's only
    EXPECT_TRUE(waitForScene("Flag", 3));
    // The index stored by the tap on the item is still there after Accept.
    EXPECT_EQ(Session::ActiveAgeIndex, 0);
}

TEST_F(ChoiceTest, AgeLabelsInArabicAreShapedAndRightToLeft) {
    // Set before the load, so the labels are built in Arabic from the start.
    Session::ActiveLanguage = "ar";
    load("Age");
    auto* text = label("Canvas/Items/Item0");
    EXPECT_TRUE(text->rtl);
    EXPECT_EQ(text->font, "NotoSansArabic");
    // Differs from the text in reading order, which shows that it was prepared for display; the
    // exact shaped form is not compared here.
    EXPECT_NE(text->text, "أقل من ١٠");
}

TEST_F(ChoiceTest, EveryListShowsTheTapHintAfterTwoSeconds) {
    for (const ChoiceRow& row : ChoiceTable) {
        std::string scene(SceneName(row.scene));
        load(scene);
        EXPECT_FALSE(find("Canvas/TapHand", true)->activeSelf()) << scene;
        // 118 frames are about 1.97 s and the four below bring it to about 2.03 s, so the two
        // checks stand on either side of the limit and do not depend on how the float sum rounds.
        // The wait starts anew with each load.
        frames(118);
        EXPECT_FALSE(find("Canvas/TapHand", true)->activeSelf()) << scene;
        frames(4);  // 2 s of 1/60 s steps (the float sum passes 2.0 on the 121st)
        EXPECT_TRUE(find("Canvas/TapHand", true)->activeSelf()) << scene;
    }
}

TEST_F(ChoiceTest, TheChoiceTableHasOneRowPerListScreen) {
    // The scene names in kChoices are all different, so equal sizes together with a row found for
    // each case mean that the table has no extra and no repeated row.
    ASSERT_EQ(std::size(ChoiceTable), std::size(kChoices));
    for (const ChoiceCase& c : kChoices) {
        const ChoiceRow* row = rowOf(c.scene);
        ASSERT_NE(row, nullptr) << c.scene;
        EXPECT_EQ(row->choice, c.field) << c.scene;
        EXPECT_EQ(SceneName(row->next), c.next) << c.scene;
        EXPECT_EQ(SceneName(row->previous), c.back) << c.scene;
        EXPECT_EQ(row->listSize(), c.items) << c.scene;
    }
}

// Runs the same course for each list: load, compare the items, tap the second one, then load again
// and go back. The second load is needed because the tap has already left the scene.
TEST_F(ChoiceTest, EveryListScreenShowsItsCatalogueStoresTheTapAndGoesOn) {
    for (const ChoiceCase& c : kChoices) {
        load(c.scene);
        auto* screen = platform::SceneManager::screen();
        ASSERT_NE(screen, nullptr) << c.scene;
        EXPECT_EQ(screen->typeName(), std::string(c.scene) + "Screen");
        std::vector<std::string> items;
        // Builds the expected names from the list length: two items give "Item0" and "Item1".
        for (size_t i = 0; i < c.items; ++i) items.push_back("Item" + std::to_string(i));
        EXPECT_EQ(childNames("Canvas/Items"), items) << c.scene;
        EXPECT_EQ(shownSprite(c, find("Canvas/Items/Item1")), c.secondEntry) << c.scene;
        tap("Canvas/Items/Item1");
        EXPECT_EQ(*c.field, 1) << c.scene;
        // Looks at the latest sound only, because effects() gathers the sounds of several taps.
        EXPECT_EQ(effects().back(), "SFX_Next") << c.scene;
        EXPECT_TRUE(waitForScene(c.next, 3)) << c.scene;
        load(c.scene);
        tap("Canvas/Back");
        EXPECT_EQ(effects().back(), "SFX_Back") << c.scene;
        EXPECT_TRUE(waitForScene(c.back, 3)) << c.scene;
    }
}

// Each case puts on the template the component that the other kind of row needs: the flag row
// binds an Image and gets a Face, the hair row binds a Face and gets an Image. The load itself
// still succeeds; the screen reports the problem and builds no items.
TEST_F(ChoiceTest, ATemplateWithoutTheRowsComponentIsReportedAndListsNothing) {
    struct Case {
        const char* screen;
        const char* component;  // on the template: not the one the row binds
    } cases[] = {{"FlagScreen", "Face"}, {"HairScreen", "Image"}};
    for (const auto& c : cases) {
        // Cleared for each case, so a message logged by the first cannot satisfy the checks of the
        // second.
        platform::Log::clear();
        // The scene text is joined from raw strings, with the component and the screen name put in
        // between; the container is present, so only the template is at fault.
        std::string scene = std::string(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
            "children": [{"name": "Items"},
                         {"name": "Item", "active": false,
                          "components": [{"type": ")") +
                            c.component + R"("}, {"type": "Button"}]},
                         {"name": "Screen", "components": [{"type": ")" +
                            c.screen + R"(",
                          "itemTemplate": "Canvas/Item", "itemContainer": "Canvas/Items"}]}]}]})";
        ASSERT_TRUE(platform::SceneManager::loadSceneFromText(scene, "Choice")) << c.screen;
        frames(1);
        EXPECT_TRUE(platform::Log::contains(std::string(c.screen) +
                                            ".itemTemplate: object \"Canvas/Item\" has no component"))
            << c.screen;
        EXPECT_TRUE(platform::Log::contains(std::string(c.screen) +
                                            ": the item template or its container is missing"))
            << c.screen;
        EXPECT_TRUE(childNames("Canvas/Items").empty()) << c.screen;
    }
}

// Here the template has the Image that the flag row binds, so the entries are listed; only the
// Button is absent, which is logged once the screen is built.
TEST_F(ChoiceTest, ItemsOfATemplateWithoutAButtonAreListedButCannotBeChosen) {
    ASSERT_TRUE(platform::SceneManager::loadSceneFromText(R"({"objects": [{"name": "Canvas",
        "components": [{"type": "Canvas"}],
        "children": [{"name": "Items", "rect": "fill"},
                     {"name": "Item", "active": false, "rect": "fill", "components": [{"type": "Image"}]},
                     {"name": "Screen", "components": [{"type": "FlagScreen",
                      "itemTemplate": "Canvas/Item", "itemContainer": "Canvas/Items"}]}]}]})",
                                                          "Flag"));
    frames(1);
    EXPECT_TRUE(platform::Log::contains("FlagScreen: the item template has no Button"));
    EXPECT_EQ(childNames("Canvas/Items"), (std::vector<std::string>{"Item0", "Item1"}));
    tap("Canvas/Items/Item1");
    frames(2);
    // A tap that worked would have stored 1 and led to Sport.
    EXPECT_EQ(Session::ActiveFlagIndex, 0);
    EXPECT_EQ(sceneName(), "Flag");
}

// Every item shows one hair on the player's face with the body, cloth and overlay layers switched
// off, so nothing but the hair differs from item to item.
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
    // Item0 shows hair 0 while the visit's choice is 1; building the list must leave that choice
    // alone, and only the tap below changes it.
    EXPECT_EQ(Session::ActiveHairIndex, 1);
    tap("Canvas/Items/Item0");
    EXPECT_EQ(Session::ActiveHairIndex, 0);
    EXPECT_TRUE(waitForScene("Body", 3));
}

// The hair comes from the visit's choice, the cloth from the item's own index, so every body is
// shown with the hair picked on the screen before.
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
    // The skin colour belongs to the body layer alone; the cloth stays white and so keeps its own
    // colours.
    EXPECT_EQ(face->cloth->color, platform::Color::white());
    tap("Canvas/Items/Item1");
    EXPECT_EQ(Session::ActiveBodyIndex, 1);
    EXPECT_TRUE(waitForScene("Avatar", 3));
}

// Picture has no row in the choice table, so the table-driven tests do not cover its buttons; this
// test and the next one do.
TEST_F(ChoiceTest, PictureBackGoesToSport) {
    load("Picture");
    tap("Canvas/Back");
    EXPECT_TRUE(waitForScene("Sport", 3));
}

// Choosing the mask plays the usual sound and leads to Hair, the scene whose Back button returns
// here.
TEST_F(ChoiceTest, PicturePassesThroughToHair) {
    load("Picture");
    tap("Canvas/SelectMask");
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Next"});
    EXPECT_TRUE(waitForScene("Hair", 3));
}
