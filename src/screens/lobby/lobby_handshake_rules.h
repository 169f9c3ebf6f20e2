#pragma once
// The rules of the lobby's partner handshake, as a state machine: a pure function from the
// handshake's state and one event (a button, a message read from the inbox, the end of a
// step's server calls) to the next state and the actions the lobby carries out. No scene,
// no server: the lobby screen feeds the events in and does the actions (lobby_handshake.cpp).
//
// The handshake on the wire: "Invite" -> "Accept" or "Reject" -> "Role". A player who
// accepts an invitation waits for the inviter's "Role"; the inviter draws the two roles when
// the "Accept" comes and sends the partner's. Each side then deletes the handshake message,
// its own "Info" and old triggers, and the partner game starts.
//
// What a peer sends is untrusted: an invitation counts only from a player whose "Info" was
// read in this visit, an acceptance only from the player this lobby invited and is still
// waiting for (not after the invitation was withdrawn with No, timed out or was answered), a
// "Role" only from the player accepted in this visit, a "Reject" only from the player invited
// in this visit; anything else is logged and passed over (an acceptance passed over sends no
// role). Once the scene is being left (Starting, Leaving) every event is passed over.
#include <string>
#include <vector>

#include "model/scenario_names.h"

namespace Brightfield::Lobby {

enum class Phase {
    Browsing,    // the list of players, no prompt open
    Offering,    // the prompt asks whether to invite the chosen player
    Inviting,    // this player's invitation is out: the waiting prompt
    Confirming,  // the invited player accepted: the roles are being sent
    Invited,     // another player's invitation: the prompt asks whether to accept
    Accepting,   // the invitation is being deleted and the acceptance sent
    Accepted,    // the acceptance went out: waiting for the partner's "Role"
    Starting,    // the partner game starts: the scene is being left
    Leaving,     // the player left the lobby (back, play alone)
};
const char* PhaseName(Phase phase);

// True while a prompt of the handshake holds the player: no other player can be chosen and
// no other invitation is taken (it is passed over for the visit).
bool IsPairing(Phase phase);

// The calls a step makes, named for the step's end event.
enum class Step {
    Invitation,        // send "Invite"
    Acceptance,        // delete the invitation, send "Accept"
    Rejection,         // delete the invitation, send "Reject"
    Role,              // delete acceptance, own "Info" and old triggers, send "Role"
    RoleTaken,         // delete the "Role", own "Info" and old triggers
    RejectionDeleted,  // delete the "Reject"
};
const char* StepName(Step step);

struct Handshake {
    Phase phase = Phase::Browsing;
    std::string chosen;           // Offering: the player the prompt offers to invite
    std::string invitedPartner;   // the player this lobby's last invitation went to
    std::string acceptedPartner;  // the player this lobby accepted: the only "Role" taken
    std::string invitationId;     // Invited .. Accepted: the invitation being answered
    std::string invitationSender;
};

// True when an acceptance from `player` answers the invitation this lobby is waiting for.
bool AwaitsAcceptance(const Handshake& state, const std::string& player);

struct Event {
    enum class Kind {
        PlayerChosen,       // an entry of the list was clicked: `player`
        YesPressed,         // the prompt's Yes
        PromptClosed,       // the prompt's No (the scene's ClosePrompt)
        InvitationRead,     // "Invite" `messageId` from `player`; `known`: its "Info" was read
        AcceptanceRead,     // "Accept"; `known`; `rolesDrawn` with `role` / `partnerRole`
        RoleRead,           // "Role" naming `roleName`; `role` None when it is no role of the story
        RejectionRead,      // "Reject"
        StepEnded,          // the calls of `step` ended; `succeeded`; `messageId` as started
        InvitationExpired,  // the invitation out had no answer in the lobby's time
        Left,               // the player leaves the lobby
    };
    Event() = default;
    Event(Kind k) : kind(k) {}  // NOLINT: an event of no further detail reads as its kind

    Kind kind = Kind::YesPressed;
    std::string messageId;
    std::string player;
    bool known = false;
    bool rolesDrawn = false;
    Speakers role = Speakers::None;
    std::string partnerRole;
    std::string roleName;
    Step step = Step::Invitation;
    bool succeeded = false;
};

struct Action {
    enum class Kind {
        ShowOffer,       // the prompt asks whether to invite `player`
        ShowInvitation,  // the prompt asks whether to accept the invitation of `player`
        Start,           // start `step` with `player`, `messageId`, `role`, `partnerRole`
        ClosePrompt,     // the prompt closes (its Yes shown again for the next one)
        StartGame,       // the partner game starts
        Forget,          // `messageId` is handled again at the next poll
        AnnounceAgain,   // the own "Info" may be gone: it is sent again
        Log,             // writes `text` to the log
    };
    Kind kind = Kind::Log;
    Step step = Step::Invitation;
    std::string player;
    std::string messageId;
    Speakers role = Speakers::None;  // Role: the own role; RoleTaken: the role taken
    std::string partnerRole;         // Role: the role sent to the partner
    std::string text;
};

struct Transition {
    Handshake state;
    std::vector<Action> actions;  // in the order they are carried out
};

Transition Next(const Handshake& state, const Event& event);

}  // namespace Brightfield::Lobby
