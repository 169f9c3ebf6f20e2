/*
 * Checks plain data code with no engine start: the scene names, parsing and lookups of the content
 * catalogue, and the session's story bits. Catalogues are built by hand or parsed from JSON inside
 * the test, so they share no data. The log and the session are static and outlive a test, so parse
 * tests look for messages that begin with their own file name, and the session test resets the
 * session first.
 */
#include <gtest/gtest.h>

#include "model/app_data.h"
#include "model/scenes.h"
#include "model/session.h"
#include "platform/base/log.h"

using namespace Brightfield;

namespace {

AppData languages(std::initializer_list<const char*> names) {
    AppData d;
    for (const char* n : names) d.languages.push_back({n, std::string("font_") + n, "", ""});
    return d;
}

}  // namespace

TEST(Scenes, NamesRoundTripForEveryValue) {
    // Casts the integers below SceneCount, so scene values must run from 0 without gaps, and a
    // scene added without a name fails here.
    for (int32_t i = 0; i < SceneCount; ++i) {
        auto name = SceneName(static_cast<Scenes>(i));
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(SceneFromName(name), static_cast<Scenes>(i));
    }
    EXPECT_EQ(SceneName(Scenes::Lobby), "Lobby");
    EXPECT_EQ(SceneName(Scenes::Avatar2), "Avatar2");
    // Together with the loop this keeps SceneCount at 17 or less: a scene numbered 17 would need a
    // name there and none here.
    EXPECT_TRUE(SceneName(static_cast<Scenes>(17)).empty());
    EXPECT_FALSE(SceneFromName("lobby").has_value());
}

TEST(AppData, GetLanguageDataContainsRule) {
    // The order matters: "english uk" contains both "English" and "English UK", and the entry
    // listed first is expected. The catalogue name is looked for inside the query, not the
    // reverse, so an empty query finds nothing.
    AppData d = languages({"English", "Arabic", "English UK"});
    struct Case {
        const char* query;
        const char* expected;  // nullptr: none
    } cases[] = {
        {"english", "English"},                                          // case ignored on both sides
        {"ARABIC", "Arabic"},      {"Modern Arabic (Egypt)", "Arabic"},  // other letters around it
        {"english uk", "English"},                                       // two match: the earlier wins
        {"French", nullptr},       {"", nullptr},
    };
    for (const auto& c : cases) {
        const LanguageData* found = d.getLanguageData(c.query);
        if (c.expected == nullptr) EXPECT_EQ(found, nullptr) << c.query;
        else {
            ASSERT_NE(found, nullptr) << c.query;
            EXPECT_EQ(found->language, c.expected) << c.query;
        }
    }
}

TEST(AppData, ParseReadsEveryArrayAndSkipsBadEntries) {
    platform::Log::setQuiet(true);
    const char* json = R"({
      "languages": [{"language": "English", "font": "NotoSans", "btnSprite": "btn_en"},
                    {"font": "NotoSans"}],
      "faces": [{"name": "round", "overlay": "o", "outline": "l", "mask": "m", "thumb": "t"}],
      "skins": ["#FFE0BDFF", "not a colour", "#8D5524"],
      "hairs": ["hair_a", 3, "hair_b"],
      "bodies": [{"body": "b", "cloth": "c", "thumb": "t"}],
      "flags": ["flag_a"], "sports": ["sport_a", "sport_b"], "backgrounds": ["bg_a"],
      "scenarios": [{"scenario": "NoSuchSheet", "roles": ["Athlete", "Coach"], "btnSprite": "s"}],
      "ages": [{"age": "Age_0", "btnSprite": "a0"}, {"age": "Age_1", "btnSprite": "a1"}]
    })";
    AppData d = AppData::Parse(json, BF_TEST_FIXTURES, "catalogue.json");
    // The second entry has a font but no language, and is dropped whole.
    ASSERT_EQ(d.languages.size(), 1u);
    EXPECT_EQ(d.languages[0].font, "NotoSans");
    ASSERT_EQ(d.skins.size(), 2u);
    // After the bad colour is dropped, skins[1] is "#8D5524", the third in the JSON. It has no
    // alpha digits and must come out opaque. The log message below counts by JSON position
    // instead, so its skins[1] is the rejected text.
    EXPECT_FLOAT_EQ(d.skins[1].a, 1.0f);
    EXPECT_EQ(d.hairs, (std::vector<std::string>{"hair_a", "hair_b"}));
    ASSERT_EQ(d.scenarios.size(), 1u);
    ASSERT_NE(d.scenarios[0].scenario, nullptr);
    EXPECT_TRUE(d.scenarios[0].scenario->dataArray.empty());  // a missing sheet has no rows
    EXPECT_EQ(d.ages.size(), 2u);
    EXPECT_TRUE(platform::Log::contains("catalogue.json: languages[1]: missing text \"language\""));
    EXPECT_TRUE(platform::Log::contains("catalogue.json: skins[1] is not a colour"));
}

TEST(AppData, BadFileGivesEmptyCatalogue) {
    platform::Log::setQuiet(true);
    AppData d = AppData::Parse("[1, 2", ".", "broken.json");
    EXPECT_TRUE(d.languages.empty());
    EXPECT_TRUE(d.scenarios.empty());
    EXPECT_TRUE(platform::Log::contains("broken.json: not a JSON object"));
}

TEST(AppData, AtChecksIndices) {
    std::vector<std::string> v{"a", "b"};
    // The result points at the element in the vector itself, so it holds good no longer than the
    // vector stays unchanged.
    EXPECT_EQ(AppData::At(v, 1), &v[1]);
    EXPECT_EQ(AppData::At(v, 2), nullptr);
    EXPECT_EQ(AppData::At(v, -1), nullptr);
}

TEST(Session, StoryChosenIsOneBitPerStory) {
    Session::ResetAll();
    Session::MarkStoryChosen(0);
    Session::MarkStoryChosen(2);
    // Story 0 sets bit 1 and story 2 sets bit 4, together 5.
    EXPECT_EQ(Session::StoryChosen, 5);
    Session::StoryChosen = 0;
    Session::MarkStoryChosen(2);
    Session::MarkStoryChosen(2);
    // Marking story 2 twice leaves 4; adding instead of setting the bit would give 8.
    EXPECT_EQ(Session::StoryChosen, 4);
    Session::MarkStoryChosen(-1);
    Session::MarkStoryChosen(40);
    // Numbers without a bit of their own must leave the value alone; shifting a 32-bit integer by
    // -1 or 40 places is undefined in C++.
    EXPECT_EQ(Session::StoryChosen, 4);
    // Read back one story at a time.
    for (int story : {-1, 0, 1, 3, 31, 40}) EXPECT_FALSE(Session::StoryWasChosen(story)) << story;
    EXPECT_TRUE(Session::StoryWasChosen(2));
}
