// The inbox session and the awaited inbox calls against a hub on loopback: polls on the first
// free frame and then once a period, never two at once and never while another call of the
// session is out; a message is delivered once per visit; failures are reported with the
// call's name; a call that never ends is given up and its late end changes nothing.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "online_fixture.h"
#include "platform/core/routine.h"
#include "services/online/inbox_call.h"
#include "services/online/inbox_session.h"
#include "services/online/nakama_service.h"
#include "services/online/partner_inbox.h"

using namespace Brightfield;
using platform::Json;

namespace {

constexpr float kStep = 1.0f / 60;
constexpr const char* kRoom = "session_story";

class InboxSessionTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        connectToNewHub(hub);
        if (HasFatalFailure()) return;
        peer = std::make_unique<Peer>(hub->port(), "peer-tablet-01");

        session.pollPeriod = 0.1f;
        session.startPoll = [this] {
            ++pollsStarted;
            ++pollsOut;
            maxPollsOut = std::max(maxPollsOut, pollsOut);
            InboxCall call = InboxCalls::Load(kRoom);
            call.then([this](const InboxResult&) { --pollsOut; });
            return call;
        };
        session.onPolled = [this](const Json& reply) {
            ++pollsAnswered;
            auto content = reply.find("content");
            if (content == reply.end() || !content->is_object()) return;
            for (auto it = content->begin(); it != content->end(); ++it)
                if (session.firstSight(it.key())) delivered.push_back(it.key());
        };
        session.onFailed = [this](const InboxSession::Failure& failure) { failures.push_back(failure); };
    }
    void TearDown() override {
        OnlineTest::TearDown();
        peer.reset();
        hub.reset();
    }

    // Frames of the engine with the session stepped in each, until pred holds (false after
    // `seconds` of real time).
    bool step(const std::function<bool()>& pred, double seconds = 10, bool mayPoll = true) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (pred()) return true;
            frames(1);
            session.update(kStep, mayPoll);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
    void stepFrames(int n, bool mayPoll = true) {
        for (int i = 0; i < n; ++i) {
            frames(1);
            session.update(kStep, mayPoll);
        }
    }

    std::unique_ptr<TestHub> hub;
    std::unique_ptr<Peer> peer;
    InboxSession session;
    int pollsStarted = 0, pollsOut = 0, maxPollsOut = 0, pollsAnswered = 0;
    std::vector<std::string> delivered;
    std::vector<InboxSession::Failure> failures;
};

TEST_F(InboxSessionTest, PollsOnTheFirstFreeFrameThenOncePerPeriodNeverTwoAtOnce) {
    session.update(kStep, true);
    EXPECT_EQ(pollsStarted, 1) << "the clock starts at zero";
    EXPECT_TRUE(session.Busy());
    EXPECT_TRUE(session.Polling());
    ASSERT_TRUE(step([&] { return pollsAnswered >= 8; }));
    EXPECT_EQ(maxPollsOut, 1);
    EXPECT_TRUE(failures.empty());
    // A period is counted only while idle: polls never come closer than one period apart.
    int before = pollsStarted;
    ASSERT_TRUE(step([&] { return !session.Busy(); }));
    stepFrames(4);  // with the frame the answer came in: 5 of the 6 frames of a period
    EXPECT_EQ(pollsStarted, before);
    stepFrames(2);
    EXPECT_EQ(pollsStarted, before + 1);
}

TEST_F(InboxSessionTest, NoPollStartsWhileACallOfTheSessionIsOutOrWhilePollsAreBarred) {
    ASSERT_TRUE(step([&] { return pollsAnswered == 1; }));
    // A step of several calls holds the session: no poll between its calls.
    InboxSession::Hold hold = session.hold();
    int before = pollsStarted;
    InboxCall sent =
        session.track(InboxCalls::Send(kRoom, peer->id(), "Invite", Json::object()), "invitation");
    ASSERT_TRUE(step([&] { return sent.done(); }));
    EXPECT_TRUE(sent.result().answered());
    stepFrames(30);
    EXPECT_EQ(pollsStarted, before);
    EXPECT_TRUE(session.Busy());
    hold.release();
    EXPECT_FALSE(session.Busy());
    ASSERT_TRUE(step([&] { return pollsStarted > before; }));

    // An owner that bars polls (offline, leaving) gets none however long it waits.
    ASSERT_TRUE(step([&] { return !session.Busy(); }));
    before = pollsStarted;
    stepFrames(60, /*mayPoll=*/false);
    EXPECT_EQ(pollsStarted, before);
}

TEST_F(InboxSessionTest, AMessageIsDeliveredOnceUntilItIsForgotten) {
    std::string first = peer->send(kRoom, NakamaService::ID(), "Next", Json{{"Next", "A"}});
    std::string second = peer->send(kRoom, NakamaService::ID(), "Next", Json{{"Next", "B"}});
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(step([&] { return pollsAnswered >= 4; }));
    EXPECT_EQ(delivered, (std::vector<std::string>{first, second}));
    EXPECT_EQ(session.Seen(), delivered);

    // Forgotten (its handling failed): it comes once more, and only once.
    session.forget(first);
    int polled = pollsAnswered;
    ASSERT_TRUE(step([&] { return pollsAnswered >= polled + 3; }));
    EXPECT_EQ(delivered, (std::vector<std::string>{first, second, first}));
}

TEST_F(InboxSessionTest, AFailedCallIsReportedWithItsNameAndPollingGoesOn) {
    ASSERT_TRUE(step([&] { return pollsAnswered == 1; }));
    hub->stop();
    InboxCall sent =
        session.track(InboxCalls::Send(kRoom, peer->id(), "Accept", Json::object()), "acceptance");
    ASSERT_TRUE(step([&] { return sent.done(); }));
    EXPECT_EQ(sent.result().outcome, InboxResult::Outcome::Failed);
    auto reported =
        std::find_if(failures.begin(), failures.end(), [](const auto& f) { return f.what == "acceptance"; });
    ASSERT_NE(reported, failures.end());
    EXPECT_EQ(reported->result.outcome, InboxResult::Outcome::Failed);
    // The failed polls are reported as well, and free the session for the next one.
    ASSERT_TRUE(step([&] {
        return std::count_if(failures.begin(), failures.end(),
                             [](const auto& f) { return f.what == "poll"; }) >= 2;
    }));
    EXPECT_EQ(maxPollsOut, 1);
}

TEST_F(InboxSessionTest, ACheckThatNeverEndsIsGivenUpAndTheChecksGoOn) {
    // The dialogue's view of the client reports no failed check: on a stopped hub only the
    // give-up ends it.
    hub->stop();
    session.giveUpAfter = 0.5f;
    session.startPoll = [this] {
        ++pollsStarted;
        PartnerInbox& client = PartnerInbox::Current();
        return InboxCalls::Load(client, kRoom);
    };
    session.update(kStep, true);
    ASSERT_EQ(pollsStarted, 1);
    stepFrames(25);  // under the half second
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(session.Busy());
    stepFrames(10);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].what, "poll");
    EXPECT_EQ(failures[0].result.outcome, InboxResult::Outcome::GivenUp);
    EXPECT_FALSE(session.Busy());
    ASSERT_TRUE(step([&] { return pollsStarted == 2; }));
}

TEST_F(InboxSessionTest, TheLateEndOfAGivenUpCallChangesNothing) {
    session.giveUpAfter = 0.1f;
    InboxCall call;  // a call whose client never reports back in time
    int ends = 0;
    session.track(call, "turn").then([&](const InboxResult&) { ++ends; });
    stepFrames(7, /*mayPoll=*/false);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(call.result().outcome, InboxResult::Outcome::GivenUp);
    EXPECT_TRUE(call.result().mayHaveBeenCarriedOut);
    call.answer(Json{{"success", true}});
    call.fail(false);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(call.result().outcome, InboxResult::Outcome::GivenUp);
}

// A routine that sends, lists and deletes through awaited calls, as the lobby's steps do.
platform::Routine sendListDelete(const std::string& to, std::vector<InboxResult>& results) {
    results.push_back(co_await InboxCalls::Send(kRoom, to, "Invite", Json::object()));
    results.push_back(co_await InboxCalls::Load(kRoom));
    std::string id = platform::getString(results[0].reply, "message_id");
    results.push_back(co_await InboxCalls::Delete(kRoom, std::vector<std::string>(1, id)));
}

TEST_F(InboxSessionTest, AwaitedCallsHandTheirRepliesToTheRoutine) {
    std::vector<InboxResult> results;
    platform::startRoutine(sendListDelete(peer->id(), results));
    ASSERT_TRUE(runUntil([&] { return results.size() == 3; }));
    for (const auto& r : results) EXPECT_TRUE(r.answered());
    std::string id = platform::getString(results[0].reply, "message_id");
    ASSERT_FALSE(id.empty());
    // The invitation is gone from the room.
    EXPECT_TRUE(peer->retrieve(kRoom)["content"].empty());
}

}  // namespace
