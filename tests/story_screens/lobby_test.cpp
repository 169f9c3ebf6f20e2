// The solo lobby between the story list and the dialogue.
#include "game_fixture.h"

#include "model/session.h"

using namespace Brightfield;

class LobbyTest : public GameTest {};

TEST_F(LobbyTest, PlayOfflineStartsTheStoryAlone) {
    // Both values start as the opposite of what solo play needs, so the checks after the tap can't
    // pass on defaults.
    Session::IsMultiplayer = true;
    Session::ActiveRole = Speakers::Coach;
    load("Lobby");
    tap("Canvas/PlayOffline");
    EXPECT_FALSE(Session::IsMultiplayer);
    EXPECT_EQ(Session::ActiveRole, Speakers::Athlete);
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Next"});
    EXPECT_TRUE(waitForScene("Dialogue", 3));
}

TEST_F(LobbyTest, BackReturnsToTheStories) {
    load("Lobby");
    tap("Canvas/Back");
    // The whole list is compared, so an extra or different sound fails as well.
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Back"});
    EXPECT_TRUE(waitForScene("Story", 3));
}
