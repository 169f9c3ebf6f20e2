// Who counts as present in a lobby's room: "Info" ages by the server's clock, the own
// refresh, and a roster whose players go once they stop refreshing. Times in milliseconds;
// a poll period of 5 s (refresh from 5 s, stale after 15 s) unless a case says otherwise.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "screens/lobby/lobby_presence.h"

using namespace Brightfield::Lobby;

namespace {

constexpr int64_t kNow = 1800000000000;

TEST(PresenceRules, TheTimesFollowThePollPeriod) {
    PresenceTimes five = TimesFor(5.0f);
    EXPECT_EQ(five.refreshAfterMs, 5000);
    EXPECT_EQ(five.staleAfterMs, 15000);
    EXPECT_EQ(TimesFor(0.05f).staleAfterMs, 150);
    // A period that is no time at all makes every "Info" but one of this instant stale.
    EXPECT_EQ(TimesFor(-1.0f).staleAfterMs, 0);
    EXPECT_EQ(TimesFor(std::numeric_limits<float>::quiet_NaN()).staleAfterMs, 0);
}

struct AgeCase {
    const char* name;
    int64_t msAgo;  // negative: dated after the reply
    bool stale;
    bool dueForRefresh;
};

// Names a case in the test output.
void PrintTo(const AgeCase& c, std::ostream* os) { *os << c.name; }

class InfoAge : public testing::TestWithParam<AgeCase> {};

TEST_P(InfoAge, IsJudgedAgainstTheReplysTime) {
    const AgeCase& c = GetParam();
    const PresenceTimes times = TimesFor(5.0f);
    EXPECT_EQ(IsStale(kNow - c.msAgo, kNow, times), c.stale);
    EXPECT_EQ(IsDueForRefresh(kNow - c.msAgo, kNow, times), c.dueForRefresh);
}

INSTANTIATE_TEST_SUITE_P(
    Ages, InfoAge,
    testing::Values(AgeCase{"JustSent", 0, false, false}, AgeCase{"UnderAPeriod", 4999, false, false},
                    AgeCase{"APeriod", 5000, false, true}, AgeCase{"TwoPeriods", 10000, false, true},
                    AgeCase{"ThreePeriods", 15000, false, true}, AgeCase{"JustPastThree", 15001, true, true},
                    AgeCase{"AMinute", 60000, true, true},
                    // A message dated after the reply (a clock step on the server) counts as new.
                    AgeCase{"AfterTheReply", -60000, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PresenceRules, APlayerWhoRefreshesStaysPresent) {
    const PresenceTimes times = TimesFor(5.0f);
    Roster roster;
    roster.note("b", kNow);
    for (int64_t t = kNow; t <= kNow + 60000; t += 5000) {
        // b sends a new "Info" every two polls; an older one listed beside it changes nothing.
        if ((t - kNow) % 10000 == 0) roster.note("b", t);
        roster.note("b", kNow);
        EXPECT_TRUE(roster.dropStale(t, times).empty()) << t - kNow;
        EXPECT_TRUE(roster.present("b", t, times));
    }
    EXPECT_EQ(roster.newest("b"), kNow + 60000);
}

TEST(PresenceRules, APlayerWhoStopsRefreshingGoesAndComesBackWithANewInfo) {
    const PresenceTimes times = TimesFor(5.0f);
    Roster roster;
    roster.note("b", kNow);
    roster.note("c", kNow);
    roster.note("c", kNow + 10000);
    EXPECT_TRUE(roster.dropStale(kNow + 15000, times).empty());
    // b's last "Info" is past three poll periods; c refreshed.
    EXPECT_EQ(roster.dropStale(kNow + 15001, times), std::vector<std::string>{"b"});
    EXPECT_FALSE(roster.present("b", kNow + 15001, times));
    EXPECT_FALSE(roster.newest("b"));
    EXPECT_TRUE(roster.present("c", kNow + 15001, times));
    // Its "Info" left behind, listed again, does not bring it back.
    roster.note("b", kNow);
    EXPECT_EQ(roster.dropStale(kNow + 16000, times), std::vector<std::string>{"b"});
    // A new one does.
    roster.note("b", kNow + 16000);
    EXPECT_TRUE(roster.present("b", kNow + 16000, times));
}

TEST(PresenceRules, AnInfoAlreadyStaleWhenFirstReadNeverCounts) {
    const PresenceTimes times = TimesFor(5.0f);
    Roster roster;
    roster.note("dead", kNow - 60000);
    EXPECT_FALSE(roster.present("dead", kNow, times));
    EXPECT_EQ(roster.dropStale(kNow, times), std::vector<std::string>{"dead"});
    EXPECT_FALSE(roster.present("nobody", kNow, times));
}

}  // namespace
