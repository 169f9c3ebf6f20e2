// The story screen: greeting reveal, the list, and the closing exchange of a returning
// player, frame by frame. Fixture keys: firstText "Greet_First" (Hi), texts "Greet_Again"
// (Back), "Reply" (Ok), "Second" (Two), "Suggest" (Bye).
#include "game_fixture.h"

#include "model/session.h"
#include "platform/core/scene.h"
#include "screens/story/story_screen.h"

using namespace Brightfield;

namespace {

class StoryTest : public GameTest {
protected:
    StoryScreen* screen() { return dynamic_cast<StoryScreen*>(BaseScreen::Instance()); }
    // A tap on the screen away from every button.
    void tapScreen() { tapAt({60, 60}); }
    static std::vector<std::string> items() {
        std::vector<std::string> names;
        for (const auto& child : find("Canvas/Items", true)->children()) names.push_back(child->name());
        return names;
    }
    static bool shown(const std::string& path) {
        auto* object = find(path, true);
        return object && object->activeInHierarchy();
    }
    void runReveal() { frames(10); }
};

}  // namespace

TEST_F(StoryTest, FirstTimeGreetingRevealsThenListsTheStories) {
    load("Story");
    auto* sentence = label("Canvas/Bubble/Sentence");
    // Frame 1 of the reveal: nothing visible yet, the whole text laid out transparent.
    EXPECT_EQ(sentence->text, "<color=#00000000>Hi</color>");
    EXPECT_TRUE(screen()->isTweening);
    frames(1);
    EXPECT_EQ(sentence->text, "H<color=#00000000>i</color>");
    frames(1);
    EXPECT_EQ(sentence->text, "Hi");
    EXPECT_FALSE(screen()->isTweening);
    EXPECT_TRUE(screen()->isChoosing);
    EXPECT_EQ(items(), (std::vector<std::string>{"Story0", "Story1"}));
    EXPECT_EQ(label("Canvas/Items/Story1")->text, "Story B");
    EXPECT_EQ(label("Canvas/Header")->text, "Choose a story");
    EXPECT_FALSE(shown("Canvas/Bubble2"));
    // No tap hint follows the greeting.
    frames(150);
    EXPECT_FALSE(shown("Canvas/TapHand"));
    // Taps on the screen do nothing while choosing.
    tapScreen();
    EXPECT_TRUE(effects().empty());
}

TEST_F(StoryTest, ChoosingAStoryOpensTheLobby) {
    load("Story");
    runReveal();
    tap("Canvas/Items/Story1");
    EXPECT_EQ(Session::ActiveStoryIndex, 1);
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Next"});
    EXPECT_TRUE(waitForScene("Lobby", 3));
}

TEST_F(StoryTest, TapDuringTheGreetingShowsItWholeAndTheList) {
    Session::HasPlayedBefore = true;
    load("Story");
    tapScreen();  // pressed in the next frame: "B" is showing
    EXPECT_EQ(label("Canvas/Bubble/Sentence")->text, "Back");
    EXPECT_FALSE(screen()->isTweening);
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Next"});
    EXPECT_EQ(items(), (std::vector<std::string>{"Story0", "Story1", "StoryNone"}));
}

TEST_F(StoryTest, ReturningPlayerGetsTheNoneChoice) {
    Session::HasPlayedBefore = true;
    load("Story");
    runReveal();
    EXPECT_EQ(label("Canvas/Bubble/Sentence")->text, "Back");
    auto* none = label("Canvas/Items/StoryNone");
    EXPECT_EQ(none->text, "No more stories");
    EXPECT_EQ(none->color, *platform::Color::fromHex("#0068A6"));
    // It shows as a button of its own: an opaque card with the text centred on it.
    EXPECT_EQ(find("Canvas/Items/StoryNone")->getComponent<platform::Image>()->color.a, 1.0f);
    EXPECT_EQ(none->rect().anchoredPosition.x, 0.0f);
}

TEST_F(StoryTest, ClosingExchangeStepByStep) {
    Session::HasPlayedBefore = true;
    load("Story");
    runReveal();
    tap("Canvas/Items/StoryNone");
    // Reply: the list goes, the header empties, the mascot answers in the first bubble.
    EXPECT_EQ(screen()->currentTextIndex, 1);
    EXPECT_FALSE(screen()->isChoosing);
    EXPECT_FALSE(shown("Canvas/Items"));
    EXPECT_EQ(label("Canvas/Header")->text, "");
    runReveal();
    EXPECT_EQ(label("Canvas/Bubble/Sentence")->text, "Ok");
    EXPECT_EQ(screen()->currentTextIndex, 2);
    // The tap hint 2 s after the reply is whole.
    EXPECT_FALSE(shown("Canvas/TapHand"));
    frames(125);
    EXPECT_TRUE(shown("Canvas/TapHand"));
    tapScreen();
    // Second line: both bubbles show, the reply stays.
    EXPECT_FALSE(shown("Canvas/TapHand"));
    EXPECT_TRUE(shown("Canvas/Bubble2"));
    EXPECT_TRUE(shown("Canvas/Bubble"));
    EXPECT_EQ(label("Canvas/Bubble/Sentence")->text, "Ok");
    runReveal();
    EXPECT_EQ(label("Canvas/Bubble2/Sentence2")->text, "Two");
    EXPECT_EQ(screen()->currentTextIndex, 3);
    tapScreen();
    // Suggestion: the mascot and both bubbles go.
    EXPECT_FALSE(shown("Canvas/Mascot"));
    EXPECT_FALSE(shown("Canvas/Bubble"));
    EXPECT_FALSE(shown("Canvas/Bubble2"));
    EXPECT_TRUE(shown("Canvas/SuggestionBox"));
    runReveal();
    EXPECT_EQ(label("Canvas/SuggestionBox/Suggestion")->text, "Bye");
    EXPECT_EQ(screen()->currentTextIndex, 4);
    tapScreen();
    EXPECT_TRUE(waitForScene("Avatar2", 3));
}

TEST_F(StoryTest, ReplyFinishedByATapGetsNoHint) {
    Session::HasPlayedBefore = true;
    load("Story");
    runReveal();
    tap("Canvas/Items/StoryNone");
    tapScreen();  // during the two-letter reply
    EXPECT_EQ(label("Canvas/Bubble/Sentence")->text, "Ok");
    EXPECT_EQ(screen()->currentTextIndex, 2);
    frames(150);
    EXPECT_FALSE(shown("Canvas/TapHand"));
}

TEST_F(StoryTest, MissingTextKeysStopTheStepWithALogLine) {
    Session::HasPlayedBefore = true;
    load("Story");
    screen()->texts.resize(1);
    runReveal();
    tap("Canvas/Items/StoryNone");
    EXPECT_TRUE(platform::Log::contains("StoryScreen: texts has no entry 1"));
    frames(3);
    EXPECT_EQ(sceneName(), "Story");
}

TEST_F(StoryTest, BackGoesToTheAvatar) {
    load("Story");
    runReveal();
    tap("Canvas/Back");
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Back"});
    EXPECT_TRUE(waitForScene("Avatar", 3));
}
