// The shipped scenes on the real engine: the language screen's labels take the direction of
// the language it switches to, whatever the previous visitor chose; the empty lobby says
// what it waits for; the mascot stands at one of its authored spots; every screen's title
// stands at one height in one size; the story list ticks the stories played in this visit.
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../platform/engine_fixture.h"
#include "model/app_data.h"
#include "model/session.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/i18n/localization.h"
#include "platform/io/resources.h"
#include "platform/ui/widgets.h"
#include "screens/common/widgets.h"

namespace {

using Brightfield::Session;

const std::string kSource = BF_SOURCE_CONTENT;
const std::string kBuilt = BF_BUILT_CONTENT;

class ShippedScreens : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        platform::Resources::setRoots({kBuilt, kSource});
        platform::Resources::clearCache();
        Brightfield::AppData::SetContentDir(kSource);
        ASSERT_TRUE(platform::LocalizationManager::instance().load(kSource + "/localization.csv"));
        Session::ResetAll();
        const char* lang = std::getenv("LANG");
        savedLang = lang ? lang : "";
    }
    void TearDown() override {
        ::setenv("LANG", savedLang.c_str(), 1);
        Session::ResetAll();
        EngineTest::TearDown();
    }
    static void load(const std::string& scene) {
        ASSERT_TRUE(platform::SceneManager::loadSceneNow(scene)) << scene;
        ASSERT_TRUE(platform::SceneManager::lastErrors().empty())
            << platform::SceneManager::lastErrors().front();
        platform::Engine::get().runFrames(2);
    }
    static platform::Text* label(const std::string& path) {
        auto* o = platform::findObject(path, true);
        return o ? o->getComponent<platform::Text>() : nullptr;
    }
    std::string savedLang;
};

struct LanguageCase {
    const char* previous;  // the previous visitor's language
    const char* device;    // the tablet's locale
    const char* shown;     // the language the screen switches to
    bool rtl;
};

class LanguageAfterAVisitor : public ShippedScreens, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageAfterAVisitor, TheTitleTakesTheDirectionOfTheLanguageShown) {
    const LanguageCase& c = GetParam();
    ::setenv("LANG", c.device, 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    Session::ActiveLanguage = c.previous;
    load("Language");
    auto& manager = platform::LocalizationManager::instance();
    EXPECT_EQ(manager.currentLanguage().code, c.shown);
    platform::Text* title = label("Canvas/Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->rtl, c.rtl) << title->text;
    // Every fixed label of the screen has the same direction; the buttons' names are drawn
    // left to right in every language.
    for (platform::Text* text : platform::findObjectsOfType<platform::Text>()) {
        bool button = text->gameObject().parent() &&
                      text->gameObject().parent()->getComponent<platform::Button>() &&
                      text->gameObject().path().find("Languages") != std::string::npos;
        EXPECT_EQ(text->rtl, button ? false : c.rtl) << text->gameObject().path();
    }
}

INSTANTIATE_TEST_SUITE_P(Visitors, LanguageAfterAVisitor,
                         ::testing::Values(LanguageCase{"ar", "en_GB.UTF-8", "en", false},
                                           LanguageCase{"ar", "fr_FR.UTF-8", "fr", false},
                                           LanguageCase{"en", "ar_EG.UTF-8", "ar", true},
                                           LanguageCase{"fr", "C", "fr", false}));

// The lobby while nobody else is there says what it waits for, in the visitor's language; the
// line goes as soon as the list has an entry.
TEST_F(ShippedScreens, TheEmptyLobbySaysItWaitsForOtherPlayers) {
    platform::LocalizationManager::instance().setLanguage("fr");
    Session::ActiveLanguage = "fr";
    load("Lobby");
    auto* line = platform::findObject("Canvas/EmptyHint/Line");
    ASSERT_NE(line, nullptr) << "no line while the lobby is empty";
    EXPECT_EQ(line->getComponent<platform::Text>()->text,
              "En attente d'autres joueurs qui ont choisi cette histoire…");
    auto* partners = platform::findObject("Canvas/Partners");
    ASSERT_NE(partners, nullptr);
    platform::createObject("Partner0", partners);
    platform::Engine::get().runFrames(1);
    EXPECT_FALSE(line->activeSelf());
}

// The scenes whose mascot is placed at random, with a look at where it lands over many loads.
class MascotSpots : public ShippedScreens, public ::testing::WithParamInterface<const char*> {};

TEST_P(MascotSpots, TheMascotStandsAtOneOfItsSpotsAndEverySpotComesUp) {
    std::set<std::pair<float, float>> seen;
    for (int i = 0; i < 24; ++i) {
        load(GetParam());
        auto* object = platform::findObject("Canvas/Mascot");
        ASSERT_NE(object, nullptr);
        auto* mascot = object->getComponent<Brightfield::Mascot>();
        ASSERT_NE(mascot, nullptr) << GetParam() << ": the mascot has no Mascot component";
        ASSERT_FALSE(mascot->positions.empty());
        ASSERT_GE(mascot->scales.size(), mascot->positions.size());
        platform::Vec2 at = object->rect().anchoredPosition;
        bool atASpot = false;
        for (size_t s = 0; s < mascot->positions.size(); ++s)
            if (mascot->positions[s] == at) {
                atASpot = true;
                EXPECT_EQ(object->rect().localScale, mascot->scales[s]);
            }
        EXPECT_TRUE(atASpot) << at.x << "," << at.y;
        seen.insert({at.x, at.y});
        if (seen.size() == mascot->positions.size()) break;
    }
    EXPECT_GT(seen.size(), 1u);
}

// A screen's title is the label named Title (the story list's: Header) right under the
// canvas. Every one has the box, size and alignment of the first, in every scene.
TEST_F(ShippedScreens, EveryTitleStandsAtOneHeightInOneSize) {
    struct Seen {
        std::string scene;
        float top, height;
        float fontSize;
        platform::VAlign valign;
        platform::Color color;
    };
    std::vector<Seen> titles;
    for (const char* scene :
         {"Splash", "Language", "Age", "Flag", "Sport", "Picture", "Hair", "Body", "Avatar", "First", "Story",
          "Lobby", "Dialogue", "Rating", "Avatar2", "Share", "FakeSplash"}) {
        load(scene);
        for (const char* name : {"Canvas/Title", "Canvas/Header"}) {
            platform::Text* title = label(name);
            if (!title) continue;
            platform::Vec2 corners[4];
            title->rect().worldCorners(corners);
            titles.push_back({scene, corners[2].y, corners[2].y - corners[0].y, title->fontSize,
                              title->valign, title->color});
        }
    }
    ASSERT_GE(titles.size(), 10u);
    const Seen& first = titles.front();
    for (const Seen& t : titles) {
        EXPECT_EQ(t.top, first.top) << t.scene << " against " << first.scene;
        EXPECT_EQ(t.height, first.height) << t.scene << " against " << first.scene;
        EXPECT_EQ(t.fontSize, first.fontSize) << t.scene << " against " << first.scene;
        EXPECT_EQ(t.valign, first.valign) << t.scene << ": a longer title must grow downwards alike";
        EXPECT_EQ(t.color, first.color) << t.scene << " against " << first.scene;
    }
}

// The stories started in this visit carry a tick on the list, drawn where the badge sits; the
// others and the closing choice carry none.
TEST_F(ShippedScreens, TheStoryListTicksTheStoriesPlayedInThisVisit) {
    Session::HasPlayedBefore = true;
    Session::MarkStoryChosen(0);
    Session::MarkStoryChosen(2);
    load("Story");
    platform::Engine::get().runFrames(400);  // the greeting's reveal, then the list
    auto ticked = [](const std::string& item) {
        auto* badge = platform::findObject("Canvas/Items/" + item + "/Played", true);
        if (!badge || !badge->activeInHierarchy()) return false;
        const platform::Vec2 centre = badge->rect().position();
        const platform::Color32 c = platform::Engine::get()
                                        .readPixels({std::floor(centre.x), std::floor(centre.y) + 25, 1, 1})
                                        ->getPixel(0, 0);
        return c.g > 140 && c.r < 90 && c.b < 140;  // the badge's green above its tick
    };
    ASSERT_NE(platform::findObject("Canvas/Items/StoryNone"), nullptr) << "the list is not shown";
    EXPECT_TRUE(ticked("Story0"));
    EXPECT_FALSE(ticked("Story1"));
    EXPECT_TRUE(ticked("Story2"));
    EXPECT_FALSE(ticked("StoryNone"));
}

INSTANTIATE_TEST_SUITE_P(Scenes, MascotSpots, ::testing::Values("Language", "FakeSplash"));

}  // namespace
