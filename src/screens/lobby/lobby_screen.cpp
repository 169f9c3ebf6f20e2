// The lobby: going online, polling the inbox through its inbox session, the "Info"
// announcements and the partner entries, and the ways out of the scene. The handshake is
// carried out in lobby_handshake.cpp.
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
    inbox.update(platform::Time::deltaTime(), online());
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
    // The reply lives in this routine's frame, so the members stay valid across the waits.
    // Each message waits until the calls of the one before it have ended.
    for (auto it = content->begin(); it != content->end(); ++it) {
        while (inbox.Busy()) co_await platform::nextFrame();
        if (leaving()) co_return;
        const std::string id = it.key();
        if (!inbox.firstSight(id)) continue;

        std::string why;
        auto message = Inbox::ReadMessage(id, it.value(), why);
        if (!message) {
            platform::log("[Nakama] Inbox message " + id + " passed over: " + why);
            continue;
        }
        if (message->command == "Info") readInfo(id, it.value());
        else readHandshake(message->command, id, it.value());
    }
    while (inbox.Busy()) co_await platform::nextFrame();
    // Announced after every reply until the own "Info" is listed.
    if (!isInfoSent && !leaving()) SendSelfInfo();
}

void LobbyScreen::readInfo(const std::string& id, const Json& data) {
    if (platform::getString(data, "sender_id") == selfId) {
        isInfoSent = true;
        return;
    }
    auto created = Inbox::ParseMessageId(id);
    if (!created) {
        platform::log("[Nakama] Info message " + id + " passed over: its id is not a decimal number");
        return;
    }
    // An "Info" older (or newer) than ten minutes is a player long gone, or a server clock
    // far off.
    double minutes = static_cast<double>(UtcNowMs()() - *created) / 60000.0;
    if (std::fabs(minutes) > 10.0) {
        char text[64];
        auto end = std::to_chars(text, text + sizeof text, minutes).ptr;
        platform::log("Server Outdated: " + std::string(text, end));
        return;
    }
    OnGetPlayerInfo(data);
}

void LobbyScreen::SendSelfInfo() { startRoutine(announce()); }

platform::Routine LobbyScreen::announce() {
    InboxSession::Hold busy = inbox.hold();
    platform::log("[Nakama] Send info! ");
    InboxResult sent = co_await inbox.track(
        InboxCalls::Send(scenarioName, Inbox::AnyRecipient, "Info", GetSelfPlayerInfo()), "info");
    if (sent && platform::getBool(sent.reply, "success"))
        infoMessageId = platform::getString(sent.reply, "message_id");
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

void LobbyScreen::deleteOwnInfo() {
    if (infoMessageId.empty()) return;
    inbox.track(InboxCalls::Delete(scenarioName, {infoMessageId}), "info deletion");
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
