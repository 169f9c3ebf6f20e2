// The lobby: going online, polling the inbox through its inbox session, the "Info"
// announcements and their refresh, who is present and the partner entries, and the ways out
// of the scene. The handshake is carried out in lobby_handshake.cpp.
#include "screens/lobby/lobby_screen.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "model/app_data.h"
#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/await_request.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/io/http.h"
#include "platform/io/resources.h"
#include "platform/io/texture.h"
#include "screens/common/face.h"
#include "screens/common/menu_pop_up.h"
#include "screens/common/widgets.h"
#include "services/audio_controller.h"
#include "services/online/inbox_call.h"
#include "services/online/inbox_payloads.h"
#include "services/online/nakama_service.h"
#include "services/online/own_announcement.h"

PLATFORM_SCREEN(Brightfield::LobbyScreen, "LobbyScreen");

namespace Brightfield {

using platform::Json;
using platform::Ref;

std::function<int64_t()>& LobbyScreen::UtcNowMs() {
    static std::function<int64_t()> clock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    return clock;
}

void LobbyScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("itemTemplate", itemTemplate);
    f.bind("itemContainer", itemContainer);
    f.bind("promptPanel", promptPanel);
    f.bind("prompt", prompt);
    f.bind("actionYes", actionYes);
    f.bind("actionNo", actionNo);
    f.bind("loading", loading);
    f.bind("checkFrequency", checkFrequency);
    f.bind("activeStory", activeStory);
    f.bind("pictureTimeout", pictureTimeout);
    f.bind("invitationTimeout", invitationTimeout);
    f.handler("PlayOffline", [this] { PlayOffline(); });
    f.handler("Back", [this] { Back(); });
    f.handler("Menu", [this] { Menu(); });
    f.handler("FakeSplash", [this] { FakeSplash(); });
    f.handler("ClosePrompt", [this] { ClosePrompt(); });
}

void LobbyScreen::OnStart() {
    BaseScreen::OnStart();
    if (auto* spinner = loading.get()) {
        SpinForever(*spinner);
        spinner->setActive(false);
    }
    if (auto* panel = promptPanel.get()) panel->setActive(false);
    if (auto* yes = actionYes.get())
        yes->onClick.add(*this, [this] { dispatch({Lobby::Event::Kind::YesPressed}); });

    // Polls go out only after the last handshake step, deletion or announcement has ended;
    // the service's time-out ends every call, so nothing is given up here.
    inbox.startPoll = [this] { return InboxCalls::Load(scenarioName); };
    inbox.onPolled = [this](const Json& response) { startRoutine(CheckInbox(response)); };
}

bool LobbyScreen::leaving() const {
    return handshake.phase == Lobby::Phase::Starting || handshake.phase == Lobby::Phase::Leaving;
}

bool LobbyScreen::online() const {
    return !leaving() && !scenarioName.empty() && NakamaService::IsConnected();
}

void LobbyScreen::OnUpdate() {
    if (!isFaceSnapComplete) {
        // Offline until the player's face photo has an address: no "Info", no list, no polls.
        if (Session::ActiveFaceSnapUrl.empty()) return;
        isFaceSnapComplete = true;
        Ref<LobbyScreen> self(this);
        NakamaService::OnConnected().add(*this, [self](const std::string& id) {
            if (auto* lobby = self.get()) lobby->OnConnected(id);
        });
        if (NakamaService::IsConnected()) OnConnected(NakamaService::ID());
        else NakamaService::RegisterDevice();
        return;
    }
    inbox.pollPeriod = checkFrequency;
    countInvitationTime(platform::Time::deltaTime());
    inbox.update(platform::Time::deltaTime(), online());
}

void LobbyScreen::countInvitationTime(float dt) {
    if (handshake.phase != Lobby::Phase::Inviting) {
        invitingSeconds = 0;
        return;
    }
    invitingSeconds += dt;
    if (invitingSeconds < invitationTimeout) return;
    invitingSeconds = 0;
    dispatch({Lobby::Event::Kind::InvitationExpired});
}

void LobbyScreen::OnConnected(const std::string& id) {
    selfId = id;
    const ScenarioPack* pack = AppData::At(AppData::Scenarios(), Session::ActiveStoryIndex);
    if (!pack || !pack->scenario) {
        platform::log("Lobby: story " + std::to_string(Session::ActiveStoryIndex) +
                      " is not in the catalogue; the lobby stays offline");
        scenarioName.clear();
        return;
    }
    scenarioName = pack->scenario->name;
}

void LobbyScreen::noteTriggers(const Json& content) {
    for (auto it = content.begin(); it != content.end(); ++it) {
        const Json& message = it.value();
        if (platform::getString(message, "command") != "Next" ||
            platform::getString(message, "recipient_id") != selfId || selfId.empty())
            continue;
        if (!Inbox::ParseMessageId(it.key())) continue;
        if (std::find(triggerIds.begin(), triggerIds.end(), it.key()) == triggerIds.end())
            triggerIds.push_back(it.key());
    }
}

platform::Routine LobbyScreen::CheckInbox(Json response) {
    if (!platform::getBool(response, "success")) co_return;
    auto content = response.find("content");
    if (content == response.end() || !content->is_object()) {
        platform::log("[Nakama] The inbox reply holds no message list; passed over");
        co_return;
    }
    noteTriggers(*content);
    // The server's clock dates the reply; without its time stamp the device's clock does.
    auto stamp = response.find("timestamp");
    const int64_t serverNow =
        stamp != response.end() && stamp->is_number_integer() ? stamp->get<int64_t>() : UtcNowMs()();
    // Every "Info" first, so that a player's refreshed "Info", newer than its invitation,
    // makes it known before the invitation is read.
    readPresence(*content, serverNow);
    // The reply lives in this routine's frame, so the members stay valid across the waits.
    // Each message waits until the calls of the one before it have ended.
    for (auto it = content->begin(); it != content->end(); ++it) {
        while (inbox.Busy()) co_await platform::nextFrame();
        if (leaving()) co_return;
        const std::string id = it.key();
        std::string why;
        auto message = Inbox::ReadMessage(id, it.value(), why);
        if (message && message->command == "Info") continue;  // read above
        if (!inbox.firstSight(id)) continue;
        if (!message) {
            platform::log("[Nakama] Inbox message " + id + " passed over: " + why);
            continue;
        }
        readHandshake(message->command, id, it.value());
    }
    while (inbox.Busy()) co_await platform::nextFrame();
    if (leaving()) co_return;
    // Announced after every reply until this lobby's "Info" is stored or an own one is listed,
    // and again once a reply finds it a poll period old.
    if (!isInfoSent && !announced) {
        SendSelfInfo();
    } else if (ownInfoDue(serverNow)) {
        platform::log("[Nakama] Refresh info! ");
        SendSelfInfo();
    }
}

void LobbyScreen::readPresence(const Json& content, int64_t serverNowMs) {
    const Lobby::PresenceTimes times = Lobby::TimesFor(checkFrequency);
    struct Candidate {
        std::string id;
        const Json* data;
        bool firstSight;
    };
    std::vector<Candidate> candidates;
    ownNewest.reset();
    std::string ownNewestId;
    for (auto it = content.begin(); it != content.end(); ++it) {
        std::string why;
        auto message = Inbox::ReadMessage(it.key(), it.value(), why);
        if (!message || message->command != "Info") continue;  // the loop of CheckInbox logs it
        const bool first = inbox.firstSight(it.key());
        if (message->senderId == selfId) {
            isInfoSent = true;
            auto created = Inbox::ParseMessageId(it.key());
            if (created && (!ownNewest || *created > *ownNewest)) {
                ownNewest = created;
                ownNewestId = it.key();
            }
            continue;
        }
        auto created = readInfo(it.key(), first);
        if (!created) continue;
        roster.note(message->senderId, *created);
        candidates.push_back({it.key(), &it.value(), first});
    }
    // A send that failed may have been stored all the same: its "Info" is the own one then.
    if (!ownNewestId.empty()) OwnAnnouncement::Adopt(scenarioName, ownNewestId);
    infoMessageId = OwnAnnouncement::CurrentId();

    for (const std::string& gone : roster.dropStale(serverNowMs, times)) {
        if (!findPlayer(gone)) continue;
        platform::log("Lobby: player " + gone + " stopped refreshing its info; removed from the list");
        // The offer to invite that player closes with its entry.
        if (handshake.phase == Lobby::Phase::Offering && handshake.chosen == gone)
            dispatch({Lobby::Event::Kind::PromptClosed});
        removePlayer(gone);
    }
    for (const Candidate& c : candidates) {
        const std::string sender = platform::getString(*c.data, "sender_id");
        if (findPlayer(sender)) continue;  // the first "Info" of a present player makes its entry
        if (!roster.present(sender, serverNowMs, times)) {
            if (c.firstSight)
                platform::log("[Nakama] Info message " + c.id + " from " + sender + " passed over: " +
                              std::to_string(Lobby::AgeMs(*Inbox::ParseMessageId(c.id), serverNowMs) / 1000) +
                              " s old, its sender stopped refreshing it");
            continue;
        }
        OnGetPlayerInfo(*c.data);
    }
}

std::optional<int64_t> LobbyScreen::readInfo(const std::string& id, bool first) {
    auto created = Inbox::ParseMessageId(id);
    if (!created) {
        if (first)
            platform::log("[Nakama] Info message " + id + " passed over: its id is not a decimal number");
        return std::nullopt;
    }
    // An "Info" older (or newer) than ten minutes by this device's clock is a player long
    // gone, or a server clock far off.
    double minutes = static_cast<double>(UtcNowMs()() - *created) / 60000.0;
    if (std::fabs(minutes) > 10.0) {
        if (first) {
            char text[64];
            auto end = std::to_chars(text, text + sizeof text, minutes).ptr;
            platform::log("Server Outdated: " + std::string(text, end));
        }
        return std::nullopt;
    }
    return created;
}

bool LobbyScreen::ownInfoDue(int64_t serverNowMs) const {
    // The own stored "Info" is the one that ages; one listed stands in while none is known.
    auto created = Inbox::ParseMessageId(OwnAnnouncement::CurrentId());
    if (!created) created = ownNewest;
    return created && Lobby::IsDueForRefresh(*created, serverNowMs, Lobby::TimesFor(checkFrequency));
}

void LobbyScreen::SendSelfInfo() { startRoutine(announce()); }

platform::Routine LobbyScreen::announce() {
    InboxSession::Hold busy = inbox.hold();
    platform::log("[Nakama] Send info! ");
    // OwnAnnouncement takes the reply, also after this screen has gone.
    InboxResult sent =
        co_await inbox.track(OwnAnnouncement::Announce(scenarioName, GetSelfPlayerInfo()), "info");
    if (sent && platform::getBool(sent.reply, "success")) announced = true;
    infoMessageId = OwnAnnouncement::CurrentId();
}

const PlayerProperty* LobbyScreen::findPlayer(const std::string& id) const {
    for (const auto& p : playerProperties)
        if (p.ID == id) return &p;
    return nullptr;
}

void LobbyScreen::OnGetPlayerInfo(const Json& data) {
    std::string sender = platform::getString(data, "sender_id");
    if (findPlayer(sender)) return;  // the first "Info" of a player wins for the visit
    auto content = data.find("content");
    PlayerProperty player =
        PlayerProperty::FromInfo(sender, content != data.end() ? *content : Json::object());
    playerProperties.push_back(std::move(player));
    GeneratePartner(playerProperties.back());
}

void LobbyScreen::GeneratePartner(const PlayerProperty& playerProperty) {
    platform::log("Generate Partner");
    if (!itemTemplate || !itemContainer) {
        platform::log("Lobby: the scene has no partner entry template or container");
        return;
    }
    platform::GameObject* entry = platform::instantiate(*itemTemplate, itemContainer.get());
    if (!entry) return;
    entry->setName("Partner" + std::to_string(entries.size()));  // Partner0, Partner1, ... in list order
    entry->setActive(true);
    entries.emplace_back(entry);
    entryPlayers.push_back(playerProperty.ID);
    Face* face = entry->getComponentInChildren<Face>(true);
    if (face) {
        face->SetFaceIndex(playerProperty.FaceIndex);
        face->SetBodyIndex(playerProperty.BodyIndex);
        face->SetHairIndex(playerProperty.HairIndex);
        face->SetSkinColor(playerProperty.SkinColor);
    }
    // The partner's flag on the card, under the face.
    if (platform::GameObject* flag = entry->find("Flag"))
        if (auto* image = flag->getComponent<platform::Image>())
            if (const std::string* name = AppData::At(AppData::Flags(), playerProperty.FlagIndex))
                image->sprite = platform::Resources::sprite(*name);
    if (auto* button = entry->getComponent<platform::Button>()) {
        Ref<LobbyScreen> self(this);
        std::string id = playerProperty.ID;
        button->onClick.add([self, id] {
            if (auto* lobby = self.get()) {
                Lobby::Event chosen{Lobby::Event::Kind::PlayerChosen};
                chosen.player = id;
                lobby->dispatch(chosen);
            }
        });
    }
    startRoutine(LoadImageFromUrl(Ref<Face>(face), playerProperty.ID, playerProperty.FaceSnapUrl));
    UpdateFont();
}

platform::Routine LobbyScreen::LoadImageFromUrl(Ref<Face> face, std::string playerId, std::string url) {
    platform::log("Fetch Partner FaceSnap");
    std::shared_ptr<platform::Texture> picture;
    if (!url.empty()) {
        platform::HttpRequest request;
        request.url = url;
        request.maxResponseBytes = MaxPictureBytes;
        request.timeoutSeconds = pictureTimeout;
        platform::HttpHandle handle = platform::Http::send(std::move(request));
        co_await platform::awaitRequest(handle);
        const platform::HttpResponse& response = handle.response();
        if (!response.succeeded()) {
            platform::log("Lobby: the photo of player " + playerId +
                          " could not be fetched: " + response.error);
        } else {
            auto texture = std::make_shared<platform::Texture>(1, 1);
            if (texture->loadImage(response.bytes())) {
                texture->apply();
                picture = std::move(texture);
            } else {
                platform::log("Lobby: the photo of player " + playerId + " is not a picture");
            }
        }
    }
    // Handed over whether it arrived or not: the face keeps its photo layer without one.
    if (auto* target = face.get()) target->SetFaceSnap(picture);
    for (auto& p : playerProperties)
        if (p.ID == playerId) p.FaceSnap = picture;
}

void LobbyScreen::removePlayer(const std::string& id) {
    std::erase_if(playerProperties, [&](const PlayerProperty& p) { return p.ID == id; });
    for (size_t i = 0; i < entryPlayers.size();) {
        if (entryPlayers[i] != id) {
            ++i;
            continue;
        }
        if (auto* entry = entries[i].get()) {
            entry->setActive(false);
            platform::destroy(*entry);
        }
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        entryPlayers.erase(entryPlayers.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The names stay in list order: Partner0 is always the first entry shown.
    for (size_t i = 0; i < entries.size(); ++i)
        if (auto* entry = entries[i].get()) entry->setName("Partner" + std::to_string(i));
}

void LobbyScreen::deleteOwnInfo() {
    OwnAnnouncement::Withdraw();
    infoMessageId.clear();
}

void LobbyScreen::PlayOffline() {
    Session::IsMultiplayer = false;
    Session::ActiveRole = Speakers::Athlete;
    AudioController::PlaySFX("SFX_Next");
    dispatch({Lobby::Event::Kind::Left});
    deleteOwnInfo();
    ChangeScene(Scenes::Dialogue);
}

void LobbyScreen::Back() {
    // Not while a call is out: the deletion of the own "Info" would race it.
    if (IsBusy() || leaving()) return;
    AudioController::PlaySFX("SFX_Back");
    dispatch({Lobby::Event::Kind::Left});
    platform::log("[Nakama] Delete info message id! ");
    deleteOwnInfo();
    ChangeScene(Scenes::Story);
}

void LobbyScreen::Menu() {
    platform::log("Open Menu");
    MenuPopUp::Appear(infoMessageId, scenarioName);
}

void LobbyScreen::FakeSplash() {
    AudioController::PlaySFX("SFX_Back");
    ChangeScene(Scenes::FakeSplash);
}

}  // namespace Brightfield
