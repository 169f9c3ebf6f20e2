// The attract and first screens, and new visits.
#include "game_fixture.h"

#include <chrono>
#include <thread>

#include "model/session.h"
#include "platform/core/time.h"
#include "platform/i18n/localization.h"
#include "platform/io/device.h"

using namespace Brightfield;

class StartScreensTest : public GameTest {};

TEST_F(StartScreensTest, AttractScreenStartsAVisitAndGoesToLanguage) {
    platform::Device::setUniqueIdentifier("tablet-7");
    // These values are set before the load to show which ones a new visit clears and which it
    // leaves for the next player.
    Session::ActiveLanguage = "ar";
    Session::ActiveFlagIndex = 1;
    Session::HasPlayedBefore = true;
    Session::RatingsGiven = {4};
    Session::StoryChosen = 3;
    load("FakeSplash");
    std::string first = Session::UserID;
    // The device part is the tablet's tag, never the device id.
    const std::string tag = platform::Device::tagIn(platform::Device::dataPath(), "tablet-7");
    ASSERT_EQ(tag.size(), 32u);
    // The time takes 23 characters, then come the bar and the 32 of the tag, 56 in all; the last
    // 33 are the bar and the tag.
    EXPECT_EQ(first.size(), std::string("yyyy-MM-dd HH:mm:ss.fff|").size() + 32);
    EXPECT_EQ(first.substr(first.size() - 33), "|" + tag);
    EXPECT_EQ(first.find("tablet-7"), std::string::npos);
    EXPECT_EQ(first[4], '-');
    EXPECT_EQ(first[10], ' ');
    EXPECT_EQ(first[19], '.');
    EXPECT_TRUE(platform::Log::contains(first));
    EXPECT_FALSE(Session::HasPlayedBefore);
    EXPECT_TRUE(Session::RatingsGiven.empty());
    EXPECT_EQ(Session::StoryChosen, 0);
    // The previous player's language and choices stand.
    EXPECT_EQ(platform::LocalizationManager::instance().currentLanguage().code, "ar");
    EXPECT_EQ(Session::ActiveFlagIndex, 1);
    // With the frame run by load this makes 26, about 0.43 s. The change must follow within ten
    // more, by 0.6 s.
    frames(25);
    EXPECT_EQ(sceneName(), "FakeSplash");
    EXPECT_TRUE(waitForScene("Language", 10));
    // The next player: another id, the same device part.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    load("FakeSplash");
    // The time part counts milliseconds, so without the pause two quick visits could get the same
    // id.
    EXPECT_NE(Session::UserID, first);
    EXPECT_EQ(Session::UserID.substr(Session::UserID.size() - 33), "|" + tag);
}

TEST_F(StartScreensTest, TotalTimePlayedIsRealTime) {
    load("FakeSplash");
    float start = Session::TotalTimePlayed();
    platform::Time::setTimeScale(0);
    frames(30);
    // 30 frames of 1/60 s are 0.5 s, counted even though game time stands still; 0.45 leaves room
    // for rounding.
    EXPECT_GT(Session::TotalTimePlayed(), start + 0.45f);
    platform::Time::setTimeScale(1);
}

TEST_F(StartScreensTest, FirstScreenButtons) {
    load("First");
    tap("Canvas/Play");
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Next"});
    EXPECT_TRUE(waitForScene("Story", 3));
    // Loaded again because Play has already left this screen.
    load("First");
    tap("Canvas/Back");
    EXPECT_TRUE(waitForScene("Avatar", 3));
}
