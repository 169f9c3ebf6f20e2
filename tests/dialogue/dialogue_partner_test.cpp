// Partner play through a recorded inbox: the local player's rows are announced, the inbox is
// checked every five seconds while no call is in flight, the partner's triggers are queued
// in reply order and consumed one per partner-owned step, with the waiting indicator.
#include "dialogue_fixture.h"

namespace dialogue_test {
namespace {

// Athlete and Coach take turns; R is a role branch whose athlete column waits.
constexpr const char* kPartnerRows =
    "P0,Athlete,,,Speech,P1,,,,,\n"
    "P1,Coach,,,Speech,P2,,,,,\n"
    "P2,None,,,Speech,P3,,,,,\n"
    "P3,Coach,,,Speech,Q,,,,,\n"
    "Q,Athlete,,,Question,,,,,\"A1,A2\",\n"
    "A1,Athlete,,,Answer,R,,,,,3\n"
    "A2,Athlete,,,Answer,R,,,,,-2\n"
    "R,Coach,,,Speech,,Role,Wait,C1,,\n"
    "C1,Coach,,,Speech,P2,,,,,\n"
    "C2,Coach,,,Speech,P2,,,,,\n";

class PartnerTest : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        useSheet(sheetOf("partner_story", kPartnerRows));
        Session::IsMultiplayer = true;
        Session::ActiveRole = Brightfield::Speakers::Athlete;
        Session::PartnerID = "user-partner";
        inbox->connected = true;
        inbox->room = "partner_story";
    }
    // Starts and answers the announcement of row 0, so the checks can go out.
    void startAndSettle() {
        start();
        ASSERT_EQ(inbox->sends.size(), 1u);
        inbox->answerSend(0);
    }
    // Answers the last load with these messages and lets CheckInbox run.
    void reply(const std::vector<Message>& messages, bool success = true) {
        ASSERT_FALSE(inbox->loads.empty());
        inbox->answerLoad(inbox->loads.size() - 1, retrieveReply(messages, success));
        frames(1);
    }
    static bool loadingShown() { return active("Canvas/Loading"); }
};

TEST_F(PartnerTest, StartAnnouncesAnOwnFirstRowAndCountsAPartnerPlay) {
    start();
    EXPECT_EQ(Session::MultiplayerSessionsTaken, 1);
    EXPECT_EQ(Session::SoloSessionsTaken, 0);
    ASSERT_EQ(inbox->sends.size(), 1u);
    const auto& send = inbox->sends[0];
    EXPECT_EQ(send.room, "partner_story");
    EXPECT_EQ(send.recipient, "user-partner");
    EXPECT_EQ(send.command, "Next");
    EXPECT_EQ(send.data, (platform::Json{{"Next", "P0"}}));
    EXPECT_TRUE(platform::Log::contains("[Nakama] Send next trigger! "));
    EXPECT_TRUE(screen()->IsBusy());
    // No check while the send is in flight.
    frames(30);
    EXPECT_TRUE(inbox->loads.empty());
    inbox->answerSend(0);
    EXPECT_FALSE(screen()->IsBusy());
}

TEST_F(PartnerTest, ChecksGoOutOnTheFirstFreeFrameThenEveryCheckFrequencyOfIdleTime) {
    startAndSettle();
    frames(1);
    ASSERT_EQ(inbox->loads.size(), 1u);
    EXPECT_EQ(inbox->loads[0].room, "partner_story");
    EXPECT_TRUE(screen()->IsBusy());
    // Nothing more while the load is in flight, however long it takes.
    frames(400);
    EXPECT_EQ(inbox->loads.size(), 1u);
    reply({});
    EXPECT_FALSE(screen()->IsBusy());
    frames(290);
    EXPECT_EQ(inbox->loads.size(), 1u);
    frames(12);
    EXPECT_EQ(inbox->loads.size(), 2u);
}

TEST_F(PartnerTest, OnlyTriggersForThisPlayerAreQueuedAndEveryIdIsRemembered) {
    startAndSettle();
    frames(1);
    reply({{"100", "Next", "user-partner", "user-self", "P1"},
           {"101", "Info", "user-partner", "Any", ""},
           {"102", "Next", "user-partner", "user-other", "C2"},
           {"103", "Next", "user-partner", "user-self", "P3"}});
    EXPECT_EQ(screen()->NextPackage(), (std::deque<std::string>{"P1", "P3"}));
    EXPECT_EQ(screen()->MessageIds(), (std::vector<std::string>{"100", "101", "102", "103"}));
    EXPECT_TRUE(platform::Log::contains("SC: P1"));
    EXPECT_TRUE(platform::Log::contains("SC: P3"));

    // The same messages listed again are passed over.
    frames(301);
    reply({{"100", "Next", "user-partner", "user-self", "P1"},
           {"104", "Next", "user-partner", "user-self", "C1"}});
    EXPECT_EQ(screen()->NextPackage(), (std::deque<std::string>{"P1", "P3", "C1"}));
}

TEST_F(PartnerTest, AFailedReplyIsPassedOver) {
    startAndSettle();
    frames(1);
    reply({{"100", "Next", "user-partner", "user-self", "P1"}}, false);
    EXPECT_TRUE(screen()->NextPackage().empty());
    EXPECT_TRUE(screen()->MessageIds().empty());
}

TEST_F(PartnerTest, AQueuedTriggerIsUsedAtThePartnersRowWithoutWaiting) {
    startAndSettle();
    frames(1);
    reply({{"100", "Next", "user-partner", "user-self", "P1"}});
    finishReveal();
    tap();
    EXPECT_EQ(code(), "P1");
    EXPECT_TRUE(screen()->NextPackage().empty());
    EXPECT_FALSE(loadingShown());
    EXPECT_FALSE(platform::Log::contains("Waiting for partner's action"));
    // The partner's row is not announced back.
    EXPECT_EQ(inbox->sends.size(), 1u);
}

TEST_F(PartnerTest, WithoutATriggerEveryTapWaitsWithTheIndicatorUntilOneArrives) {
    startAndSettle();
    finishReveal();
    tap();
    EXPECT_EQ(code(), "P0");
    EXPECT_TRUE(loadingShown());
    EXPECT_TRUE(platform::Log::contains("Waiting for partner's action"));
    size_t lines = platform::Log::count();
    tap();
    EXPECT_GT(platform::Log::count(), lines);
    EXPECT_TRUE(loadingShown());

    // The trigger hides the indicator, but the player taps once more to go on.
    frames(1);
    reply({{"100", "Next", "user-partner", "user-self", "P1"}});
    EXPECT_FALSE(loadingShown());
    EXPECT_EQ(code(), "P0");
    tap();
    EXPECT_EQ(code(), "P1");
}

TEST_F(PartnerTest, RowsOfNoOneAndOwnRowsRunAtOnceAndOwnOnesAreAnnounced) {
    startAndSettle();
    frames(1);
    reply({{"100", "Next", "user-partner", "user-self", "P1"}});
    finishReveal();
    tap();  // P1, the partner's
    finishReveal();
    tap();  // P2, no one's: runs, not announced
    EXPECT_EQ(code(), "P2");
    EXPECT_EQ(inbox->sends.size(), 1u);
}

TEST_F(PartnerTest, QuestionsAreNotAnnouncedButTheChosenAnswerIsAndWaitsForATap) {
    useSheet(sheetOf("partner_story",
                     "Q,Athlete,,,Question,,,,,\"A1,A2\",\n"
                     "A1,Athlete,,,Answer,R,,,,,3\n"
                     "A2,Athlete,,,Answer,R,,,,,-2\n"
                     "R,Coach,,,Speech,,Role,Wait,C1,,\n"
                     "C1,Coach,,,Speech,,,,,,\n"
                     "C2,Coach,,,Speech,,,,,,\n"));
    start();
    EXPECT_TRUE(inbox->sends.empty());
    finishReveal();
    click("Canvas/Answers/Answer1");
    EXPECT_EQ(Session::AnswersTaken, std::vector<int32_t>{-2});
    ASSERT_EQ(inbox->sends.size(), 1u);
    EXPECT_EQ(inbox->sends[0].data, (platform::Json{{"Next", "A2"}}));
    // Partner play: the question's boxes stay until the player taps.
    EXPECT_EQ(code(), "A2");
    EXPECT_TRUE(active("Canvas/SentenceBox"));
    inbox->answerSend(0);
    // R is spoken by the partner's role: it comes from the partner.
    tap();
    EXPECT_EQ(code(), "A2");
    EXPECT_TRUE(loadingShown());
}

TEST_F(PartnerTest, AWaitColumnTakesThePartnersNextAnnouncement) {
    useSheet(sheetOf("partner_story",
                     "R,Coach,,,Speech,,Role,Wait,C1,,\n"
                     "C1,Coach,,,Speech,,,,,,\n"
                     "C2,Coach,,,Speech,,,,,,\n"));
    start();
    frames(1);
    finishReveal();
    tap();
    EXPECT_TRUE(platform::Log::contains("Waiting for partner's answer"));
    EXPECT_TRUE(loadingShown());
    reply({{"100", "Next", "user-partner", "user-self", "C2"}});
    tap();
    // The announced row is run, whatever the sheet would have led to.
    EXPECT_EQ(code(), "C2");
    EXPECT_FALSE(loadingShown());
}

TEST_F(PartnerTest, TheOtherRoleFollowsItsOwnColumn) {
    Session::ActiveRole = Brightfield::Speakers::Coach;
    useSheet(sheetOf("partner_story",
                     "R,Coach,,,Speech,,Role,Wait,C1,,\n"
                     "C1,Coach,,,Speech,,,,,,\n"));
    start();
    inbox->answerSend(0);  // R is the coach's own row
    finishReveal();
    tap();
    EXPECT_EQ(code(), "C1");
    EXPECT_FALSE(loadingShown());
}

TEST_F(PartnerTest, ATriggerForARowNotInTheSheetStopsTheStepThatConsumesIt) {
    startAndSettle();
    frames(1);
    reply({{"100", "Next", "user-partner", "user-self", "Nowhere"}});
    finishReveal();
    tap();
    EXPECT_TRUE(platform::Log::contains("Dialogue stopped: story sheet partner_story"));
    EXPECT_TRUE(platform::Log::contains("\"Nowhere\""));
    EXPECT_TRUE(screen()->IsStopped());
    click("Canvas/Back");
    EXPECT_TRUE(active("Canvas/PromptPanel"));
}

TEST_F(PartnerTest, ACallThatNeverAnswersIsGivenUpAndTheChecksGoOn) {
    start();  // the announcement of row 0 is never answered
    EXPECT_TRUE(screen()->IsBusy());
    frames(static_cast<int>(screen()->inboxTimeout * 60) - 10);
    EXPECT_TRUE(inbox->loads.empty());
    frames(15);
    EXPECT_EQ(inbox->loads.size(), 1u);
    EXPECT_TRUE(platform::Log::contains("no answer from the partner inbox"));
}

TEST_F(PartnerTest, ATurnWhoseSendFailedGoesOutAgainBeforeTheNextCheck) {
    start();
    ASSERT_EQ(inbox->sends.size(), 1u);
    inbox->failSend(0);  // the server was not reached
    EXPECT_FALSE(screen()->IsBusy());
    EXPECT_TRUE(platform::Log::contains("the turn \"P0\" did not reach the server; it is sent again"));
    frames(1);
    ASSERT_EQ(inbox->sends.size(), 2u);
    EXPECT_TRUE(inbox->loads.empty()) << "the turn goes first";
    EXPECT_EQ(inbox->sends[1].recipient, "user-partner");
    EXPECT_EQ(inbox->sends[1].data, (platform::Json{{"Next", "P0"}}));
    // Failing again: the next try waits a check period, then it is sent once more.
    inbox->failSend(1);
    frames(290);
    EXPECT_EQ(inbox->sends.size(), 2u);
    frames(12);
    ASSERT_EQ(inbox->sends.size(), 3u);
    inbox->answerSend(2);
    // Delivered: the checks take over and the turn is not sent again.
    frames(302);
    EXPECT_EQ(inbox->sends.size(), 3u);
    EXPECT_EQ(inbox->loads.size(), 1u);
}

// Three own rows in a row, then the partner's.
constexpr const char* kOwnRows =
    "S0,Athlete,,,Speech,S1,,,,,\n"
    "S1,Athlete,,,Speech,S2,,,,,\n"
    "S2,Athlete,,,Speech,S3,,,,,\n"
    "S3,Coach,,,Speech,,,,,,\n";

TEST_F(PartnerTest, TurnsGoOutOneAfterTheOtherInTheOrderTheyWerePlayed) {
    useSheet(sheetOf("partner_story", kOwnRows));
    start();
    finishReveal();
    tap();  // S1, while S0 is still being sent
    finishReveal();
    tap();  // S2
    ASSERT_EQ(inbox->sends.size(), 1u);
    inbox->answerSend(0);
    ASSERT_EQ(inbox->sends.size(), 2u);
    EXPECT_EQ(inbox->sends[1].data, (platform::Json{{"Next", "S1"}}));
    // One the server may have stored is not sent twice; the next one follows.
    inbox->failSend(1, /*mayHaveBeenStored=*/true);
    EXPECT_TRUE(platform::Log::contains("the turn \"S1\" may have reached the server; it is not sent again"));
    ASSERT_EQ(inbox->sends.size(), 3u);
    EXPECT_EQ(inbox->sends[2].data, (platform::Json{{"Next", "S2"}}));
    inbox->answerSend(2);
    frames(700);
    EXPECT_EQ(inbox->sends.size(), 3u);
    EXPECT_FALSE(inbox->loads.empty());
}

TEST_F(PartnerTest, AnUnansweredTurnIsGivenUpAndItsLateAnswerChangesNothing) {
    useSheet(sheetOf("partner_story", kOwnRows));
    start();  // S0 is never answered in time
    frames(static_cast<int>(screen()->inboxTimeout * 60) + 5);
    EXPECT_TRUE(platform::Log::contains("no answer from the partner inbox"));
    EXPECT_EQ(inbox->loads.size(), 1u) << "the checks go on";
    finishReveal();
    tap();  // S1 goes out at once: S0 is not sent again
    ASSERT_EQ(inbox->sends.size(), 2u);
    EXPECT_EQ(inbox->sends[1].data, (platform::Json{{"Next", "S1"}}));
    inbox->answerSend(0);  // late: S1 is still on its way
    finishReveal();
    tap();  // S2 waits behind S1
    EXPECT_EQ(inbox->sends.size(), 2u);
    inbox->answerSend(1);
    ASSERT_EQ(inbox->sends.size(), 3u);
    EXPECT_EQ(inbox->sends[2].data, (platform::Json{{"Next", "S2"}}));
}

TEST_F(PartnerTest, EveryFigureButThePlayersOwnShowsThePartner) {
    Session::ActiveRole = Brightfield::Speakers::Coach;
    Session::ActiveFaceSnap = std::make_shared<platform::Texture>(2, 2);
    Session::PartnerFaceSnap = std::make_shared<platform::Texture>(3, 3);
    useSheet(sheetOf("partner_story", "P0,Athlete,,,Speech,P1,,,,,\nP1,Coach,,,Speech,,,,,,\n"));
    start();
    auto snap = [](const std::string& figure) {
        auto* o = object("Canvas/Figures/" + figure + "/Face/FaceSnap");
        auto* raw = o ? o->getComponent<platform::RawImage>() : nullptr;
        return raw ? raw->texture : nullptr;
    };
    EXPECT_EQ(snap("Coach"), Session::ActiveFaceSnap);
    EXPECT_EQ(snap("Athlete"), Session::PartnerFaceSnap);
    for (const char* figure : {"Athlete", "Coach"}) {
        EXPECT_TRUE(object(std::string("Canvas/Figures/") + figure + "/Face")->activeSelf());
        EXPECT_FALSE(object(std::string("Canvas/Figures/") + figure + "/Normal")->activeSelf());
    }
    // A figure without a face of its own shows nothing of its drawn look either.
    EXPECT_FALSE(object("Canvas/Figures/Stranger/Normal")->activeSelf());
    // The partner's row is labelled with its role, the player's own with "You".
    EXPECT_EQ(textOf("Canvas/SpeakerBox/Speaker"), "Athlete");
    reply({{"100", "Next", "user-partner", "user-self", "P1"}});
    finishReveal();
    tap();
    EXPECT_EQ(code(), "P1");
    EXPECT_EQ(textOf("Canvas/SpeakerBox/Speaker"), "You");
}

// Solo play has no partner game and so no room: no check and no turn goes out, connected or
// not, and nothing is logged about the inbox.
TEST_F(DialogueTest, SoloPlayMakesNoInboxCallsWhileConnected) {
    inbox->connected = true;
    inbox->room = "";
    start();
    frames(400);
    for (int i = 0; i < 6; ++i) {
        finishReveal();
        tap();
    }
    frames(400);
    EXPECT_TRUE(inbox->loads.empty());
    EXPECT_TRUE(inbox->sends.empty());
    EXPECT_FALSE(platform::Log::contains("partner inbox"));
    EXPECT_TRUE(screen()->NextPackage().empty());
}

TEST_F(DialogueTest, OfflineSoloPlayMakesNoInboxCalls) {
    start();
    frames(400);
    EXPECT_TRUE(inbox->loads.empty());
    EXPECT_TRUE(inbox->sends.empty());
}

}  // namespace
}  // namespace dialogue_test
