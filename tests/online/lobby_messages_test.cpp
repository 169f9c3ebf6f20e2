// The lobby's message handling against a scripted inbox: each command in each state, stale
// and duplicate messages, the own "Info" and its refresh, who is present, the 10-minute rule,
// and everything a peer may get wrong.
#include "lobby_fixture.h"
#include "model/app_data.h"
#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/scene.h"
#include "platform/i18n/arabic_shaper.h"
#include "platform/ui/widgets.h"
#include "services/online/nakama_service.h"
#include "text/language_manager_extension.h"

using namespace Brightfield;
using platform::Json;
using State = LobbyTest::State;

namespace {

// The returned word becomes the last part of a test's name, as in
// "States/LobbyCommandTest.ADialogueTriggerIsPassedOver/Browsing". GoogleTest takes only letters,
// digits and underscores there and wants each name once, so a new state needs its own distinct
// word.
const char* stateName(State s) {
    switch (s) {
        case State::Browsing:
            return "Browsing";
        case State::Offering:
            return "Offering";
        case State::Inviting:
            return "Inviting";
        case State::Invited:
            return "Invited";
        case State::Accepted:
            return "Accepted";
    }
    // Reached only by a value that is no enumerator. The switch has no default label, so a
    // compiler can still warn about a state without a case.
    return "?";
}

}  // namespace

// ---- each command in each state ----

class LobbyCommandTest : public LobbyTest, public ::testing::WithParamInterface<State> {};

// The message has a new id, so it is not skipped as one already handled; what stops it is that its
// sender is already listed. Its HairIndex 0 differs from the 1 that the lobby holds, so an
// overwritten record would show.
TEST_P(LobbyCommandTest, ASecondInfoOfAKnownPlayerChangesNothing) {
    reach(GetParam());
    bool pairing = lobby()->IsPairing();
    deliver({{nextId(), info("peer-b", {{"FaceIndex", 0}, {"HairIndex", 0}, {"SkinColor", "FFFFFFFF"}})}});
    EXPECT_EQ(lobby()->Entries().size(), 1u);
    EXPECT_EQ(lobby()->playerProperties[0].HairIndex, 1);
    EXPECT_EQ(lobby()->IsPairing(), pairing);
}

// Offering does not count as pairing: the prompt is open there, but nothing has been sent. An
// invitation arriving in that state therefore replaces the text of the offer, while a lobby that
// is already pairing keeps its prompt unchanged.
TEST_P(LobbyCommandTest, AnInvitationOpensThePromptOnlyWhenNotPairing) {
    reach(GetParam());
    // Both values are read before the delivery, because an invitation that is taken changes them.
    bool wasPairing = lobby()->IsPairing();
    std::string before = promptText();
    std::string id = nextId();
    deliver({{id, message("Invite", "peer-b", self())}});
    EXPECT_TRUE(lobby()->IsPairing());
    EXPECT_TRUE(promptShown());
    if (wasPairing) EXPECT_EQ(promptText(), before) << "passed over";
    else EXPECT_EQ(promptText(), "Somebody wants to play this story with you. Do you accept?");
    // Marked as handled either way.
    EXPECT_NE(std::find(lobby()->MessageIds().begin(), lobby()->MessageIds().end(), id),
              lobby()->MessageIds().end());
}

TEST_P(LobbyCommandTest, AnAcceptanceStartsTheGameOnlyAsTheAnswerToTheInvitationOut) {
    reach(GetParam());
    // Read ahead of the delivery, because this id must appear in the deletion that goes out when
    // the game starts, and the lobby scene has been left by then.
    std::string info = lobby()->infoMessageId;
    std::string id = nextId();
    bool pairing = lobby()->IsPairing();
    deliver({{id, message("Accept", "peer-b", self())}});
    // Inviting is the one state with an invitation of this lobby out. In Invited and Accepted the
    // lobby is pairing with the same player, but in the opposite direction, so pairing alone is
    // not enough to take an "Accept".
    if (GetParam() != State::Inviting) {
        // peer-b was not invited from here: its "Accept" starts nothing and is answered with nothing.
        frames(5);
        EXPECT_EQ(sceneName(), "Lobby");
        EXPECT_EQ(lobby()->IsPairing(), pairing);
        EXPECT_TRUE(sent("Role").empty());
        EXPECT_FALSE(Session::IsMultiplayer);
        EXPECT_TRUE(platform::Log::contains("[Nakama] Acceptance " + id +
                                            " from peer-b passed over: this lobby is not waiting for "
                                            "that player's answer"));
        return;
    }
    ASSERT_TRUE(waitForScene("Dialogue"));
    EXPECT_TRUE(Session::IsMultiplayer);
    EXPECT_EQ(Session::PartnerID, "peer-b");
    EXPECT_EQ(NakamaService::RoomName, "StoryA");
    auto roles = sent("Role");
    // The element access below needs this to be fatal: with an empty list roles[0] would be out of
    // range. Exactly one "Role" also means that the draw was made and sent once.
    ASSERT_EQ(roles.size(), 1u);
    EXPECT_EQ(roles[0].payload["recipient_id"], "peer-b");
    std::string partnerRole = roles[0].payload["content"]["Role"];
    // The two roles of the story, one each.
    EXPECT_TRUE((Session::ActiveRole == Speakers::Athlete && partnerRole == "Coach") ||
                (Session::ActiveRole == Speakers::Coach && partnerRole == "Athlete"));
    Json deleted = server_->calls("delete_hub_inbox").back().payload["message_ids"];
    // A lower bound, because ids of old "Next" messages may follow the two that are checked. The
    // acceptance comes first and the own "Info" second, so this player is no longer offered to
    // others once the game starts.
    ASSERT_GE(deleted.size(), 2u);
    EXPECT_EQ(deleted[0], id);
    EXPECT_EQ(deleted[1], info);
    // The partner's looks are carried over from the record read in the lobby into Session, where
    // they outlive the scene.
    EXPECT_EQ(Session::PartnerHairIndex, 1);
    EXPECT_EQ(Session::PartnerBodyIndex, 1);
    EXPECT_TRUE(platform::Log::contains("Go to Dialogue as "));
}

// The sender is peer-b in all five states, so the sender's name alone does not decide. The lobby
// must also have accepted that player's invitation in this visit.
TEST_P(LobbyCommandTest, ARoleIsTakenOnlyFromTheAcceptedPartner) {
    reach(GetParam());
    deliver({{nextId(), message("Role", "peer-b", self(), {{"Role", "Coach"}})}});
    if (GetParam() == State::Accepted) {
        ASSERT_TRUE(waitForScene("Dialogue"));
        EXPECT_EQ(Session::ActiveRole, Speakers::Coach);
        EXPECT_TRUE(Session::IsMultiplayer);
        EXPECT_EQ(NakamaService::RoomName, "StoryA");
    } else {
        // Some frames pass before the scene is read, since a scene change that was wrongly started
        // might not be visible at once.
        frames(5);
        EXPECT_EQ(sceneName(), "Lobby");
        EXPECT_TRUE(platform::Log::contains("not from the player accepted in this visit"));
    }
}

// As with "Accept", only a lobby whose own invitation is out takes the answer. The other states
// must keep both the pairing flag and the prompt text as they were, whatever the prompt shows at
// the time.
TEST_P(LobbyCommandTest, ARejectionClosesThePromptOnlyWhenItAnswersThisLobbysInvitation) {
    reach(GetParam());
    bool pairing = lobby()->IsPairing();
    std::string before = promptText();
    std::string id = nextId();
    deliver({{id, message("Reject", "peer-b", self())}});
    if (GetParam() == State::Inviting) {
        EXPECT_FALSE(lobby()->IsPairing());
        EXPECT_FALSE(promptShown());
        // Only the rejection is deleted. The own "Info" is not in the list, so this player stays
        // visible to others and can go on browsing.
        EXPECT_EQ(lastDeletion(), Json::array({id}));
    } else {
        // peer-b was not invited from here: its "Reject" answers nothing.
        EXPECT_EQ(lobby()->IsPairing(), pairing);
        EXPECT_EQ(promptText(), before);
        EXPECT_TRUE(platform::Log::contains("passed over: not from the player invited in this visit"));
    }
    EXPECT_EQ(sceneName(), "Lobby");
}

// "Next" belongs to a running dialogue. The lobby neither acts on it nor deletes it on arrival,
// which is why the number of deletion calls is compared; such messages are removed together when a
// game starts.
TEST_P(LobbyCommandTest, ADialogueTriggerIsPassedOver) {
    reach(GetParam());
    bool pairing = lobby()->IsPairing();
    size_t deletions = server_->calls("delete_hub_inbox").size();
    deliver({{nextId(), message("Next", "peer-b", self(), {{"Next", "row_1"}})}});
    EXPECT_EQ(lobby()->IsPairing(), pairing);
    EXPECT_EQ(server_->calls("delete_hub_inbox").size(), deletions);
    EXPECT_EQ(sceneName(), "Lobby");
}

// Each test of the suite runs once for each of the five states. The lambda turns the state into
// the test's suffix, so a failure names the state it happened in.
INSTANTIATE_TEST_SUITE_P(States, LobbyCommandTest,
                         ::testing::Values(State::Browsing, State::Offering, State::Inviting, State::Invited,
                                           State::Accepted),
                         [](const auto& info) { return std::string(stateName(info.param)); });

// ---- the handshake steps of this side ----

TEST_F(LobbyTest, OfferingThenYesSendsTheInvitation) {
    reach(State::Offering);
    EXPECT_EQ(promptText(), "Do you want to play this story with Somebody?");
    EXPECT_FALSE(lobby()->IsPairing());
    // The pairing flag and the new text are set within the click itself, before the server has
    // answered. Another invitation arriving in that gap therefore already finds the lobby pairing.
    lobby()->actionYes->click();
    EXPECT_TRUE(lobby()->IsPairing());
    EXPECT_EQ(promptText(), "Waiting for Somebody...");
    EXPECT_FALSE(lobby()->actionYes->gameObject().activeSelf());
    EXPECT_TRUE(find("Canvas/Waiting"));
    // The send finishes in later frames, so the test has to run the loop until the scripted server
    // has recorded the call.
    ASSERT_TRUE(runUntil([&] { return sent("Invite").size() == 1; }));
    auto invite = sent("Invite")[0].payload;
    EXPECT_EQ(invite["recipient_id"], "peer-b");
    EXPECT_EQ(invite["content"], Json::object());
    EXPECT_TRUE(platform::Log::contains("[Nakama] Send invitation! "));
}

TEST_F(LobbyTest, AcceptingDeletesTheInvitationThenSendsTheAcceptance) {
    reach(State::Invited);
    lobby()->actionYes->click();
    // The wait ends when the server has the "Accept". The deletion must be on record by then,
    // which is how the order of the two calls is checked without comparing times.
    ASSERT_TRUE(runUntil([&] { return sent("Accept").size() == 1; }));
    EXPECT_EQ(lastDeletion(), Json::array({inviteId}));
    EXPECT_EQ(sent("Accept")[0].payload["recipient_id"], "peer-b");
    EXPECT_EQ(Session::PartnerID, "peer-b");
    EXPECT_EQ(lobby()->AcceptedPartner(), "peer-b");
    EXPECT_EQ(promptText(), "Waiting for Somebody...");
    // No stays available while the "Role" is awaited, so the player can still withdraw after
    // having accepted.
    EXPECT_TRUE(lobby()->actionNo->gameObject().activeSelf());
}

TEST_F(LobbyTest, ARejectionFromAnotherPlayerLeavesTheInvitationOut) {
    reach(State::Inviting);
    // The id is new and the message is addressed to this lobby, so only the sender can be the
    // reason for passing it over: the invitation went to peer-b.
    deliver({{nextId(), message("Reject", "peer-c", self())}});
    EXPECT_TRUE(lobby()->IsPairing());
    EXPECT_TRUE(promptShown());
    EXPECT_EQ(promptText(), "Waiting for Somebody...");
    // The invited player's own answer still closes it.
    std::string id = nextId();
    // peer-c's message must not have used up the invitation. The deletion below holds this id
    // alone, as peer-c's rejection is not deleted along with it.
    deliver({{id, message("Reject", "peer-b", self())}});
    EXPECT_FALSE(lobby()->IsPairing());
    EXPECT_FALSE(promptShown());
    EXPECT_EQ(lastDeletion(), Json::array({id}));
}

TEST_F(LobbyTest, RejectingDeletesTheInvitationSendsTheRejectionAndCloses) {
    reach(State::Invited);
    tap("Canvas/PromptPanel/No");
    ASSERT_TRUE(runUntil([&] { return sent("Reject").size() == 1; }));
    EXPECT_EQ(lastDeletion(), Json::array({inviteId}));
    EXPECT_EQ(sent("Reject")[0].payload["recipient_id"], "peer-b");
    // The "Reject" is recorded by the server before the lobby has handled the reply, so the prompt
    // is looked at only once the lobby is idle again.
    ASSERT_TRUE(runUntil([] { return !lobby()->IsBusy(); }));
    EXPECT_FALSE(promptShown());
    EXPECT_FALSE(lobby()->IsPairing());
    // The invitation is not shown again in this visit.
    deliver({{inviteId, message("Invite", "peer-b", self())}});
    // The listing reuses inviteId, which this lobby has handled already. A message that the server
    // still lists after its deletion was requested is thus not taken a second time.
    EXPECT_FALSE(lobby()->IsPairing());
}

TEST_F(LobbyTest, ARoleAfterARejectionIsPassedOver) {
    reach(State::Accepted);
    tap("Canvas/PromptPanel/No");
    // No after an acceptance also sends a "Reject", and it ends the acceptance. The "Role" that
    // follows comes from the right player but finds no accepted partner to match.
    ASSERT_TRUE(runUntil([&] { return sent("Reject").size() == 1; }));
    deliver({{nextId(), message("Role", "peer-b", self(), {{"Role", "Coach"}})}});
    EXPECT_EQ(sceneName(), "Lobby");
}

// An invitation that is over, by No or by running out of time, takes no acceptance: the
// invited player's late "Accept" starts nothing and gets no "Role".
class LobbyInvitationOverTest : public LobbyTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LobbyInvitationOverTest, ALateAcceptanceStartsNothing) {
    const bool timedOut = GetParam();
    reach(State::Inviting);
    if (timedOut) {
        // Shortened only after the invitation is out, so that the steps of reach() run with the
        // usual limit. The wait that follows allows ten times this value.
        lobby()->invitationTimeout = 0.5f;
        ASSERT_TRUE(runUntil([] { return !lobby()->IsPairing(); }, 5));
        EXPECT_TRUE(
            platform::Log::contains("[Nakama] The invitation to peer-b had no answer in time; the prompt "
                                    "closes"));
    } else {
        tap("Canvas/PromptPanel/No");
        // Checked right after the tap, with no frames run in between by this test: withdrawing
        // ends the pairing without waiting for the server.
        EXPECT_FALSE(lobby()->IsPairing());
    }
    EXPECT_FALSE(promptShown());
    std::string id = nextId();
    deliver({{id, message("Accept", "peer-b", self())}});
    frames(5);
    EXPECT_EQ(sceneName(), "Lobby");
    EXPECT_TRUE(sent("Role").empty());
    EXPECT_TRUE(platform::Log::contains("[Nakama] Acceptance " + id +
                                        " from peer-b passed over: this lobby is not waiting for that "
                                        "player's answer"));
    // A new invitation to the same player counts again.
    inviteFirstEntry();
    // A new id is needed, because the late acceptance was already read under its own id. The
    // single "Role" counted below belongs to this second invitation; the late answer added none.
    deliver({{nextId(), message("Accept", "peer-b", self())}});
    ASSERT_TRUE(waitForScene("Dialogue"));
    EXPECT_EQ(sent("Role").size(), 1u);
}

// Bool() yields false and then true, so "Withdrawn" is the run in which the player taps No and
// "TimedOut" the one with the shortened limit.
INSTANTIATE_TEST_SUITE_P(Ends, LobbyInvitationOverTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "TimedOut" : "Withdrawn"); });

// A crossing invitation is not treated as an answer, so neither side sends "Accept" by itself. The
// wait ends only through one of the other ways: an answer, No, or the invitation's time limit.
TEST_F(LobbyTest, TwoPlayersInvitingEachOtherBothWait) {
    reach(State::Inviting);
    deliver({{nextId(), message("Invite", "peer-b", self())}});
    EXPECT_EQ(promptText(), "Waiting for Somebody...");
    EXPECT_TRUE(sent("Accept").empty());
}

// The Arabic prompt is one Arabic sentence: the table's word for somebody in its place, the
// sentence shaped and prepared for the right-to-left label as a whole.
TEST_F(LobbyTest, TheArabicPromptSaysTheArabicWordForSomebodyInItsPlace) {
    // Set before reach() loads the lobby, so that every text of the visit is made in this
    // language.
    Session::ActiveLanguage = "ar";
    reach(State::Invited);
    std::string text = promptText();
    // The expected text is built from the finished sentence: shaping first, then ReverseText over
    // the whole. Filling in the name after that step would put an unprepared word into text
    // already laid out for the label.
    EXPECT_EQ(text, LanguageManagerExtension::ReverseText(
                        platform::shapeArabic("شخص ما يريد أن يلعب هذه القصة معك. هل تقبل؟", false, true)));
    // The two searches tell the likely failures apart: the English word left in the Arabic
    // sentence, or a placeholder that was never filled.
    EXPECT_EQ(text.find("Somebody"), std::string::npos);
    EXPECT_EQ(text.find("{0}"), std::string::npos);
}

// ---- own "Info", stale and duplicate messages ----

TEST_F(LobbyTest, InfoIsSentUntilStoredAndAgainWhenAReplyFindsItAPollPeriodOld) {
    openLobby();
    // Two conditions, because they come true at different times: the server records the call
    // first, and infoMessageId is filled only when the reply with the stored id has been read.
    ASSERT_TRUE(runUntil([&] { return sent("Info").size() == 1 && !lobby()->infoMessageId.empty(); }));
    auto record = sent("Info")[0].payload;
    EXPECT_EQ(record["recipient_id"], "Any");
    EXPECT_EQ(record["sender_id"], self());
    // Compared as text, so the set of keys, their alphabetical order and the type of each value
    // are all fixed. A field added to the record, or a colour written in another format, fails
    // here.
    EXPECT_EQ(record["content"].dump(),
              R"({"BodyIndex":0,"FaceIndex":0,"FaceSnapUrl":"http://127.0.0.1:9/face.png",)"
              R"("FlagIndex":0,"HairIndex":0,"SkinColor":"00000000","SportIndex":0})");
    // Stored: not sent again while it is fresh, listed or not.
    ASSERT_TRUE(polls(3));
    EXPECT_EQ(sent("Info").size(), 1u);
    const std::string first = lobby()->infoMessageId;
    deliver({{first, info(self())}});
    EXPECT_TRUE(lobby()->isInfoSent);
    EXPECT_EQ(sent("Info").size(), 1u);
    EXPECT_TRUE(lobby()->Entries().empty()) << "the own Info makes no entry";
    // A reply a poll period (0.05 s here) after it was stored: a new one goes out, and once it
    // is stored the old one is deleted.
    Json reply = RetrieveReply({{first, info(self())}});
    // A message id is also the time in milliseconds at which it was stored. A reply stamped first
    // + 50 therefore makes the "Info" 50 ms old, exactly one poll period of 0.05 s, which is the
    // smallest age that leads to a refresh.
    reply["timestamp"] = std::stoll(first) + 50;
    deliverText(reply.dump());
    ASSERT_TRUE(runUntil([&] { return sent("Info").size() == 2; }));
    EXPECT_TRUE(platform::Log::contains("[Nakama] Refresh info! "));
    // The old "Info" goes only after the new one is stored. In the opposite order there would be a
    // moment with none on the server, and a peer polling just then could not see this player.
    ASSERT_TRUE(runUntil([&] { return lastDeletion() == Json::array({first}); }))
        << lastDeletion().dump() << " " << server_->count("send_hub_inbox") << " " << lobby()->infoMessageId;
    EXPECT_FALSE(lobby()->infoMessageId.empty());
    EXPECT_NE(lobby()->infoMessageId, first);
}

TEST_F(LobbyTest, AnInfoPastThreePollPeriodsIsNotListedAndAnEntryGoesWhenItsPlayerStopsRefreshing) {
    openLobby();
    // Server time T; the fixture polls every 0.05 s, so an "Info" counts for 0.15 s.
    const int64_t t = now_;
    // Three poll periods are 150 ms. At server time t the message b is 100 ms old and counts,
    // while c is 151 ms old and is one millisecond too late.
    const std::string b = std::to_string(t - 100), c = std::to_string(t - 151);
    deliverAt(t, {{b, info("peer-b")}, {c, info("peer-c")}});
    ASSERT_EQ(lobby()->playerProperties.size(), 1u);
    EXPECT_EQ(lobby()->playerProperties[0].ID, "peer-b");
    EXPECT_TRUE(platform::Log::contains("[Nakama] Info message " + c + " from peer-c passed over: "));
    // peer-b refreshes: its newer "Info" keeps it, beside the old one still listed.
    const std::string b2 = std::to_string(t + 100);
    // At t + 200 the old message is 300 ms old but b2 only 100 ms, so the newest "Info" of a
    // player decides. At t + 251 b2 is 151 ms old too, and nothing keeps the entry any longer.
    deliverAt(t + 200, {{b, info("peer-b")}, {b2, info("peer-b")}});
    EXPECT_EQ(lobby()->Entries().size(), 1u);
    // Then it stops: past three poll periods of its newest "Info", its entry goes.
    deliverAt(t + 251, {{b, info("peer-b")}, {b2, info("peer-b")}});
    EXPECT_TRUE(lobby()->playerProperties.empty());
    EXPECT_TRUE(
        platform::Log::contains("Lobby: player peer-b stopped refreshing its info; removed from the list"));
    // Two frames pass so that the entry's object can leave the scene as well; the record was
    // already gone after the delivery.
    frames(2);
    EXPECT_TRUE(lobby()->Entries().empty());
    EXPECT_EQ(platform::findObject("Canvas/Partners/Partner0"), nullptr);
    // A new "Info" brings it back, as the first entry again.
    deliverAt(t + 400, {{std::to_string(t + 390), info("peer-b")}});
    // Fatal on a wrong count, since the next line reads the first element. The message is 10 ms
    // old at t + 400, and numbering starts again at 0 because the list had become empty.
    ASSERT_EQ(lobby()->Entries().size(), 1u);
    EXPECT_EQ(lobby()->Entries()[0]->name(), "Partner0");
}

TEST_F(LobbyTest, TheOfferToInviteAPlayerClosesWhenThatPlayerGoes) {
    openLobby();
    const int64_t t = now_;
    deliverAt(t, {{std::to_string(t - 10), info("peer-b")}});
    lobby()->Entries()[0]->getComponent<platform::Button>()->click();
    ASSERT_TRUE(promptShown());
    // The same message is listed again and only the server's time has moved, making it 1010 ms
    // old. The entry thus goes because of its age, not because the message is missing from the
    // reply.
    deliverAt(t + 1000, {{std::to_string(t - 10), info("peer-b")}});
    EXPECT_FALSE(promptShown());
    // Back in Browsing, the lobby no longer holds an offer whose player is gone, so Yes cannot
    // invite somebody who has left.
    EXPECT_EQ(lobby()->HandshakePhase(), Lobby::Phase::Browsing);
    EXPECT_TRUE(lobby()->Entries().empty());
}

TEST_F(LobbyTest, TheEntriesLeftKeepTheirNamesInListOrder) {
    openLobby();
    const int64_t t = now_;
    // The messages are 3, 2 and 1 ms old, so all three count. At t + 200 peer-b's is 203 ms old,
    // while the new ones of peer-c and peer-d are 50 and 40 ms old.
    deliverAt(t, {{std::to_string(t - 3), info("peer-b")},
                  {std::to_string(t - 2), info("peer-c")},
                  {std::to_string(t - 1), info("peer-d")}});
    ASSERT_EQ(lobby()->Entries().size(), 3u);
    // peer-b stops; peer-c and peer-d refresh.
    deliverAt(t + 200,
              {{std::to_string(t + 150), info("peer-c")}, {std::to_string(t + 160), info("peer-d")}});
    frames(2);
    ASSERT_EQ(lobby()->Entries().size(), 2u);
    EXPECT_EQ(lobby()->playerProperties[0].ID, "peer-c");
    // The names are given out again after a removal, so that the number in "PartnerN" stays the
    // position in playerProperties. Code that finds an entry by its name relies on that.
    EXPECT_EQ(lobby()->Entries()[0]->name(), "Partner0");
    EXPECT_EQ(lobby()->Entries()[1]->name(), "Partner1");
    // Partner0 is peer-c's entry: choosing it offers peer-c.
    tap("Canvas/Partners/Partner0");
    EXPECT_TRUE(promptShown());
    lobby()->actionYes->click();
    ASSERT_TRUE(runUntil([&] { return sent("Invite").size() == 1; }));
    // The recipient shows that the click follows the entry to its new position. A position
    // remembered from when the entry was made would have been 1 and would now mean peer-d.
    EXPECT_EQ(sent("Invite")[0].payload["recipient_id"], "peer-c");
}

TEST_F(LobbyTest, EachMessageIsHandledOnceAndEntriesKeepTheirOrder) {
    openLobby();
    std::string b = nextId(), c = nextId();
    deliver({{b, info("peer-b")}, {c, info("peer-c")}});
    // The second reply lists b and c under the ids that were already read, and only peer-d is new.
    // Old messages add no second entry, and new players go to the end of the list.
    deliver({{b, info("peer-b")}, {c, info("peer-c")}, {nextId(), info("peer-d")}});
    ASSERT_EQ(lobby()->playerProperties.size(), 3u);
    EXPECT_EQ(lobby()->playerProperties[0].ID, "peer-b");
    EXPECT_EQ(lobby()->playerProperties[1].ID, "peer-c");
    EXPECT_EQ(lobby()->playerProperties[2].ID, "peer-d");
    EXPECT_EQ(lobby()->playerProperties[2].Name, "Player peer-d");
    EXPECT_EQ(lobby()->Entries().size(), 3u);
}

TEST_F(LobbyTest, AFailedRetrieveIsPassedOver) {
    openLobby();
    deliver({{nextId(), info("peer-b")}});
    deliverText(R"({"success":false,"content":{"1":{"command":"Info","sender_id":"peer-c"}}})");
    // The count covers two mistakes at once: reading the content of a failed reply would try to
    // add peer-c, and treating it as an empty list could drop peer-b.
    EXPECT_EQ(lobby()->Entries().size(), 1u);
}

struct AgeCase {
    const char* name;
    // Positive values lie before the lobby's clock, negative ones ahead of it.
    int64_t msAgo;
    bool listed;
};

class LobbyAgeTest : public LobbyTest, public ::testing::WithParamInterface<AgeCase> {};

// deliver() is used and not deliverAt(), so the lobby's own clock decides here and not the three
// poll periods measured against the server's time. That is why a message of several minutes can
// still be listed.
TEST_P(LobbyAgeTest, InfoCountsForTenMinutesEitherWay) {
    openLobby();
    deliver({{std::to_string(now_ - GetParam().msAgo), info("peer-b")}});
    EXPECT_EQ(lobby()->Entries().size(), GetParam().listed ? 1u : 0u);
    EXPECT_EQ(platform::Log::contains("Server Outdated: "), !GetParam().listed);
}

// The limit itself still counts in both directions: 600000 ms is listed and 600001 ms is not,
// whether behind or ahead. The cases ahead matter because the clocks of two devices need not
// agree.
INSTANTIATE_TEST_SUITE_P(
    Ages, LobbyAgeTest,
    ::testing::Values(AgeCase{"Now", 0, true}, AgeCase{"ExactlyTenMinutes", 600000, true},
                      AgeCase{"JustOverTen", 600001, false}, AgeCase{"AnHour", 3600000, false},
                      AgeCase{"TenMinutesAhead", -600000, true}, AgeCase{"OverTenAhead", -600001, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LobbyTest, TheOutdatedLineGivesTheAgeInMinutes) {
    openLobby();
    // 12.5 minutes are 750000 ms, and 750000 / 60000 gives the 12.5 in the log line. A value cut
    // to whole minutes would print 12 and fail.
    deliver({{idAgo(12.5), info("peer-b")}});
    EXPECT_TRUE(platform::Log::contains("Server Outdated: 12.5"));
}

// ---- untrusted peers ----

TEST_F(LobbyTest, ARecordOutsideTheCatalogueIsMadeSafe) {
    // Each field is wrong in its own way: too large, negative, a number written as text, 2^32 and
    // so beyond a 32-bit int, and a fraction. Each is replaced separately, by index 0, the first
    // skin colour or an empty address, and the player is still listed.
    openLobby();
    deliver({{nextId(), info("peer-b", {{"BodyIndex", 99},
                                        {"FaceIndex", -1},
                                        {"HairIndex", "1"},
                                        {"FlagIndex", 4294967296LL},
                                        {"SportIndex", 1.5},
                                        {"SkinColor", "not a colour"},
                                        {"FaceSnapUrl", "file:///etc/passwd"}})}});
    ASSERT_EQ(lobby()->playerProperties.size(), 1u);
    const auto& p = lobby()->playerProperties[0];
    EXPECT_EQ(p.BodyIndex, 0);
    EXPECT_EQ(p.FaceIndex, 0);
    EXPECT_EQ(p.HairIndex, 0);
    EXPECT_EQ(p.FlagIndex, 0);
    EXPECT_EQ(p.SportIndex, 0);
    EXPECT_EQ(p.SkinColor, AppData::Skins().front());
    EXPECT_EQ(p.FaceSnapUrl, "");
    EXPECT_TRUE(platform::Log::contains("\"BodyIndex\" 99 is not an index of the catalogue"));
    EXPECT_TRUE(platform::Log::contains("is not a colour"));
    EXPECT_TRUE(platform::Log::contains("\"FaceSnapUrl\" is not a web address"));
    EXPECT_EQ(lobby()->Entries().size(), 1u);
}

struct BadMessage {
    const char* name;
    // An empty id means that the test takes a fresh one, for the cases where only the value is at
    // fault.
    const char* id;
    const char* value;  // JSON text of the listed value
    const char* logged;
};

class LobbyBadMessageTest : public LobbyTest, public ::testing::WithParamInterface<BadMessage> {};

TEST_P(LobbyBadMessageTest, IsLoggedAndPassedOver) {
    openLobby();
    std::string id = GetParam().id[0] ? GetParam().id : nextId();
    std::string value = GetParam().value;
    // The user id is known only once the lobby runs, so the cases hold SELF as a placeholder. The
    // loop ends when none is left and therefore relies on the user id not containing "SELF"
    // itself.
    for (std::string::size_type at; (at = value.find("SELF")) != std::string::npos;)
        value.replace(at, 4, self());
    // The reply is put together as text, so that the listed value can be any JSON. With the id
    // 17x00 the content becomes {"17x00":{...}}.
    deliverText(R"({"success":true,"timestamp":1,"content":{")" + id + R"(":)" + value + "}}");
    EXPECT_TRUE(platform::Log::contains(GetParam().logged)) << GetParam().logged;
    EXPECT_TRUE(lobby()->Entries().empty());
    EXPECT_FALSE(lobby()->IsPairing());
    EXPECT_EQ(sceneName(), "Lobby");
    EXPECT_TRUE(sent("Role").empty());
}

// The first cases break the form of a message: its id, its value or one of its fields. The two
// from a stranger are well formed and fail only because no "Info" of the sender was read. "-1"
// shows that an id may hold digits only, with no sign.
INSTANTIATE_TEST_SUITE_P(
    Peers, LobbyBadMessageTest,
    ::testing::Values(
        BadMessage{"InfoIdNotDecimal", "17x00",
                   R"({"command":"Info","sender_id":"p","recipient_id":"Any","content":{}})",
                   "its id is not a decimal number"},
        BadMessage{"InfoIdNegative", "-1",
                   R"({"command":"Info","sender_id":"p","recipient_id":"Any","content":{}})",
                   "its id is not a decimal number"},
        BadMessage{"MessageNotObject", "", R"(["Info"])", "the message is not a JSON object"},
        BadMessage{"MessageText", "", R"("Invite")", "the message is not a JSON object"},
        BadMessage{"ContentNotObject", "",
                   R"({"command":"Info","sender_id":"p","recipient_id":"Any","content":[1]})",
                   "\"content\" is not a JSON object"},
        BadMessage{"CommandMissing", "", R"({"sender_id":"p","content":{}})", "has no \"command\" text"},
        BadMessage{"SenderNotText", "", R"({"command":"Invite","sender_id":7,"content":{}})",
                   "has no \"sender_id\" text"},
        BadMessage{"InviteFromStranger", "",
                   R"({"command":"Invite","sender_id":"stranger","recipient_id":"SELF","content":{}})",
                   "that player's info was not read in this visit"},
        BadMessage{"AcceptFromStranger", "",
                   R"({"command":"Accept","sender_id":"stranger","recipient_id":"SELF","content":{}})",
                   "that player's info was not read in this visit"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LobbyTest, TheReplyWithoutAMessageListIsPassedOver) {
    openLobby();
    // The content is an array where an object keyed by message id is expected. Even an empty one
    // is reported, and not taken for a reply with no messages.
    deliverText(R"({"success":true,"timestamp":1,"content":[]})");
    EXPECT_TRUE(platform::Log::contains("holds no message list"));
}

struct BadRole {
    const char* name;
    Json content;
};

class LobbyBadRoleTest : public LobbyTest, public ::testing::WithParamInterface<BadRole> {};

// The sender is the accepted partner, so the message passes that check and fails on its content.
// The acceptance is dropped together with the prompt; otherwise the player would wait on for a
// game that cannot start.
TEST_P(LobbyBadRoleTest, NamingNoRoleOfTheStoryClosesThePrompt) {
    reach(State::Accepted);
    deliver({{nextId(), message("Role", "peer-b", self(), GetParam().content)}});
    EXPECT_EQ(sceneName(), "Lobby");
    EXPECT_TRUE(platform::Log::contains("names no role of this story"));
    EXPECT_FALSE(promptShown());
    EXPECT_TRUE(lobby()->AcceptedPartner().empty());
}

// The match is exact: "coach" differs from "Coach" in case alone. "None" and "Uncle" are refused
// although they are text, because the story has no such role.
INSTANTIATE_TEST_SUITE_P(Roles, LobbyBadRoleTest,
                         ::testing::Values(BadRole{"Unknown", {{"Role", "Wizard"}}},
                                           BadRole{"None", {{"Role", "None"}}},
                                           BadRole{"NotOfTheStory", {{"Role", "Uncle"}}},
                                           BadRole{"LowerCase", {{"Role", "coach"}}},
                                           BadRole{"Number", {{"Role", 5}}},
                                           BadRole{"Missing", Json::object()}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- roles ----

TEST_F(LobbyTest, RolesAreDrawnWithEqualChanceAndTheOtherGoesToThePartner) {
    // The fixed seed gives the same draws on every run, and one generator serves all of them. With
    // equal chance 400 draws give 200 on average with a standard deviation of 10, so the bounds
    // 150 and 250 lie five deviations away.
    std::mt19937 random(7);
    int athlete = 0;
    for (int i = 0; i < 400; ++i) {
        Speakers own;
        std::string partner;
        ASSERT_TRUE(LobbyScreen::DrawRoles({"Athlete", "Coach"}, random, own, partner));
        if (own == Speakers::Athlete) {
            ++athlete;
            EXPECT_EQ(partner, "Coach");
        } else {
            EXPECT_EQ(own, Speakers::Coach);
            EXPECT_EQ(partner, "Athlete");
        }
    }
    EXPECT_GT(athlete, 150);
    EXPECT_LT(athlete, 250);
    Speakers own;
    std::string partner;
    // The draw fails when there is a single role, when a name is unknown, and when a role is
    // "None". The caller must look at the result before it uses the two outputs.
    EXPECT_FALSE(LobbyScreen::DrawRoles({"Athlete"}, random, own, partner));
    EXPECT_FALSE(LobbyScreen::DrawRoles({"Athlete", "Wizard"}, random, own, partner));
    EXPECT_FALSE(LobbyScreen::DrawRoles({"None", "Coach"}, random, own, partner));
}

// ---- old triggers ----

TEST_F(LobbyTest, OldTriggersAreDeletedWhenAGameStarts) {
    reach(State::Accepted);
    // The ids rise in this order, so old1 and old2 come before the "Role" and fresh comes after
    // it. Position relative to the "Role" is what separates leftovers of an earlier game from the
    // partner's first step in the new one.
    std::string old1 = nextId(), old2 = nextId(), role = nextId(), fresh = nextId();
    std::string info = lobby()->infoMessageId;
    deliver({{old1, message("Next", "peer-b", self(), {{"Next", "a"}})},
             {old2, message("Next", "peer-x", self(), {{"Next", "b"}})},
             {nextId(), message("Next", "peer-b", "someone-else", {{"Next", "c"}})},
             {role, message("Role", "peer-b", self(), {{"Role", "Coach"}})},
             {fresh, message("Next", "peer-b", self(), {{"Next", "row_0"}})}});
    ASSERT_TRUE(waitForScene("Dialogue"));
    // The exact list shows that the order is fixed and that a leftover is removed whoever sent it,
    // as with peer-x. The fresh trigger is absent and stays on the server for the dialogue;
    // deleting it would lose the partner's step.
    EXPECT_EQ(lastDeletion(), Json::array({role, info, old1, old2}));
}

// ---- offline ----

TEST_F(LobbyTest, WithoutAFacePhotoAddressTheLobbyStaysOffline) {
    // openLobby() would set a photo address, so the story is chosen and the scene loaded by hand.
    Session::ActiveStoryIndex = 0;
    load("Lobby");
    // Half a second is ten poll periods, long enough for a lobby that was online to have called
    // the server.
    runFor(0.5);
    EXPECT_FALSE(lobby()->isFaceSnapComplete);
    EXPECT_TRUE(server_->calls().empty());
    EXPECT_FALSE(NakamaService::IsConnected());
    tap("Canvas/PlayOffline");
    ASSERT_TRUE(waitForScene("Dialogue"));
    EXPECT_FALSE(Session::IsMultiplayer);
    EXPECT_EQ(Session::ActiveRole, Speakers::Athlete);
    // Checked again after the game has started: leaving has no "Info" to delete, so it makes no
    // call either.
    EXPECT_TRUE(server_->calls().empty());
}
