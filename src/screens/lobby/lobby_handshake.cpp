// The lobby's partner handshake: the prompts, "Invite", "Accept" or "Reject", and "Role".
#include <algorithm>
#include <utility>

#include "model/app_data.h"
#include "services/audio_controller.h"
#include "model/session.h"
#include "services/online/inbox_payloads.h"
#include "screens/lobby/lobby_screen.h"
#include "services/online/nakama_service.h"
#include "platform/i18n/localization.h"
#include "platform/base/log.h"
#include "text/language_manager_extension.h"

namespace Brightfield {

using platform::Json;
using platform::Ref;

namespace {

// The partner is never named in a prompt.
constexpr const char* kPartnerName = "Somebody";

void setActive(const Ref<platform::Button>& button, bool active) {
    if (auto* b = button.get()) b->gameObject().setActive(active);
}

}  // namespace

bool LobbyScreen::DrawRoles(const std::vector<std::string>& roles, std::mt19937& random,
                            Speakers& own, std::string& partnerRole) {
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
    partnerRole = roles[static_cast<size_t>(1 - r)];
    return true;
}

void LobbyScreen::setPrompt(const char* key) {
    if (auto* label = prompt.get())
        label->text = LanguageManagerExtension::TextWithValue(
            platform::LocalizationManager::instance(), key, kPartnerName);
}

void LobbyScreen::copyPartner(const PlayerProperty& partner) {
    Session::PartnerFaceSnap = partner.FaceSnap;
    Session::PartnerFaceIndex = partner.FaceIndex;
    Session::PartnerHairIndex = partner.HairIndex;
    Session::PartnerBodyIndex = partner.BodyIndex;
    Session::PartnerFlagIndex = partner.FlagIndex;
    Session::PartnerSportIndex = partner.SportIndex;
    Session::PartnerSkinColor = partner.SkinColor;
}

std::vector<std::string> LobbyScreen::startDeletions(const std::string& handshakeId) const {
    std::vector<std::string> ids{handshakeId};
    if (!infoMessageId.empty()) ids.push_back(infoMessageId);
    // Triggers of an earlier game: older than this game's handshake message.
    auto handshake = Inbox::ParseMessageId(handshakeId);
    size_t left = 0;
    for (const auto& trigger : triggerIds) {
        auto created = Inbox::ParseMessageId(trigger);
        if (!handshake || !created || *created >= *handshake) continue;
        if (ids.size() < MaxDeleteIds)
            ids.push_back(trigger);
        else
            ++left;
    }
    if (left) platform::log("Lobby: " + std::to_string(left) + " old triggers left for a later game");
    return ids;
}

void LobbyScreen::startPartnerGame() {
    isStarting = true;
    platform::log("Go to Dialogue as " + std::string(SpeakersName(Session::ActiveRole)));
    Session::IsMultiplayer = true;
    AudioController::PlaySFX("SFX_Next");
    NakamaService::RoomName = scenarioName;
    ChangeScene(Scenes::Dialogue);
}

void LobbyScreen::handshakeFailed(const char* step) {
    platform::log(std::string("[Nakama] The ") + step + " did not reach the server; the prompt closes");
    // A partner accepted before stays accepted: its "Role" may still come.
    isBusy = false;
    ClosePrompt();
}

void LobbyScreen::ClosePrompt() {
    isPairing = false;
    if (auto* panel = promptPanel.get()) panel->setActive(false);
    if (auto* spinner = loading.get()) spinner->setActive(false);
    setActive(actionYes, true);
    if (auto* no = actionNo.get()) no->interactable = true;
}

void LobbyScreen::ApplyPartner(platform::GameObject* partner, const std::string& playerID) {
    (void)partner;
    if (isPairing || isStarting) return;   // an invitation is already out or being answered
    platform::log("Apply Partner");
    AudioController::PlaySFX("SFX_PopUp");
    if (auto* panel = promptPanel.get()) panel->setActive(true);
    UpdateFont();
    setPrompt("Instruction_Partner_Send");
    auto* yes = actionYes.get();
    if (!yes) return;
    yes->onClick.clear();
    Ref<LobbyScreen> self(this);
    yes->onClick.add([self, playerID] {
        auto* lobby = self.get();
        if (!lobby || lobby->isPairing) return;
        lobby->isPairing = true;
        lobby->invitedPartner = playerID;
        lobby->setPrompt("Instruction_Partner_Wait");
        if (auto* spinner = lobby->loading.get()) spinner->setActive(true);
        setActive(lobby->actionYes, false);
        platform::log("[Nakama] Send invitation! ");
        lobby->isBusy = true;
        NakamaService::SendInbox(
            lobby->scenarioName, playerID, "Invite", Json::object(),
            [self](const Json&) {
                if (auto* l = self.get()) l->isBusy = false;
            },
            [self] {
                if (auto* l = self.get()) l->handshakeFailed("invitation");
            });
    });
}

void LobbyScreen::OnGetInvitation(const std::string& message_id, const Json& data) {
    std::string sender = platform::getString(data, "sender_id");
    if (!findPlayer(sender)) {
        platform::log("[Nakama] Invitation " + message_id + " from " + sender +
                      " passed over: that player's info was not read in this visit");
        return;
    }
    isPairing = true;
    AudioController::PlaySFX("SFX_PopUp");
    if (auto* panel = promptPanel.get()) panel->setActive(true);
    setActive(actionYes, true);
    UpdateFont();
    setPrompt("Instruction_Partner_Receive");
    Ref<LobbyScreen> self(this);

    if (auto* yes = actionYes.get()) {
        yes->onClick.clear();
        yes->onClick.add([self, message_id, sender] {
            auto* lobby = self.get();
            if (!lobby) return;
            if (auto* y = lobby->actionYes.get()) y->onClick.clear();
            setActive(lobby->actionYes, false);
            lobby->setPrompt("Instruction_Partner_Wait");
            if (const PlayerProperty* partner = lobby->findPlayer(sender)) lobby->copyPartner(*partner);
            Session::PartnerID = sender;
            lobby->acceptedPartner = sender;
            lobby->isBusy = true;
            platform::log("[Nakama] Delete invitation! ");
            NakamaService::DeleteInbox(
                lobby->scenarioName, {message_id},
                [self](const Json&) {
                    auto* l = self.get();
                    if (!l) return;
                    platform::log("[Nakama] Send acceptance! ");
                    NakamaService::SendInbox(
                        l->scenarioName, Session::PartnerID, "Accept", Json::object(),
                        [self](const Json&) {
                            if (auto* l2 = self.get()) l2->isBusy = false;
                        },
                        [self] {
                            if (auto* l2 = self.get()) l2->handshakeFailed("acceptance");
                        });
                },
                [self] {
                    if (auto* l = self.get()) l->handshakeFailed("acceptance");
                });
        });
    }

    if (auto* no = actionNo.get()) {
        no->onClick.clear();
        no->onClick.add([self, message_id, sender] {
            auto* lobby = self.get();
            if (!lobby) return;
            if (auto* n = lobby->actionNo.get()) n->onClick.clear();
            lobby->acceptedPartner.clear();
            lobby->isBusy = true;
            platform::log("[Nakama] Delete invitation! ");
            auto close = [self] {
                if (auto* l = self.get()) {
                    l->isBusy = false;
                    l->ClosePrompt();
                }
            };
            NakamaService::DeleteInbox(
                lobby->scenarioName, {message_id},
                [self, sender, close](const Json&) {
                    auto* l = self.get();
                    if (!l) return;
                    platform::log("[Nakama] Send rejection! ");
                    NakamaService::SendInbox(l->scenarioName, sender, "Reject", Json::object(),
                                             [close](const Json&) { close(); }, close);
                },
                close);
        });
    }
}

void LobbyScreen::OnGetAcceptance(const std::string& message_id, const Json& data) {
    std::string sender = platform::getString(data, "sender_id");
    const PlayerProperty* partner = findPlayer(sender);
    if (!partner) {
        platform::log("[Nakama] Acceptance " + message_id + " from " + sender +
                      " passed over: that player's info was not read in this visit");
        return;
    }
    const ScenarioPack* pack = AppData::At(AppData::Scenarios(), Session::ActiveStoryIndex);
    Speakers own = Speakers::Athlete;
    std::string partnerRole;
    if (!pack || !DrawRoles(pack->roles, random, own, partnerRole)) return;

    Session::PartnerID = sender;
    setActive(actionYes, false);
    Session::ActiveRole = own;
    platform::log(sender);
    copyPartner(*partner);
    isBusy = true;
    platform::log("[Nakama] Delete acceptance and info message id! ");
    Ref<LobbyScreen> self(this);
    auto failed = [self] {
        if (auto* l = self.get()) {
            l->isInfoSent = false;   // the own "Info" may be gone: announce again
            l->handshakeFailed("role");
        }
    };
    NakamaService::DeleteInbox(
        scenarioName, startDeletions(message_id),
        [self, partnerRole, failed](const Json&) {
            auto* l = self.get();
            if (!l) return;
            platform::log("[Nakama] Send role! ");
            Json content = Json::object();
            content["Role"] = partnerRole;
            NakamaService::SendInbox(
                l->scenarioName, Session::PartnerID, "Role", content,
                [self](const Json&) {
                    auto* l2 = self.get();
                    if (!l2) return;
                    l2->isBusy = false;
                    l2->startPartnerGame();
                },
                failed);
        },
        failed);
}

void LobbyScreen::OnGetRole(const std::string& message_id, const Json& data) {
    std::string sender = platform::getString(data, "sender_id");
    if (acceptedPartner.empty() || sender != acceptedPartner) {
        platform::log("[Nakama] Role " + message_id + " from " + sender +
                      " passed over: not from the player accepted in this visit");
        return;
    }
    const Json* content = nullptr;
    if (auto it = data.find("content"); it != data.end()) content = &*it;
    std::string name = content ? platform::getString(*content, "Role") : std::string();
    auto role = ParseSpeakers(name);
    const ScenarioPack* pack = AppData::At(AppData::Scenarios(), Session::ActiveStoryIndex);
    bool ofStory = pack && std::find(pack->roles.begin(), pack->roles.end(), name) != pack->roles.end();
    if (!role || *role == Speakers::None || !ofStory) {
        platform::log("[Nakama] Role " + message_id + " passed over: \"" + name.substr(0, 40) +
                      "\" names no role of this story");
        acceptedPartner.clear();
        ClosePrompt();
        return;
    }
    Session::ActiveRole = *role;
    isBusy = true;
    platform::log("[Nakama] Delete role and info message id! ");
    Ref<LobbyScreen> self(this);
    NakamaService::DeleteInbox(
        scenarioName, startDeletions(message_id),
        [self](const Json&) {
            if (auto* l = self.get()) l->startPartnerGame();   // isBusy stays: the scene changes
        },
        [self, message_id] {
            auto* l = self.get();
            if (!l) return;
            // Handled again at the next poll.
            platform::log("[Nakama] Role " + message_id + " will be taken again at the next poll");
            std::erase(l->messageIds, message_id);
            l->isBusy = false;
        });
}

void LobbyScreen::OnGetRejection(const std::string& message_id, const Json& data) {
    // Any player of the room may address this one; only the invited player can turn the
    // invitation down.
    const std::string sender = platform::getString(data, "sender_id");
    if (invitedPartner.empty() || sender != invitedPartner) {
        platform::log("[Nakama] Rejection " + message_id + " from " + sender +
                      " passed over: not from the player invited in this visit");
        return;
    }
    invitedPartner.clear();
    isBusy = true;
    platform::log("[Nakama] Delete rejection! ");
    Ref<LobbyScreen> self(this);
    auto close = [self] {
        if (auto* l = self.get()) {
            l->isBusy = false;
            l->ClosePrompt();
        }
    };
    NakamaService::DeleteInbox(scenarioName, {message_id}, [close](const Json&) { close(); }, close);
}

}  // namespace Brightfield
