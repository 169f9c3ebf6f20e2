/*
 * Checks the record built at the end of a visit and the reset that starts the next one. Session
 * holds static state shared by all tests: they fill its fields, call BuildAnalyticsRecord or
 * StartNewVisit, and compare the outcome. The record turns indices into catalogue names, the
 * chosen stories into binary text, and lists of numbers into truncated means. Because that state
 * outlives a test, tests that use it reset it first.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "model/analytics_record.h"
#include "model/app_data.h"
#include "model/new_visit.h"
#include "model/session.h"
#include "platform/base/log.h"

using namespace Brightfield;

namespace {

// Valid flag indices are 0 and 1, and valid sport indices 0 to 2; the tests below rely on these
// limits.
AppData catalogue() {
    AppData d;
    d.flags = {"flag_sun", "flag_wave"};
    d.sports = {"sport_football", "sport_tennis", "sport_running"};
    return d;
}

class AnalyticsRecordTest : public ::testing::Test {
protected:
    // Without the reset, a result would depend on which test ran before. Clearing the log makes
    // sure a message found later was written by this test.
    void SetUp() override {
        platform::Log::setQuiet(true);
        platform::Log::clear();
        Session::ResetAll();
    }
};

}  // namespace

TEST(AnalyticsText, Base2) {
    struct Case {
        int32_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {1, "1"},
                 {2, "10"},
                 {5, "101"},
                 {4, "100"},
                 {7, "111"},
                 {1 << 30, "1000000000000000000000000000000"}};
    for (const auto& c : cases) EXPECT_EQ(ToBase2(c.value), c.text) << c.value;
    // Negative values are written as their 32-bit two's complement pattern, so -1 is 32 ones with
    // no minus sign.
    EXPECT_EQ(ToBase2(-1), std::string(32, '1'));
}

TEST(AnalyticsText, TruncatedMean) {
    // An empty list gives 0 instead of dividing by zero. The last case adds up to 4294967294,
    // which does not fit in 32 bits, so the sum needs a wider type.
    struct Case {
        std::vector<int32_t> values;
        int32_t mean;
    } cases[] = {
        {{}, 0},        {{5, 4, 4}, 4},                          // 13 / 3
        {{1, -2}, 0},                                            // -1 / 2 truncated toward zero
        {{-3, -4}, -3},                                          // -7 / 2
        {{3}, 3},       {{2147483647, 2147483647}, 2147483647},  // no overflow in the sum
    };
    for (const auto& c : cases) EXPECT_EQ(TruncatedMean(c.values), c.mean);
}

TEST(AnalyticsText, FloatTextIsShortestRoundTrip) {
    EXPECT_EQ(FloatText(0.0f), "0");
    EXPECT_EQ(FloatText(12.5f), "12.5");
    EXPECT_EQ(FloatText(0.1f), "0.1");
    float v = 123.456f;
    // The text must carry enough digits to give back exactly the same float.
    EXPECT_EQ(std::stof(FloatText(v)), v);
}

TEST_F(AnalyticsRecordTest, EmptySessionHasZeroCounters) {
    Session::UserID = "2024-01-02 03:04:05.006|dev";
    Session::ActiveLanguage = "en";
    AppData d = catalogue();
    AnalyticsData r = BuildAnalyticsRecord(d, 0.0f);
    // Fatal, because the loop below indexes twelve entries.
    ASSERT_EQ(r.size(), 12u);
    // The order of the fields is checked along with their values. Flag and sport are not empty
    // here, since the reset indices of 0 select the first catalogue entries.
    const char* expected[][2] = {{"id", "2024-01-02 03:04:05.006|dev"},
                                 {"language", "en"},
                                 {"flag", "flag_sun"},
                                 {"sport", "sport_football"},
                                 {"avatar", ""},
                                 {"scenarios", "0"},
                                 {"rating", "0"},
                                 {"score", "0"},
                                 {"multiplayer", "0"},
                                 {"singleplayer", "0"},
                                 {"duration", "0"},
                                 {"age", "0"}};
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(r[i].first, expected[i][0]);
        EXPECT_EQ(r[i].second, expected[i][1]) << expected[i][0];
    }
}

TEST_F(AnalyticsRecordTest, PlayedSessionFields) {
    Session::ActiveFlagIndex = 1;
    Session::ActiveSportIndex = 2;
    Session::ActiveAgeIndex = 3;
    // Each story sets the bit of its index: 0 and 2 give 1 + 4 = 5, which the record writes as
    // 101.
    Session::MarkStoryChosen(0);
    Session::MarkStoryChosen(2);
    // The mean is 13 / 3, cut to 4. The answers below add up to -1, and -1 / 2 is cut toward zero
    // to give 0.
    Session::RatingsGiven = {5, 4, 4};
    Session::AnswersTaken = {1, -2};
    Session::SoloSessionsTaken = 2;
    Session::MultiplayerSessionsTaken = 1;
    Session::ActiveScreenshotUrl = "http://127.0.0.1:7350/i/abc.png";
    AppData d = catalogue();
    // The second argument becomes the duration field as it stands.
    AnalyticsData r = BuildAnalyticsRecord(d, 42.25f);
    EXPECT_EQ(FieldValue(r, "flag"), "flag_wave");
    EXPECT_EQ(FieldValue(r, "sport"), "sport_running");
    EXPECT_EQ(FieldValue(r, "scenarios"), "101");
    EXPECT_EQ(FieldValue(r, "rating"), "4");
    EXPECT_EQ(FieldValue(r, "score"), "0");
    EXPECT_EQ(FieldValue(r, "singleplayer"), "2");
    EXPECT_EQ(FieldValue(r, "multiplayer"), "1");
    // The avatar field carries the address of the screenshot.
    EXPECT_EQ(FieldValue(r, "avatar"), "http://127.0.0.1:7350/i/abc.png");
    EXPECT_EQ(FieldValue(r, "duration"), "42.25");
    EXPECT_EQ(FieldValue(r, "age"), "3");
}

TEST_F(AnalyticsRecordTest, IndexOutsideCatalogueGivesEmptyNameAndLogs) {
    // One index lies past the end and the other below zero, so both bounds are covered. The record
    // is still built, with an empty name in place of the entry.
    Session::ActiveFlagIndex = 7;
    Session::ActiveSportIndex = -1;
    AppData d = catalogue();
    AnalyticsData r = BuildAnalyticsRecord(d, 1.0f);
    EXPECT_EQ(FieldValue(r, "flag"), "");
    EXPECT_EQ(FieldValue(r, "sport"), "");
    EXPECT_TRUE(platform::Log::contains("Analytics: flag index 7 is not in the catalogue"));
    EXPECT_TRUE(platform::Log::contains("Analytics: sport index -1 is not in the catalogue"));
}

TEST_F(AnalyticsRecordTest, ANewVisitsRecordCarriesNoLinkOfThePreviousPlayer) {
    Session::ActiveScreenshotUrl = "http://host/i/old.png";
    Session::ActiveFlagIndex = 1;
    Session::RatingsGiven = {3};
    // Must come before the record is built: it clears the link and the ratings but leaves the flag
    // index, so flag_wave is still reported. With no ratings left, the mean is 0.
    StartNewVisit("2024-01-01 00:00:00.000|dev", 10.0f);
    AppData d = catalogue();
    AnalyticsData r = BuildAnalyticsRecord(d, 0.5f);
    EXPECT_EQ(FieldValue(r, "avatar"), "");
    EXPECT_EQ(FieldValue(r, "flag"), "flag_wave");
    EXPECT_EQ(FieldValue(r, "rating"), "0");
}

TEST(UserID, FormatIsUtcWithMilliseconds) {
    using namespace std::chrono;
    // 2024-03-05 07:08:09.012 UTC
    sys_days day = year{2024} / March / 5;
    // The sum is counted in milliseconds, while FormatUserID is given a system_clock time, whose
    // tick can differ by platform.
    auto t =
        time_point_cast<system_clock::duration>(day + hours{7} + minutes{8} + seconds{9} + milliseconds{12});
    // Parts are padded with zeros to a fixed width, so 12 milliseconds become 012.
    EXPECT_EQ(FormatUserID(t, "abc-123"), "2024-03-05 07:08:09.012|abc-123");
    auto midnight = time_point_cast<system_clock::duration>(sys_days{year{1999} / December / 31} + hours{23} +
                                                            minutes{59} + seconds{59} + milliseconds{999});
    // The last millisecond of a year must not round up into the next one, and an empty device part
    // still leaves the separator.
    EXPECT_EQ(FormatUserID(midnight, ""), "1999-12-31 23:59:59.999|");
}

TEST(UserID, NewVisitResetsCountersNotChoices) {
    platform::Log::setQuiet(true);
    // This test does not use the fixture, so it has to reset the shared state itself.
    Session::ResetAll();
    Session::HasPlayedBefore = true;
    Session::SoloSessionsTaken = 3;
    Session::MultiplayerSessionsTaken = 1;
    // Bits 0 and 2, meaning two stories were marked.
    Session::StoryChosen = 5;
    Session::RatingsGiven = {1};
    Session::AnswersTaken = {2};
    Session::ActiveFlagIndex = 4;
    Session::ActiveLanguage = "ar";
    StartNewVisit("id-1", 12.5f);
    EXPECT_FALSE(Session::HasPlayedBefore);
    EXPECT_EQ(Session::UserID, "id-1");
    EXPECT_EQ(Session::SoloSessionsTaken, 0);
    EXPECT_EQ(Session::MultiplayerSessionsTaken, 0);
    EXPECT_EQ(Session::StoryChosen, 0);
    EXPECT_TRUE(Session::RatingsGiven.empty());
    EXPECT_TRUE(Session::AnswersTaken.empty());
    // The second argument of StartNewVisit is kept as the starting time of the new visit.
    EXPECT_FLOAT_EQ(Session::TimeStartedPlaying, 12.5f);
    EXPECT_EQ(Session::ActiveFlagIndex, 4);
    EXPECT_EQ(Session::ActiveLanguage, "ar");
    EXPECT_TRUE(platform::Log::contains("id-1"));
}

TEST(UserID, NewVisitLeavesNothingOfThePreviousVisitor) {
    platform::Log::setQuiet(true);
    Session::ResetAll();
    // One texture is put into three Session fields, which raises its use count to 4 and lets the
    // last check detect a field that was not cleared.
    auto picture = std::make_shared<platform::Texture>(2, 2);
    Session::ActiveFaceSnap = picture;
    Session::ActiveFaceSnapUrl = "http://host/i/face.png";
    // This upload is finished and the one below has failed; both states must return to None.
    Session::ActiveFaceSnapUpload = UploadState::Done;
    Session::ActiveScreenshotTexture = picture;
    Session::ActiveScreenshotSize = {760, 940};
    Session::ActiveScreenshotUrl = "http://host/i/avatar.png";
    Session::ActiveScreenshotUpload = UploadState::Failed;
    Session::PartnerFaceIndex = 1;
    Session::PartnerHairIndex = 2;
    Session::PartnerBodyIndex = 3;
    Session::PartnerFlagIndex = 4;
    Session::PartnerSportIndex = 5;
    Session::PartnerFaceSnap = picture;
    Session::PartnerSkinColor = {0.5f, 0.4f, 0.3f, 1};
    Session::PartnerID = "partner-user";
    Session::IsMultiplayer = true;
    Session::ActiveFaceIndex = 2;
    Session::ActiveSkinColor = {0.9f, 0.8f, 0.7f, 1};
    // Saved before the call, because only the step of one is defined here, not the number itself.
    const uint64_t visit = Session::VisitNumber;

    StartNewVisit("id-2", 1.0f);

    EXPECT_EQ(Session::ActiveFaceSnap, nullptr);
    EXPECT_EQ(Session::ActiveFaceSnapUrl, "");
    EXPECT_EQ(Session::ActiveFaceSnapUpload, UploadState::None);
    EXPECT_EQ(Session::ActiveScreenshotTexture, nullptr);
    EXPECT_EQ(Session::ActiveScreenshotSize, Vector2{});
    EXPECT_EQ(Session::ActiveScreenshotUrl, "");
    EXPECT_EQ(Session::ActiveScreenshotUpload, UploadState::None);
    EXPECT_EQ(Session::PartnerFaceIndex, 0);
    EXPECT_EQ(Session::PartnerHairIndex, 0);
    EXPECT_EQ(Session::PartnerBodyIndex, 0);
    EXPECT_EQ(Session::PartnerFlagIndex, 0);
    EXPECT_EQ(Session::PartnerSportIndex, 0);
    EXPECT_EQ(Session::PartnerFaceSnap, nullptr);
    // The partner's skin colour falls back to fully transparent black, whereas the player's own
    // colour is kept below.
    EXPECT_EQ(Session::PartnerSkinColor, (platform::Color{0, 0, 0, 0}));
    EXPECT_EQ(Session::PartnerID, "");
    EXPECT_FALSE(Session::IsMultiplayer);
    // The next upload result belongs to another visit.
    EXPECT_EQ(Session::VisitNumber, visit + 1);
    // The avatar choices stay for the next player to change.
    EXPECT_EQ(Session::ActiveFaceIndex, 2);
    EXPECT_EQ(Session::ActiveSkinColor, (platform::Color{0.9f, 0.8f, 0.7f, 1}));
    // Only the local pointer remains, so the previous visitor's picture is freed when the test
    // ends.
    EXPECT_EQ(picture.use_count(), 1);  // no copy of the pictures is left in Session
}
