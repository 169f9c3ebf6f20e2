#pragma once
// LobbyScreen: play the chosen story alone, or find a partner who chose the same story on
// another device and start it together. The lobby announces its player with an "Info"
// message in the story's inbox room, lists every other player whose "Info" it reads, and runs
// the partner handshake (the rules in lobby_handshake_rules.h, carried out in
// lobby_handshake.cpp). Its inbox session polls every `checkFrequency` seconds of idle time;
// nothing is pushed to it.
//
// Untrusted input: every message and record from a peer is checked before use (see
// PlayerProperty and the handshake rules); faults are logged and the message passed over. A
// server call that fails or never replies ends through the service's inbox time-out, so
// polling and the buttons recover.
//
// Presence: the list shows only players whose "Info" the server dated recently (the rules in
// lobby_presence.h); the lobby sends its own again once a poll finds it a poll period old, and
// an entry goes when its player stops refreshing. The own "Info" is kept by OwnAnnouncement
// (services/online/own_announcement.h), so it is deleted even when its send is answered after
// the player left.
//
// Old "Next" triggers: when a partner game starts, each side deletes, together with the
// handshake message and its own "Info", every "Next" addressed to it that is older than the
// handshake message, so a later game in the same room never replays them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/scenario_names.h"
#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/io/json.h"
#include "platform/ui/widgets.h"
#include "screens/common/base_screen.h"
#include "screens/lobby/lobby_handshake_rules.h"
#include "screens/lobby/lobby_presence.h"
#include "services/online/inbox_session.h"
#include "services/online/player_property.h"

namespace Brightfield {

class Face;

class LobbyScreen : public BaseScreen {
public:
    using PlayerProperty = Brightfield::PlayerProperty;

    // The scene's controls.
    void PlayOffline();
    void Back();
    void Menu();
    // The own "Info", which ending the visit (the menu's Quit, the idle watch) removes.
    OwnInboxMessage OwnInfo() const override { return {infoMessageId, scenarioName}; }
    void FakeSplash();
    // The prompt's No: closes the prompt, turning down an invitation being answered.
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
    platform::Ref<platform::GameObject> activeStory;
    // Seconds a partner photo download may take.
    float pictureTimeout = 20.0f;
    // Seconds the own invitation waits for an answer before the prompt closes.
    float invitationTimeout = 60.0f;

    // What the lobby knows of the room.
    std::vector<PlayerProperty> playerProperties;  // one per player whose "Info" was read
    std::string infoMessageId;                     // the own "Info", once stored (OwnAnnouncement's)
    bool isInfoSent = false;                       // an own "Info" was listed
    bool isFaceSnapComplete = false;               // the own photo has an address

    // A server call of the lobby is in flight.
    bool IsBusy() const { return inbox.Busy(); }
    // A prompt of the handshake holds the player (see Lobby::IsPairing).
    bool IsPairing() const { return Lobby::IsPairing(handshake.phase); }
    Lobby::Phase HandshakePhase() const { return handshake.phase; }
    // Ids of the inbox messages handled in this visit, in the order read.
    const std::vector<std::string>& MessageIds() const { return inbox.Seen(); }
    // The partner this player accepted during this visit: the only sender whose "Role" is
    // taken.
    const std::string& AcceptedPartner() const { return handshake.acceptedPartner; }
    // Entries made for other players (tests).
    const std::vector<platform::Ref<platform::GameObject>>& Entries() const { return entries; }

    // Draws the roles of a partner game from a story's roles: {own, partner's}; false (and
    // logged) when the story has fewer than two roles or they name no speakers.
    static bool DrawRoles(const std::vector<std::string>& roles, std::mt19937& random, Speakers& own,
                          std::string& partnerRole);

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;
    void OnUpdate() override;

private:
    // Going online and the room.
    void OnConnected(const std::string& id);
    bool online() const;
    platform::Routine CheckInbox(platform::Json response);
    void noteTriggers(const platform::Json& content);
    // Every "Info" of a reply: the own one, who is present, new entries, entries that go.
    void readPresence(const platform::Json& content, int64_t serverNowMs);
    // One "Info" of another player, checked; its creation time when it may count.
    std::optional<int64_t> readInfo(const std::string& id, bool firstSight);
    // The own "Info" should be sent again: none listed yet, or the one listed is due.
    bool ownInfoDue(int64_t serverNowMs) const;
    void SendSelfInfo();
    platform::Routine announce();

    // The list of players.
    void OnGetPlayerInfo(const platform::Json& data);
    void GeneratePartner(const PlayerProperty& playerProperty);
    platform::Routine LoadImageFromUrl(platform::Ref<Face> face, std::string playerId, std::string url);
    const PlayerProperty* findPlayer(const std::string& id) const;
    // A player who stopped refreshing its "Info": its record and entry go.
    void removePlayer(const std::string& id);

    // The handshake (lobby_handshake.cpp).
    void dispatch(const Lobby::Event& event);
    void perform(const Lobby::Action& action);
    void readHandshake(const std::string& command, const std::string& id, const platform::Json& data);
    platform::Routine runStep(Lobby::Action action);
    void showPrompt(const char* key, bool showYes);
    void closePrompt();
    void setPrompt(const char* key);
    void copyPartner(const std::string& playerId);
    void startPartnerGame();
    // Deletes the own "Info", also one whose send is still out (OwnAnnouncement::Withdraw).
    void deleteOwnInfo();
    // Counts the time the own invitation is out; it expires after invitationTimeout.
    void countInvitationTime(float dt);
    // The handshake message, the own "Info" and the old triggers to delete with them.
    std::vector<std::string> startDeletions(const std::string& handshakeId) const;

    // The scene is being left: no more polls, messages or "Info".
    bool leaving() const;

    InboxSession inbox;
    Lobby::Handshake handshake;
    std::string selfId;
    std::string scenarioName;
    // Ids of "Next" triggers addressed to this player seen in retrieve replies.
    std::vector<std::string> triggerIds;
    std::vector<platform::Ref<platform::GameObject>> entries;
    std::vector<std::string> entryPlayers;  // the player of each entry
    Lobby::Roster roster;
    std::optional<int64_t> ownNewest;  // the newest own "Info" of the last reply
    bool announced = false;            // this lobby's "Info" was stored
    float invitingSeconds = 0;
    std::mt19937 random{std::random_device{}()};
};

}  // namespace Brightfield
