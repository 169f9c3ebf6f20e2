// The lobby's partner handshake as the screen carries it out: the events it feeds to the
// handshake rules (buttons, messages read from the inbox, the ends of steps), the prompts,
// and the steps: one routine each, whose server calls follow one another and hold the inbox
// session busy until the last has ended, so no poll and no other message comes between them.
#include <algorithm>
#include <utility>

#include "model/app_data.h"
#include "model/session.h"
#include "platform/base/log.h"
#include "platform/i18n/localization.h"
#include "screens/lobby/lobby_screen.h"
#include "services/audio_controller.h"
#include "services/online/inbox_call.h"
#include "services/online/inbox_payloads.h"
#include "services/online/nakama_service.h"
#include "services/online/own_announcement.h"
#include "text/language_manager_extension.h"

namespace Brightfield {

using Lobby::Action;
using Lobby::Event;
using Lobby::Step;
using platform::Json;

namespace {

// The partner is never named in a prompt: the table's word for somebody stands in.
constexpr const char* kPartnerWord = "Partner_Somebody";

// Does nothing for a button reference that is null, so callers need no test of their own.
void setActive(const platform::Ref<platform::Button>& button, bool active) {
    if (auto* b = button.get()) b->gameObject().setActive(active);
}

// A list of one message id. (Built outside the waits: a braced list inside a co_await
// expression does not compile with every compiler.)
std::vector<std::string> only(const std::string& id) { return std::vector<std::string>(1, id); }

}  // namespace

// Splits the story's first two roles at random between the players. With r = 0 this player gets
// roles[0] and the partner roles[1]; with r = 1 it is the other way round. The out parameters are
// written only on success, so after false they hold what they held before.
bool LobbyScreen::DrawRoles(const std::vector<std::string>& roles, std::mt19937& random, Speakers& own,
                            std::string& partnerRole) {
    if (roles.size() < 2) {
        platform::log("Lobby: the story has fewer than two roles; no partner game");
        return false;
    }
    int r = std::uniform_int_distribution<int>(0, 1)(random);
    auto mine = ParseSpeakers(roles[static_cast<size_t>(r)]);
    auto theirs = ParseSpeakers(roles[static_cast<size_t>(1 - r)]);
    if (!mine || !theirs || *mine == Speakers::None || *theirs == Speakers::None) {
        platform::log("Lobby: the story's roles \"" + roles[0] + "\" and \"" + roles[1] +
                      "\" are not two speakers; no partner game");
        return false;
    }
    own = *mine;
    // Stays text, unlike the own role: it is sent as it stands, and the receiver looks for exactly
    // this text among the story's roles.
    partnerRole = roles[static_cast<size_t>(1 - r)];
    return true;
}

// Runs one event through the rules. The new state is stored before the first action is performed,
// so a routine started here that dispatches again, as runStep does at its end, builds on it and
// not on the old state.
void LobbyScreen::dispatch(const Event& event) {
    Lobby::Transition next = Lobby::Next(handshake, event);
    handshake = std::move(next.state);
    for (const Action& action : next.actions) perform(action);
}

// From Inviting this takes the phase back to Browsing, so an "Accept" read afterwards fails
// AwaitsAcceptance and draws no roles.
void LobbyScreen::ClosePrompt() { dispatch({Event::Kind::PromptClosed}); }

// Turns one inbox message into an event. What needs the session or the player list is settled
// here, since the rules see nothing but the event and their own state.
void LobbyScreen::readHandshake(const std::string& command, const std::string& id, const Json& data) {
    Event event;
    event.messageId = id;
    event.player = platform::getString(data, "sender_id");
    event.known = findPlayer(event.player) != nullptr;
    if (command == "Invite") {
        event.kind = Event::Kind::InvitationRead;
    } else if (command == "Accept") {
        event.kind = Event::Kind::AcceptanceRead;
        // The inviter draws the roles of the game when the invited player accepts.
        const ScenarioPack* pack = AppData::At(AppData::Scenarios(), Session::ActiveStoryIndex);
        // Draws only for an acceptance the rules will take, by the same test they use. Otherwise
        // rolesDrawn stays false, and Next starts no step.
        if (event.known && Lobby::AwaitsAcceptance(handshake, event.player) && pack)
            event.rolesDrawn = DrawRoles(pack->roles, random, event.role, event.partnerRole);
    } else if (command == "Role") {
        event.kind = Event::Kind::RoleRead;
        const Json* content = nullptr;
        if (auto it = data.find("content"); it != data.end()) content = &*it;
        // A message without "content" gives an empty role name instead of a read through a null
        // pointer.
        event.roleName = content ? platform::getString(*content, "Role") : std::string();
        // Only a role of this story counts; anything else reads as no role.
        auto role = ParseSpeakers(event.roleName);
        const ScenarioPack* pack = AppData::At(AppData::Scenarios(), Session::ActiveStoryIndex);
        // With no active story the name matches nothing, so the role becomes None; if the sender
        // is the accepted partner, Next then closes the prompt.
        bool ofStory =
            pack && std::find(pack->roles.begin(), pack->roles.end(), event.roleName) != pack->roles.end();
        event.role = role && ofStory ? *role : Speakers::None;
    } else if (command == "Reject") {
        event.kind = Event::Kind::RejectionRead;
    } else {
        return;  // other commands (the dialogue's "Next") are not the lobby's
    }
    dispatch(event);
}

void LobbyScreen::perform(const Action& action) {
    switch (action.kind) {
        case Action::Kind::ShowOffer:
            platform::log("Apply Partner");
            AudioController::PlaySFX("SFX_PopUp");
            if (auto* panel = promptPanel.get()) panel->setActive(true);
            UpdateFont();
            setPrompt("Instruction_Partner_Send");
            break;
        case Action::Kind::ShowInvitation:
            AudioController::PlaySFX("SFX_PopUp");
            if (auto* panel = promptPanel.get()) panel->setActive(true);
            setActive(actionYes, true);
            UpdateFont();
            setPrompt("Instruction_Partner_Receive");
            break;
        case Action::Kind::Start:
            // The step goes on across its server calls while perform returns at once to the
            // remaining actions.
            startRoutine(runStep(action));
            break;
        case Action::Kind::ClosePrompt:
            closePrompt();
            break;
        case Action::Kind::StartGame:
            startPartnerGame();
            break;
        case Action::Kind::Forget:
            // Follows a RoleTaken step that failed: the same "Role" must be read again for the
            // step to get another try.
            inbox.forget(action.messageId);
            break;
        case Action::Kind::AnnounceAgain:
            isInfoSent = false;
            // The failed Role step may have stopped before or after its deletion, so the flag is
            // taken from the id still on record.
            announced = !OwnAnnouncement::CurrentId().empty();
            break;
        case Action::Kind::Log:
            platform::log(action.text);
            break;
    }
}

// Takes the action by value because the routine outlives the transition in dispatch that owns the
// original; a reference would dangle after a wait. Each case leaves in `done` whether all its
// calls succeeded, and the end event hands that to the rules.
platform::Routine LobbyScreen::runStep(Action action) {
    InboxSession::Hold busy = inbox.hold();
    const char* name = Lobby::StepName(action.step);
    bool done = false;
    switch (action.step) {
        case Step::Invitation:
            setPrompt("Instruction_Partner_Wait");
            // Only this step shows the spinner; closePrompt hides it again.
            if (auto* spinner = loading.get()) spinner->setActive(true);
            setActive(actionYes, false);
            platform::log("[Nakama] Send invitation! ");
            done = bool(co_await inbox.track(
                InboxCalls::Send(scenarioName, action.player, "Invite", Json::object()), name));
            break;

        case Step::Acceptance:
            setActive(actionYes, false);
            setPrompt("Instruction_Partner_Wait");
            // The partner's look and id are stored before the calls. RoleTaken sets neither, so a
            // game started from there relies on what is stored here.
            copyPartner(action.player);
            Session::PartnerID = action.player;
            platform::log("[Nakama] Delete invitation! ");
            done = bool(co_await inbox.track(InboxCalls::Delete(scenarioName, only(action.messageId)), name));
            // A failed deletion ends the step with no "Accept" sent; the rules then close the
            // prompt.
            if (!done) break;
            platform::log("[Nakama] Send acceptance! ");
            done = bool(co_await inbox.track(
                InboxCalls::Send(scenarioName, Session::PartnerID, "Accept", Json::object()), name));
            break;

        case Step::Rejection:
            platform::log("[Nakama] Delete invitation! ");
            done = bool(co_await inbox.track(InboxCalls::Delete(scenarioName, only(action.messageId)), name));
            // The "Reject" goes out only once the invitation is deleted. Either way the rules
            // close the prompt when the step ends.
            if (!done) break;
            platform::log("[Nakama] Send rejection! ");
            done = bool(co_await inbox.track(
                InboxCalls::Send(scenarioName, action.player, "Reject", Json::object()), name));
            break;

        case Step::Role: {
            // Read before the wait, in the same stretch in which startDeletions puts the current
            // id in its list. The id reported as deleted is therefore the one that was in the
            // request, even if the current one changes meanwhile.
            const std::string ownInfo = OwnAnnouncement::CurrentId();
            Session::PartnerID = action.player;
            setActive(actionYes, false);
            Session::ActiveRole = action.role;
            platform::log(action.player);
            copyPartner(action.player);
            platform::log("[Nakama] Delete acceptance and info message id! ");
            done = bool(co_await inbox.track(
                InboxCalls::Delete(scenarioName, startDeletions(action.messageId)), name));
            if (!done) break;
            // Reported before the role is sent: if that call fails, the announcement is gone all
            // the same, and AnnounceAgain must find that on record.
            OwnAnnouncement::Deleted(ownInfo);
            platform::log("[Nakama] Send role! ");
            Json content = Json::object();
            // The key readHandshake looks up inside "content" on the partner's side.
            content["Role"] = action.partnerRole;
            done = bool(co_await inbox.track(
                InboxCalls::Send(scenarioName, Session::PartnerID, "Role", content), name));
            break;
        }

        // The invited player's last step: it sends nothing, so the deletion alone decides whether
        // the game starts or the "Role" is read again.
        case Step::RoleTaken: {
            const std::string ownInfo = OwnAnnouncement::CurrentId();
            Session::ActiveRole = action.role;
            platform::log("[Nakama] Delete role and info message id! ");
            done = bool(co_await inbox.track(
                InboxCalls::Delete(scenarioName, startDeletions(action.messageId)), name));
            if (done) OwnAnnouncement::Deleted(ownInfo);
            break;
        }

        case Step::RejectionDeleted:
            platform::log("[Nakama] Delete rejection! ");
            done = bool(co_await inbox.track(InboxCalls::Delete(scenarioName, only(action.messageId)), name));
            break;
    }
    // Released before the end event, so the actions that event leads to run without this step's
    // hold.
    busy.release();
    Event ended{Event::Kind::StepEnded};
    ended.step = action.step;
    ended.succeeded = done;
    // Handed back so that the rules can name the message in a Forget action.
    ended.messageId = action.messageId;
    dispatch(ended);
}

void LobbyScreen::setPrompt(const char* key) {
    if (auto* label = prompt.get())
        label->text = LanguageManagerExtension::TextWithWords(platform::LocalizationManager::instance(), key,
                                                              {kPartnerWord});
}

// Undoes what the steps did to the prompt, such as the hidden Yes and the spinner, so the next
// offer opens with both buttons usable.
void LobbyScreen::closePrompt() {
    if (auto* panel = promptPanel.get()) panel->setActive(false);
    if (auto* spinner = loading.get()) spinner->setActive(false);
    setActive(actionYes, true);
    if (auto* no = actionNo.get()) no->interactable = true;
}

// Copies the partner's look into the session, where it outlasts this screen's player list. For a
// player not in the list the session keeps its earlier values.
void LobbyScreen::copyPartner(const std::string& playerId) {
    const PlayerProperty* partner = findPlayer(playerId);
    if (!partner) return;
    Session::PartnerFaceSnap = partner->FaceSnap;
    Session::PartnerFaceIndex = partner->FaceIndex;
    Session::PartnerHairIndex = partner->HairIndex;
    Session::PartnerBodyIndex = partner->BodyIndex;
    Session::PartnerFlagIndex = partner->FlagIndex;
    Session::PartnerSportIndex = partner->SportIndex;
    Session::PartnerSkinColor = partner->SkinColor;
}

// Collects the ids to delete as a game starts. The handshake message and the own announcement come
// first, so the limit can only cut old triggers.
std::vector<std::string> LobbyScreen::startDeletions(const std::string& handshakeId) const {
    std::vector<std::string> ids{handshakeId};
    if (!OwnAnnouncement::CurrentId().empty()) ids.push_back(OwnAnnouncement::CurrentId());
    // Triggers of an earlier game: older than this game's handshake message.
    auto handshakeTime = Inbox::ParseMessageId(handshakeId);
    size_t left = 0;
    for (const auto& trigger : triggerIds) {
        auto created = Inbox::ParseMessageId(trigger);
        // Keeps any trigger not proven older. With a handshake time of 5000, a trigger of 4000 is
        // deleted, while 5000 and 6000 stay. If the handshake's own time cannot be read, no
        // trigger is deleted.
        if (!handshakeTime || !created || *created >= *handshakeTime) continue;
        if (ids.size() < MaxDeleteIds) ids.push_back(trigger);
        else ++left;
    }
    if (left) platform::log("Lobby: " + std::to_string(left) + " old triggers left for a later game");
    return ids;
}

// Reached through StartGame, when the rules are already in Starting and pass over further events.
// Both steps that lead here have set Session::ActiveRole before their first wait.
void LobbyScreen::startPartnerGame() {
    platform::log("Go to Dialogue as " + std::string(SpeakersName(Session::ActiveRole)));
    Session::IsMultiplayer = true;
    AudioController::PlaySFX("SFX_Next");
    // Deleted with the handshake message; a send still out is deleted when it is stored.
    deleteOwnInfo();
    // Set before the scene changes, as this screen's scenario name is the source.
    NakamaService::RoomName = scenarioName;
    ChangeScene(Scenes::Dialogue);
}

}  // namespace Brightfield
