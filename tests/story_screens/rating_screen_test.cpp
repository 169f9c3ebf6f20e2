// The rating screen: stars shown by the value a star button passes, the count recorded.
#include "game_fixture.h"

#include "model/session.h"
#include "screens/story/rating_screen.h"

using namespace Brightfield;

namespace {

class RatingTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // Port 1 on the loopback address keeps the upload that a confirmation starts on this
        // machine.
        Session::AnalyticsURL = "http://127.0.0.1:1/analytics";
        load("Rating");
    }
    // Null when the current screen is of another type, so Rating has to be loaded before a test
    // calls through it.
    RatingScreen* screen() { return dynamic_cast<RatingScreen*>(BaseScreen::Instance()); }
    // Draws the five star objects as text, '*' for an active one: a rating of 3 reads "***..".
    static std::string stars() {
        std::string s;
        for (int i = 1; i <= 5; ++i)
            s += find("Canvas/Star" + std::to_string(i), true)->activeSelf() ? '*' : '.';
        return s;
    }
    static bool yesShown() { return find("Canvas/Yes", true)->activeSelf(); }
};

}  // namespace

TEST_F(RatingTest, StartsWithNoStarsAndNoConfirm) {
    EXPECT_EQ(stars(), ".....");
    EXPECT_FALSE(yesShown());
}

TEST_F(RatingTest, RateAndConfirm) {
    // Ratings are clamped to 0..5 both on screen and in the record: 7 shows and records five
    // stars, -2 none and 0. A rating of 0 still brings up the confirm button.
    struct Case {
        int value;
        const char* stars;
        int recorded;
    } cases[] = {{3, "***..", 3}, {7, "*****", 5}, {0, ".....", 0}, {-2, ".....", 0}, {1, "*....", 1}};
    // The record grows by one entry per confirmation and is never reset between cases, so after
    // the third case it is {3, 5, 0}.
    std::vector<int32_t> expected;
    for (const auto& c : cases) {
        load("Rating");
        screen()->Rate(c.value);
        EXPECT_EQ(stars(), c.stars) << c.value;
        EXPECT_TRUE(yesShown()) << c.value;
        screen()->Yes();
        expected.push_back(c.recorded);
        EXPECT_EQ(Session::RatingsGiven, expected) << c.value;
        EXPECT_TRUE(waitForScene("Story", 3));
    }
}

TEST_F(RatingTest, StarButtonsThenYesSendAnalyticsAndReturn) {
    tap("Canvas/Rate4");
    EXPECT_EQ(stars(), "****.");
    tap("Canvas/Rate2");  // another star changes the rating
    EXPECT_EQ(stars(), "**...");
    tap("Canvas/Yes");
    // Only the rating standing at the confirmation is recorded; the earlier 4 leaves no entry.
    EXPECT_EQ(Session::RatingsGiven, std::vector<int32_t>{2});
    EXPECT_TRUE(platform::Log::contains("Start Upload Analytics"));
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Next"});
    EXPECT_TRUE(waitForScene("Story", 3));
}

TEST_F(RatingTest, BackStays) {
    tap("Canvas/Back");
    EXPECT_TRUE(platform::Log::contains("No back to dialogue"));
    EXPECT_EQ(effects(), std::vector<std::string>{"SFX_Back"});
    // A few frames give a wrongly started scene change the time to show.
    frames(3);
    EXPECT_EQ(sceneName(), "Rating");
}
