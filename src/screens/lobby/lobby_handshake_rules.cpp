#include "screens/lobby/lobby_handshake_rules.h"

#include <utility>

namespace Brightfield::Lobby {

const char* PhaseName(Phase phase) {
    switch (phase) {
        case Phase::Browsing:
            return "Browsing";
        case Phase::Offering:
            return "Offering";
        case Phase::Inviting:
            return "Inviting";
        case Phase::Confirming:
            return "Confirming";
        case Phase::Invited:
            return "Invited";
        case Phase::Accepting:
            return "Accepting";
        case Phase::Accepted:
            return "Accepted";
        case Phase::Starting:
            return "Starting";
        case Phase::Leaving:
            return "Leaving";
    }
    return "?";
}

bool IsPairing(Phase phase) {
    return phase == Phase::Inviting || phase == Phase::Confirming || phase == Phase::Invited ||
           phase == Phase::Accepting || phase == Phase::Accepted;
}

bool AwaitsAcceptance(const Handshake& state, const std::string& player) {
    return state.phase == Phase::Inviting && !state.invitedPartner.empty() && player == state.invitedPartner;
}

const char* StepName(Step step) {
    switch (step) {
        case Step::Invitation:
            return "invitation";
        case Step::Acceptance:
            return "acceptance";
        case Step::Rejection:
            return "rejection";
        case Step::Role:
            return "role";
        case Step::RoleTaken:
            return "role taken";
        case Step::RejectionDeleted:
            return "rejection deleted";
    }
    return "?";
}

namespace {

Action log(std::string text) {
    Action a;
    a.kind = Action::Kind::Log;
    a.text = std::move(text);
    return a;
}

Action simple(Action::Kind kind) {
    Action a;
    a.kind = kind;
    return a;
}

// A prompt about another player.
Action prompt(Action::Kind kind, std::string player) {
    Action a = simple(kind);
    a.player = std::move(player);
    return a;
}

Action start(Step step, std::string player, std::string messageId = {}, Speakers role = Speakers::None,
             std::string partnerRole = {}) {
    Action a;
    a.kind = Action::Kind::Start;
    a.step = step;
    a.player = std::move(player);
    a.messageId = std::move(messageId);
    a.role = role;
    a.partnerRole = std::move(partnerRole);
    return a;
}

// True when the event's sender is `partner` (never when no partner is named).
bool isFrom(const std::string& partner, const Event& e) { return !partner.empty() && e.player == partner; }

// A message that only the accepted (or invited) partner may send, from someone else.
Action notFrom(const char* what, const Event& e, const char* partner) {
    return log(std::string("[Nakama] ") + what + " " + e.messageId + " from " + e.player +
               " passed over: not from the player " + partner + " in this visit");
}

// A message of a player whose "Info" this visit did not read.
Action unknownSender(const char* what, const Event& e) {
    return log(std::string("[Nakama] ") + what + " " + e.messageId + " from " + e.player +
               " passed over: that player's info was not read in this visit");
}

// The prompt closes and the handshake is back at the list; the partners named so far stay.
void closePrompt(Transition& t) {
    t.state.phase = Phase::Browsing;
    t.actions.push_back(simple(Action::Kind::ClosePrompt));
}

// A step whose calls did not all reach the server: the prompt closes. A partner accepted
// before stays accepted: its "Role" may still come.
void stepFailed(Transition& t, Step step) {
    t.actions.push_back(
        log(std::string("[Nakama] The ") + StepName(step) + " did not reach the server; the prompt closes"));
    closePrompt(t);
}

void stepEnded(Transition& t, const Event& e) {
    switch (e.step) {
        case Step::Invitation:
            if (!e.succeeded) stepFailed(t, e.step);
            break;
        case Step::Acceptance:
            if (!e.succeeded) stepFailed(t, e.step);
            else if (t.state.phase == Phase::Accepting) t.state.phase = Phase::Accepted;
            break;
        case Step::Role:
            if (e.succeeded) {
                t.state.phase = Phase::Starting;
                t.actions.push_back(simple(Action::Kind::StartGame));
            } else {
                t.actions.push_back(simple(Action::Kind::AnnounceAgain));
                stepFailed(t, e.step);
            }
            break;
        case Step::RoleTaken:
            if (e.succeeded) {
                t.state.phase = Phase::Starting;
                t.actions.push_back(simple(Action::Kind::StartGame));
            } else {
                t.actions.push_back(
                    log("[Nakama] Role " + e.messageId + " will be taken again at the next poll"));
                Action forget = simple(Action::Kind::Forget);
                forget.messageId = e.messageId;
                t.actions.push_back(std::move(forget));
            }
            break;
        case Step::Rejection:
        case Step::RejectionDeleted:
            // Answered or not, the exchange is over for this lobby.
            closePrompt(t);
            break;
    }
}

}  // namespace

Transition Next(const Handshake& state, const Event& e) {
    Transition t{state, {}};
    Handshake& s = t.state;
    if (s.phase == Phase::Starting || s.phase == Phase::Leaving) return t;
    using K = Event::Kind;
    switch (e.kind) {
        case K::Left:
            s.phase = Phase::Leaving;
            break;

        case K::PlayerChosen:
            // While an invitation is out or being answered no other player can be chosen.
            if (IsPairing(s.phase)) break;
            s.phase = Phase::Offering;
            s.chosen = e.player;
            t.actions.push_back(prompt(Action::Kind::ShowOffer, e.player));
            break;

        case K::YesPressed:
            if (s.phase == Phase::Offering) {
                s.phase = Phase::Inviting;
                s.invitedPartner = s.chosen;
                t.actions.push_back(start(Step::Invitation, s.chosen));
            } else if (s.phase == Phase::Invited) {
                s.phase = Phase::Accepting;
                s.acceptedPartner = s.invitationSender;
                t.actions.push_back(start(Step::Acceptance, s.invitationSender, s.invitationId));
            }
            break;

        case K::PromptClosed: {
            // No to an invitation (also after Yes, while the "Role" is awaited) turns it down.
            const bool answering =
                s.phase == Phase::Invited || s.phase == Phase::Accepting || s.phase == Phase::Accepted;
            closePrompt(t);
            if (answering) {
                s.acceptedPartner.clear();
                t.actions.push_back(start(Step::Rejection, s.invitationSender, s.invitationId));
            }
            break;
        }

        case K::InvitationRead:
            // One invitation at a time: another one read meanwhile is passed over for good.
            if (IsPairing(s.phase)) break;
            if (!e.known) {
                t.actions.push_back(unknownSender("Invitation", e));
                break;
            }
            s.phase = Phase::Invited;
            s.invitationId = e.messageId;
            s.invitationSender = e.player;
            t.actions.push_back(prompt(Action::Kind::ShowInvitation, e.player));
            break;

        case K::AcceptanceRead:
            if (!e.known) {
                t.actions.push_back(unknownSender("Acceptance", e));
                break;
            }
            // Only the answer to the invitation still out counts; any other one starts nothing.
            if (!AwaitsAcceptance(s, e.player)) {
                t.actions.push_back(log("[Nakama] Acceptance " + e.messageId + " from " + e.player +
                                        " passed over: this lobby is not waiting for that player's answer"));
                break;
            }
            // No roles to draw (already logged): the acceptance is passed over.
            if (!e.rolesDrawn) break;
            s.phase = Phase::Confirming;
            t.actions.push_back(start(Step::Role, e.player, e.messageId, e.role, e.partnerRole));
            break;

        case K::InvitationExpired:
            if (s.phase != Phase::Inviting) break;
            t.actions.push_back(log("[Nakama] The invitation to " + s.invitedPartner +
                                    " had no answer in time; the prompt closes"));
            closePrompt(t);
            break;

        case K::RoleRead:
            if (!isFrom(s.acceptedPartner, e)) {
                t.actions.push_back(notFrom("Role", e, "accepted"));
                break;
            }
            if (e.role == Speakers::None) {
                t.actions.push_back(log("[Nakama] Role " + e.messageId + " passed over: \"" +
                                        e.roleName.substr(0, 40) + "\" names no role of this story"));
                s.acceptedPartner.clear();
                closePrompt(t);
                break;
            }
            t.actions.push_back(start(Step::RoleTaken, e.player, e.messageId, e.role));
            break;

        case K::RejectionRead:
            // Any player of the room may address this one; only the invited player can turn
            // the invitation down.
            if (!isFrom(s.invitedPartner, e)) {
                t.actions.push_back(notFrom("Rejection", e, "invited"));
                break;
            }
            s.invitedPartner.clear();
            t.actions.push_back(start(Step::RejectionDeleted, e.player, e.messageId));
            break;

        case K::StepEnded:
            stepEnded(t, e);
            break;
    }
    return t;
}

}  // namespace Brightfield::Lobby
