#pragma once
// NakamaService: the game's link to its game server. It authenticates the device, keeps the
// server session (whose user id is the player's identity in partner traffic) and holds the
// inbox room of a running partner game. A long-lived service: every public operation is
// static and reaches the one instance, which survives scene changes.
#include <memory>
#include <optional>
#include <string>

#include "platform/component.h"
#include "platform/event.h"
#include "platform/fields.h"
#include "platform/nakama/client.h"
#include "platform/nakama/session.h"
#include "platform/ref.h"

namespace Brightfield {

class NakamaService : public platform::Component {
public:
    using StringEvent = platform::Event<const std::string&>;

    // Builds a new client and authenticates this device (creating its account when needed).
    static void RegisterDevice();
    // True once an authentication has succeeded, for the rest of the run.
    static bool IsConnected();
    // The session's user id when connected, else the empty text.
    static std::string ID();
    // Raised with the user id after every successful device registration.
    static StringEvent& OnConnected();

    // The inbox room of the running partner game.
    static inline std::string RoomName;

    // The preference that keeps the device id the server knows this device by.
    static constexpr const char* DeviceIdPreference = "nakama.deviceid";

    // The instance twins of the static operations, and the routines' responses.
    void RegisterDeviceRequest();
    void RegisterDeviceResponse(bool success, const std::string& displayName,
                                const std::string& userId);

    // Where the server is; filled from the settings when the service is made.
    std::string serverKey;
    std::string protocol = "https";
    std::string host;
    int port = 443;

protected:
    static NakamaService* Instance();
    void declare(platform::Fields& f) override;
    void awake() override;
    // Replaces the client (each authentication does this first).
    void InitClient();
    // The device id to authenticate with: the stored preference, else the device's identifier
    // (stored and saved at once).
    static std::string DeviceId();

    std::unique_ptr<platform::nakama::Client> client;
    std::optional<platform::nakama::Session> session;
    bool isConnected = false;
    StringEvent onConnected;

private:
    void authenticateDevice();
    static inline platform::Ref<NakamaService> instance;
};

}  // namespace Brightfield
