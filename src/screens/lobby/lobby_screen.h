#pragma once
// LobbyScreen: play the chosen story alone, or find a partner who chose the same story on
// another device and start it together. The lobby announces its player with an "Info"
// message in the story's inbox room, lists every other player whose "Info" it reads, and runs
// the handshake "Invite" -> "Accept" or "Reject" -> "Role". It polls the inbox every
// `checkFrequency` seconds of idle time; nothing is pushed to it.
//
// Untrusted input: every message and record from a peer is checked before use (see
// PlayerProperty and the handlers); faults are logged and the message passed over. A server
// call that fails or never replies clears `isBusy` again (the service's inbox time-out), so
// polling and the buttons recover.
//
// Old "Next" triggers: when a partner game starts, each side deletes, together with the
// handshake message and its own "Info", every "Next" addressed to it that is older than the
// handshake message, so a later game in the same room never replays them.
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "screens/common/base_screen.h"
#include "services/online/player_property.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/io/json.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/ui/widgets.h"
#include "model/scenario_names.h"

namespace Brightfield {

class Face;

class LobbyScreen : public BaseScreen {
public:
    using PlayerProperty = Brightfield::PlayerProperty;

    // The scene's controls.
    void PlayOffline();
    void Back();
    void Menu();
    void FakeSplash();
    void ClosePrompt();

    // The clock that judges the age of "Info" messages: UTC milliseconds since 1970
    // (replaceable in tests).
    static std::function<int64_t()>& UtcNowMs();
    // Largest partner photo accepted, in bytes.
    static constexpr size_t MaxPictureBytes = 4u << 20;
    // Messages named in one deletion at most (the server module's limit).
    static constexpr size_t MaxDeleteIds = 100;

    // Fields, in the order of the scene's screen.
    platform::Ref<platform::GameObject> itemTemplate;
    platform::Ref<platform::GameObject> itemContainer;
    platform::Ref<platform::GameObject> promptPanel;
    platform::Ref<platform::Text> prompt;
    platform::Ref<platform::Button> actionYes;
    platform::Ref<platform::Button> actionNo;
    platform::Ref<platform::GameObject> loading;
    float checkFrequency = 5.0f;
    bool isChecking = false;
    float currentTime = 0;
    platform::Ref<platform::GameObject> activeStory;
    std::string selfId;
    std::vector<PlayerProperty> playerProperties;
    std::vector<std::string> faceSnapString;
    std::vector<std::string> messageIds;
    int64_t timestamp = 0;
    bool isInfoSent = false;
    bool isBusy = false;
    bool isPairing = false;
    std::string scenarioName;
    std::string infoMessageId;
    bool isFaceSnapComplete = false;
    // Seconds a partner photo download may take.
    float pictureTimeout = 20.0f;

    // The partner this player accepted during this visit: the only sender whose "Role" is
    // taken.
    const std::string& AcceptedPartner() const { return acceptedPartner; }
    // Entries made for other players (tests).
    const std::vector<platform::Ref<platform::GameObject>>& Entries() const { return entries; }

    // Draws the roles of a partner game from a story's roles: {own, partner's}; false (and
    // logged) when the story has fewer than two roles or they name no speakers.
    static bool DrawRoles(const std::vector<std::string>& roles, std::mt19937& random,
                          Speakers& own, std::string& partnerRole);

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;
    void OnUpdate() override;

private:
    void OnConnected(const std::string& id);
    void OnInboxLoaded(const platform::Json& response);
    platform::Routine CheckInbox(platform::Json response);
    void OnGetInvitation(const std::string& message_id, const platform::Json& data);
    void OnGetAcceptance(const std::string& message_id, const platform::Json& data);
    void OnGetRole(const std::string& message_id, const platform::Json& data);
    void OnGetRejection(const std::string& message_id, const platform::Json& data);
    void SendSelfInfo();
    platform::Json GetSelfPlayerProperties() const;
    void OnGetPlayerInfo(const platform::Json& data);
    void GeneratePartner(const PlayerProperty& playerProperty);
    platform::Routine LoadImageFromUrl(platform::Ref<Face> face, std::string playerId,
                                       std::string url);
    void ApplyPartner(platform::GameObject* partner, const std::string& playerID);

    const PlayerProperty* findPlayer(const std::string& id) const;
    void copyPartner(const PlayerProperty& partner);
    void setPrompt(const char* key);
    void startPartnerGame();
    // Deletes the own "Info" (when one was sent); its answer clears `isBusy`.
    void deleteOwnInfo();
    // The handshake message, the own "Info" and the old triggers to delete with them.
    std::vector<std::string> startDeletions(const std::string& handshakeId) const;
    void noteTriggers(const platform::Json& content);
    // A failed server call of a handshake step: the flag clears and the prompt closes.
    void handshakeFailed(const char* step);

    bool isPolling = false;    // a retrieve is out
    bool isStarting = false;   // the scene is being left: no more polls, messages or "Info"
    std::string acceptedPartner;
    // The player this lobby's last invitation went to: the only sender whose "Reject" closes
    // the wait prompt.
    std::string invitedPartner;
    // Ids of "Next" triggers addressed to this player seen in retrieve replies.
    std::vector<std::string> triggerIds;
    std::vector<platform::Ref<platform::GameObject>> entries;
    std::mt19937 random{std::random_device{}()};
};

}  // namespace Brightfield
