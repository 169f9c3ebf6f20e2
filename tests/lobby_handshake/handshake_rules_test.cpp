// The lobby's handshake rules as a table: a state, one event, and the state and actions that
// follow. Players: "b" (the partner of the cases), "c" (another player of the room).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "screens/lobby/lobby_handshake_rules.h"

using namespace Brightfield;
using namespace Brightfield::Lobby;

namespace {

using K = Event::Kind;

// A state in a phase, with the partners it names.
Handshake at(Phase phase, std::string invited = {}, std::string accepted = {}) {
    // Fields not set below keep the defaults of Handshake, so a case spells out just what its
    // phase and partners need.
    Handshake s;
    s.phase = phase;
    // The partners are given apart from the phase because the rules can keep a name after the
    // prompt has closed: at(Phase::Browsing, "b") is a lobby whose invitation to b was withdrawn
    // or ran out, with b still remembered.
    s.invitedPartner = std::move(invited);
    s.acceptedPartner = std::move(accepted);
    // An open offer is for b in these cases. YesPressed names no player itself, so the expected
    // "Start invitation b" can come just from this field.
    if (phase == Phase::Offering) s.chosen = "b";
    // These three phases answer an invitation of another player, so they carry its id and sender.
    // Expected lines such as "Start acceptance b #7" and "Start rejection b #7" take both from
    // here. Inviting and Confirming belong to the inviting side and get neither.
    if (phase == Phase::Invited || phase == Phase::Accepting || phase == Phase::Accepted) {
        s.invitationId = "7";
        s.invitationSender = "b";
    }
    return s;
}

// A message of another player as the lobby reads it, with its kind, id and sender. Passing known
// as false makes the sender one whose info was not read in this visit, which the rules pass over
// with a log line. acceptance() and role() build on this and add their own fields.
Event read(K kind, std::string id, std::string from, bool known = true) {
    Event e(kind);
    e.messageId = std::move(id);
    e.player = std::move(from);
    e.known = known;
    return e;
}

// Choosing a player involves no message, so the id stays empty and just the player is named.
Event chosen(std::string player) {
    Event e(K::PlayerChosen);
    e.player = std::move(player);
    return e;
}

// An acceptance with the fixed id 9. Without a sender it follows known: b, the invited player of
// most cases, when true, and c when false. Naming the sender separates the two questions:
// acceptance(true, true, "c") is a player whose info was read but who was not invited.
Event acceptance(bool known, bool drawn, std::string from = {}) {
    if (from.empty()) from = known ? "b" : "c";
    Event e = read(K::AcceptanceRead, "9", std::move(from), known);
    // The roles below are filled in even when drawn is false. The case without roles to draw
    // therefore shows that this flag decides, not the presence of role values: the lobby stays in
    // Inviting and no role step starts.
    e.rolesDrawn = drawn;
    // Both roles must arrive in the action unchanged: the expected line is "Start role b #9 as
    // Athlete partner Coach", with this one after "as" and the next after "partner".
    e.role = Speakers::Athlete;
    e.partnerRole = "Coach";
    return e;
}

// A role message with the fixed id 11. The role is given twice, as the value understood and as the
// text received, because they can disagree: Speakers::None with "Wizard" is a text naming no role,
// and the expected log line quotes that text.
Event role(std::string from, Speakers named, std::string name) {
    Event e = read(K::RoleRead, "11", std::move(from));
    e.role = named;
    e.roleName = std::move(name);
    return e;
}

// The result of a step that an earlier Start action asked for. The cases give an id just for
// RoleTaken, where a failure must name the message to forget: ended(Step::RoleTaken, false, "11")
// leads to "Forget #11".
Event ended(Step step, bool succeeded, std::string id = {}) {
    Event e(K::StepEnded);
    e.step = step;
    e.succeeded = succeeded;
    e.messageId = std::move(id);
    return e;
}

// An action in a line: its kind and what it names.
std::string describe(const Action& a) {
    // Turning actions into text lets a whole list be compared at once and read in a failure. Only
    // the fields written here are checked: a player set on a ClosePrompt, for example, would go
    // unnoticed.
    switch (a.kind) {
        case Action::Kind::ShowOffer:
            return "ShowOffer " + a.player;
        case Action::Kind::ShowInvitation:
            return "ShowInvitation " + a.player;
        case Action::Kind::Start: {
            std::string line = std::string("Start ") + StepName(a.step) + " " + a.player;
            // An empty id, no role and an empty partner role are left out of the line. A short
            // expectation such as "Start invitation b" thus also demands that none of the three
            // was set.
            if (!a.messageId.empty()) line += " #" + a.messageId;
            if (a.role != Speakers::None) line += " as " + std::string(SpeakersName(a.role));
            if (!a.partnerRole.empty()) line += " partner " + a.partnerRole;
            return line;
        }
        case Action::Kind::ClosePrompt:
            return "ClosePrompt";
        case Action::Kind::StartGame:
            return "StartGame";
        case Action::Kind::Forget:
            return "Forget #" + a.messageId;
        case Action::Kind::AnnounceAgain:
            return "AnnounceAgain";
        case Action::Kind::Log:
            // The text is compared in full, prefix included, so rewording a log message in the
            // rules means changing the rows that expect it.
            return "Log " + a.text;
    }
    // An action kind without a case above ends up here. No row expects "?", so such an action
    // fails its row instead of slipping through.
    return "?";
}

// One row of the table: the state before, the event, and what must hold afterwards. The name
// becomes part of the test's name, so it has to be unique in the table and made of letters, digits
// and underscores.
struct Case {
    const char* name;
    Handshake state;
    Event event;
    Phase phase;
    // The order counts, and an empty list means no action at all, not even a log line.
    std::vector<std::string> actions;
    // Both partners are given in every row, also where the event leaves them alone. They are
    // compared with strings, so an absent partner is "" and never a null pointer.
    const char* invited;   // the invited partner afterwards
    const char* accepted;  // the accepted partner afterwards
};

// Names a case in the test output.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The ends of two log lines that several rows share. They begin with a space because a row appends
// them to a start such as "Log [Nakama] Invitation 7 from c".
const char* kNotRead = " passed over: that player's info was not read in this visit";
// This ending is for a known player whose acceptance does not answer an invitation still out. An
// unknown player who was not invited either gets kNotRead, so the rules have to ask whether the
// player is known first.
const char* kNotAwaited = " passed over: this lobby is not waiting for that player's answer";

// The rows are grouped by event, and each stands alone. What a remembered partner means differs by
// side. An acceptance needs the phase Inviting as well as the invited partner's name, so
// at(Phase::Browsing, "b") passes it over. A role needs just the accepted partner's name, so after
// a failed acceptance at(Phase::Browsing, "", "b") still takes it.
std::vector<Case> cases() {
    // Closing a prompt can take two events. A rejection from the invited player clears the partner
    // at once and starts the deletion, but the phase stays Inviting; the end of that deletion then
    // brings Browsing and ClosePrompt. Passing over is not uniform either: some rows expect a log
    // line, while others, such as a second invitation while one is shown, expect an empty list.
    return {
        // Choosing a player.
        {"ChoosingAPlayerOffersTheInvitation",
         at(Phase::Browsing),
         chosen("b"),
         Phase::Offering,
         {"ShowOffer b"},
         "",
         ""},
        {"ChoosingAnotherPlayerOffersAgain",
         at(Phase::Offering),
         chosen("c"),
         Phase::Offering,
         {"ShowOffer c"},
         "",
         ""},
        {"NoPlayerIsChosenWhileAnInvitationIsOut",
         at(Phase::Inviting, "b"),
         chosen("c"),
         Phase::Inviting,
         {},
         "b",
         ""},
        {"NoPlayerIsChosenWhileAnswering",
         at(Phase::Accepted, "", "b"),
         chosen("c"),
         Phase::Accepted,
         {},
         "",
         "b"},
        // Yes.
        {"YesToTheOfferInvites",
         at(Phase::Offering),
         Event(K::YesPressed),
         Phase::Inviting,
         {"Start invitation b"},
         "b",
         ""},
        {"YesToAnInvitationAccepts",
         at(Phase::Invited),
         Event(K::YesPressed),
         Phase::Accepting,
         {"Start acceptance b #7"},
         "",
         "b"},
        {"YesWhileWaitingDoesNothing",
         at(Phase::Inviting, "b"),
         Event(K::YesPressed),
         Phase::Inviting,
         {},
         "b",
         ""},
        {"YesAfterAcceptingDoesNothing",
         at(Phase::Accepted, "", "b"),
         Event(K::YesPressed),
         Phase::Accepted,
         {},
         "",
         "b"},
        // No.
        {"NoToTheOfferCloses",
         at(Phase::Offering),
         Event(K::PromptClosed),
         Phase::Browsing,
         {"ClosePrompt"},
         "",
         ""},
        {"NoWhileWaitingClosesButKeepsTheInvitedPlayer",
         at(Phase::Inviting, "b"),
         Event(K::PromptClosed),
         Phase::Browsing,
         {"ClosePrompt"},
         "b",
         ""},
        {"NoToAnInvitationRejectsIt",
         at(Phase::Invited),
         Event(K::PromptClosed),
         Phase::Browsing,
         {"ClosePrompt", "Start rejection b #7"},
         "",
         ""},
        {"NoWhileAcceptingRejects",
         at(Phase::Accepting, "", "b"),
         Event(K::PromptClosed),
         Phase::Browsing,
         {"ClosePrompt", "Start rejection b #7"},
         "",
         ""},
        {"NoWhileAwaitingTheRoleRejectsAndForgetsThePartner",
         at(Phase::Accepted, "", "b"),
         Event(K::PromptClosed),
         Phase::Browsing,
         {"ClosePrompt", "Start rejection b #7"},
         "",
         ""},
        // Invitations read.
        {"AnInvitationOfAKnownPlayerIsShown",
         at(Phase::Browsing),
         read(K::InvitationRead, "7", "b"),
         Phase::Invited,
         {"ShowInvitation b"},
         "",
         ""},
        {"AnInvitationReplacesTheOwnOffer",
         at(Phase::Offering),
         read(K::InvitationRead, "7", "b"),
         Phase::Invited,
         {"ShowInvitation b"},
         "",
         ""},
        {"AnInvitationOfAnUnknownPlayerIsPassedOver",
         at(Phase::Browsing),
         read(K::InvitationRead, "7", "c", false),
         Phase::Browsing,
         {std::string("Log [Nakama] Invitation 7 from c") + kNotRead},
         "",
         ""},
        {"AnInvitationWhileInvitingIsPassedOver",
         at(Phase::Inviting, "c"),
         read(K::InvitationRead, "7", "b"),
         Phase::Inviting,
         {},
         "c",
         ""},
        {"ASecondInvitationIsPassedOver",
         at(Phase::Invited),
         read(K::InvitationRead, "8", "c"),
         Phase::Invited,
         {},
         "",
         ""},
        // Acceptances read.
        {"TheInvitedPlayersAcceptanceSendsTheDrawnRole",
         at(Phase::Inviting, "b"),
         acceptance(true, true),
         Phase::Confirming,
         {"Start role b #9 as Athlete partner Coach"},
         "b",
         ""},
        {"AnAcceptanceWithoutAnyInvitationIsPassedOver",
         at(Phase::Browsing),
         acceptance(true, true),
         Phase::Browsing,
         {std::string("Log [Nakama] Acceptance 9 from b") + kNotAwaited},
         "",
         ""},
        {"AnAcceptanceOfAKnownPlayerNotInvitedIsPassedOver",
         at(Phase::Inviting, "b"),
         acceptance(true, true, "c"),
         Phase::Inviting,
         {std::string("Log [Nakama] Acceptance 9 from c") + kNotAwaited},
         "b",
         ""},
        {"AnAcceptanceAfterTheInvitationWasWithdrawnIsPassedOver",
         at(Phase::Browsing, "b"),
         acceptance(true, true),
         Phase::Browsing,
         {std::string("Log [Nakama] Acceptance 9 from b") + kNotAwaited},
         "b",
         ""},
        {"AnAcceptanceWhileOfferingAnotherInvitationIsPassedOver",
         at(Phase::Offering, "b"),
         acceptance(true, true),
         Phase::Offering,
         {std::string("Log [Nakama] Acceptance 9 from b") + kNotAwaited},
         "b",
         ""},
        {"ASecondAcceptanceWhileTheRolesGoOutIsPassedOver",
         at(Phase::Confirming, "b"),
         acceptance(true, true),
         Phase::Confirming,
         {std::string("Log [Nakama] Acceptance 9 from b") + kNotAwaited},
         "b",
         ""},
        {"AnAcceptanceWhileAnsweringAnotherInvitationIsPassedOver",
         at(Phase::Accepted, "", "b"),
         acceptance(true, true),
         Phase::Accepted,
         {std::string("Log [Nakama] Acceptance 9 from b") + kNotAwaited},
         "",
         "b"},
        // The invitation's time runs out.
        {"AnUnansweredInvitationExpiresAndClosesThePrompt",
         at(Phase::Inviting, "b"),
         Event(K::InvitationExpired),
         Phase::Browsing,
         {"Log [Nakama] The invitation to b had no answer in time; the prompt closes", "ClosePrompt"},
         "b",
         ""},
        {"AnExpiryOnceTheRolesGoOutChangesNothing",
         at(Phase::Confirming, "b"),
         Event(K::InvitationExpired),
         Phase::Confirming,
         {},
         "b",
         ""},
        {"AnExpiryAfterTheInvitationWasAnsweredChangesNothing",
         at(Phase::Browsing, "b"),
         Event(K::InvitationExpired),
         Phase::Browsing,
         {},
         "b",
         ""},
        {"AnAcceptanceOfAnUnknownPlayerIsPassedOver",
         at(Phase::Inviting, "b"),
         acceptance(false, false),
         Phase::Inviting,
         {std::string("Log [Nakama] Acceptance 9 from c") + kNotRead},
         "b",
         ""},
        {"AnAcceptanceWithoutRolesToDrawIsPassedOver",
         at(Phase::Inviting, "b"),
         acceptance(true, false),
         Phase::Inviting,
         {},
         "b",
         ""},
        // Roles read.
        {"TheAcceptedPartnersRoleIsTaken",
         at(Phase::Accepted, "", "b"),
         role("b", Speakers::Coach, "Coach"),
         Phase::Accepted,
         {"Start role taken b #11 as Coach"},
         "",
         "b"},
        {"ARoleOfAnotherPlayerIsPassedOver",
         at(Phase::Accepted, "", "b"),
         role("c", Speakers::Coach, "Coach"),
         Phase::Accepted,
         {"Log [Nakama] Role 11 from c passed over: not from the player accepted in this visit"},
         "",
         "b"},
        {"ARoleWithoutAnAcceptedPartnerIsPassedOver",
         at(Phase::Browsing),
         role("b", Speakers::Coach, "Coach"),
         Phase::Browsing,
         {"Log [Nakama] Role 11 from b passed over: not from the player accepted in this visit"},
         "",
         ""},
        {"ARoleNamingNoRoleClosesThePromptAndForgetsThePartner",
         at(Phase::Accepted, "", "b"),
         role("b", Speakers::None, "Wizard"),
         Phase::Browsing,
         {"Log [Nakama] Role 11 passed over: \"Wizard\" names no role of this story", "ClosePrompt"},
         "",
         ""},
        {"TheRoleAfterAFailedAcceptanceIsStillTaken",
         at(Phase::Browsing, "", "b"),
         role("b", Speakers::Athlete, "Athlete"),
         Phase::Browsing,
         {"Start role taken b #11 as Athlete"},
         "",
         "b"},
        // Rejections read.
        {"TheInvitedPlayersRejectionIsDeleted",
         at(Phase::Inviting, "b"),
         read(K::RejectionRead, "12", "b"),
         Phase::Inviting,
         {"Start rejection deleted b #12"},
         "",
         ""},
        {"ARejectionOfAnotherPlayerIsPassedOver",
         at(Phase::Inviting, "b"),
         read(K::RejectionRead, "12", "c"),
         Phase::Inviting,
         {"Log [Nakama] Rejection 12 from c passed over: not from the player invited in this "
          "visit"},
         "b",
         ""},
        // The ends of steps.
        {"AnInvitationThatWentOutKeepsWaiting",
         at(Phase::Inviting, "b"),
         ended(Step::Invitation, true),
         Phase::Inviting,
         {},
         "b",
         ""},
        {"AnInvitationThatFailedClosesThePrompt",
         at(Phase::Inviting, "b"),
         ended(Step::Invitation, false),
         Phase::Browsing,
         {"Log [Nakama] The invitation did not reach the server; the prompt closes", "ClosePrompt"},
         "b",
         ""},
        {"AnAcceptanceThatWentOutAwaitsTheRole",
         at(Phase::Accepting, "", "b"),
         ended(Step::Acceptance, true),
         Phase::Accepted,
         {},
         "",
         "b"},
        {"AnAcceptanceThatFailedClosesButKeepsThePartner",
         at(Phase::Accepting, "", "b"),
         ended(Step::Acceptance, false),
         Phase::Browsing,
         {"Log [Nakama] The acceptance did not reach the server; the prompt closes", "ClosePrompt"},
         "",
         "b"},
        {"AnAcceptanceEndingAfterNoChangesNothing",
         at(Phase::Browsing),
         ended(Step::Acceptance, true),
         Phase::Browsing,
         {},
         "",
         ""},
        {"TheRoleSentStartsTheGame",
         at(Phase::Confirming, "b"),
         ended(Step::Role, true),
         Phase::Starting,
         {"StartGame"},
         "b",
         ""},
        {"TheRoleNotSentAnnouncesAgainAndCloses",
         at(Phase::Confirming, "b"),
         ended(Step::Role, false),
         Phase::Browsing,
         {"AnnounceAgain", "Log [Nakama] The role did not reach the server; the prompt closes",
          "ClosePrompt"},
         "b",
         ""},
        {"TheRoleTakenStartsTheGame",
         at(Phase::Accepted, "", "b"),
         ended(Step::RoleTaken, true, "11"),
         Phase::Starting,
         {"StartGame"},
         "",
         "b"},
        {"ARoleWhoseDeletionFailedIsTakenAgainLater",
         at(Phase::Accepted, "", "b"),
         ended(Step::RoleTaken, false, "11"),
         Phase::Accepted,
         {"Log [Nakama] Role 11 will be taken again at the next poll", "Forget #11"},
         "",
         "b"},
        {"ARejectionSentOrNotCloses",
         at(Phase::Offering),
         ended(Step::Rejection, false),
         Phase::Browsing,
         {"ClosePrompt"},
         "",
         ""},
        {"ARejectionDeletedCloses",
         at(Phase::Inviting),
         ended(Step::RejectionDeleted, true),
         Phase::Browsing,
         {"ClosePrompt"},
         "",
         ""},
        // Leaving.
        {"LeavingEndsTheHandshake",
         at(Phase::Accepted, "", "b"),
         Event(K::Left),
         Phase::Leaving,
         {},
         "",
         "b"},
        {"AfterLeavingMessagesArePassedOver",
         at(Phase::Leaving),
         read(K::InvitationRead, "7", "b"),
         Phase::Leaving,
         {},
         "",
         ""},
        {"OnceStartingStepsChangeNothing",
         at(Phase::Starting, "b"),
         ended(Step::Invitation, false),
         Phase::Starting,
         {},
         "b",
         ""},
        {"OnceStartingButtonsChangeNothing",
         at(Phase::Starting),
         Event(K::PromptClosed),
         Phase::Starting,
         {},
         "",
         ""},
    };
}

// The fixture holds nothing and just hands a row to the test. The table runs as the suite
// Lobby/HandshakeRules, so the plain tests further down can use the name HandshakeRules without
// clashing with it.
class HandshakeRules : public testing::TestWithParam<Case> {};

// One call of Next per row, from the row's own state. Nothing carries over, so rows can be added,
// removed or reordered freely.
TEST_P(HandshakeRules, LeadToTheNextStateAndItsActions) {
    const Case& c = GetParam();
    Transition t = Next(c.state, c.event);
    // Comparing names instead of enum values makes a failure print words, and the std::string on
    // one side makes it a comparison by contents.
    EXPECT_EQ(PhaseName(t.state.phase), std::string(PhaseName(c.phase)));
    std::vector<std::string> actions;
    for (const auto& a : t.actions) actions.push_back(describe(a));
    // Missing, extra and reordered actions all fail here. A role that was not sent, for instance,
    // must give AnnounceAgain, then the log line, then ClosePrompt.
    EXPECT_EQ(actions, c.actions);
    EXPECT_EQ(t.state.invitedPartner, c.invited);
    EXPECT_EQ(t.state.acceptedPartner, c.accepted);
}

// The row's name replaces the default index, so a single row can be picked by a filter ending in,
// say, /YesToTheOfferInvites.
INSTANTIATE_TEST_SUITE_P(Lobby, HandshakeRules, testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Offering does not count as pairing because the offer is only on this player's own screen and no
// step has started. Starting and Leaving do not count because the handshake is over by then.
TEST(HandshakeRules, APromptHoldsThePlayerFromTheInvitationToTheRole) {
    struct Row {
        Phase phase;
        bool pairing;
    };
    // The phases are listed by hand, so a new one is not covered until it gets a row here.
    for (Row row : {Row{Phase::Browsing, false}, Row{Phase::Offering, false}, Row{Phase::Inviting, true},
                    Row{Phase::Confirming, true}, Row{Phase::Invited, true}, Row{Phase::Accepting, true},
                    Row{Phase::Accepted, true}, Row{Phase::Starting, false}, Row{Phase::Leaving, false}})
        EXPECT_EQ(IsPairing(row.phase), row.pairing) << PhaseName(row.phase);
}

// The invited player's side from start to end, each state feeding the next call: Invited,
// Accepting, Accepted, still Accepted while the role is being taken, then Starting.
TEST(HandshakeRules, AnInvitationAcceptedAndAnsweredWithARoleStartsTheGame) {
    Handshake s;
    // The actions are dropped, as nothing here carries them out. The two StepEnded events supply
    // the results that those steps would have reported, and without them the handshake would stop
    // in Accepting.
    for (const Event& e :
         {read(K::InvitationRead, "7", "b"), Event(K::YesPressed), ended(Step::Acceptance, true),
          role("b", Speakers::Coach, "Coach"), ended(Step::RoleTaken, true, "11")})
        s = Next(s, e).state;
    EXPECT_EQ(s.phase, Phase::Starting);
    // The partner's name has to survive until the game starts.
    EXPECT_EQ(s.acceptedPartner, "b");
}

// An invitation that was withdrawn or ran out of time is over: the invited player's late
// acceptance sends no role, while one answering the invitation still out does.
TEST(HandshakeRules, AnAcceptanceCountsOnlyWhileItsInvitationIsOut) {
    struct Row {
        const char* name;
        std::vector<Event> before;  // after choosing b and pressing Yes
        // Whether an acceptance read after these events still sends a role.
        bool counts;
    };
    // Withdrawn, TimedOut and SentFailed end in Browsing, and WithdrawnThenOfferedAgain in
    // Offering, all with b still stored as the invited partner. They fail if the rules look at the
    // name alone. InvitationSent shows that the end of the sending itself changes nothing: the
    // acceptance counts before and after it.
    const std::vector<Row> rows = {
        {"Waiting", {}, true},
        {"InvitationSent", {ended(Step::Invitation, true)}, true},
        {"Withdrawn", {Event(K::PromptClosed)}, false},
        {"TimedOut", {Event(K::InvitationExpired)}, false},
        {"Rejected", {read(K::RejectionRead, "8", "b"), ended(Step::RejectionDeleted, true)}, false},
        {"SentFailed", {ended(Step::Invitation, false)}, false},
        {"WithdrawnThenOfferedAgain", {Event(K::PromptClosed), chosen("b")}, false},
    };
    for (const Row& row : rows) {
        // A fresh state for each row, so that no row inherits the partner left by the one before.
        Handshake s;
        // These two events lead through Offering to Inviting with b as the invited partner, the
        // common start of all rows.
        for (const Event& e : {chosen("b"), Event(K::YesPressed)}) s = Next(s, e).state;
        for (const Event& e : row.before) s = Next(s, e).state;
        // The acceptance comes from a known b and has its roles drawn, so what happened to the
        // invitation is all that can make it fail.
        Transition t = Next(s, acceptance(true, true));
        bool roleSent = false;
        // An acceptance passed over can still give a log action, so an empty list would be the
        // wrong test; the search is for the start of the role step itself.
        for (const auto& a : t.actions)
            roleSent = roleSent || (a.kind == Action::Kind::Start && a.step == Step::Role);
        EXPECT_EQ(roleSent, row.counts) << row.name;
        // The phase must agree with the action: the end of the role step starts the game from
        // Confirming, so sending a role without moving there would leave the handshake stuck.
        EXPECT_EQ(t.state.phase == Phase::Confirming, row.counts) << row.name;
    }
}

}  // namespace
