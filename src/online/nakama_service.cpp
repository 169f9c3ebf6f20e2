/*
 * Authenticates this device with the game server and announces the resulting user id. The static
 * calls go through Instance to one shared component; RegisterDevice builds a client from the
 * connection fields, sends the request and returns, and the answer arrives later in a callback. A
 * success stores the session, sets isConnected and then raises onConnected.
 */
#include "online/nakama_service.h"

#include "frame/service.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/settings.h"

PLATFORM_COMPONENT(Brightfield::NakamaService, "NakamaService");

namespace Brightfield {

NakamaService* NakamaService::Instance() {
    return FindOrCreateService(instance, {"NakamaService",
                                          "Multiple instance of nakama service is not allowed!",
                                          "Take the first recognized nakama service!"});
}

void NakamaService::declare(platform::Fields& f) {
    Component::declare(f);
    f.bind("serverKey", serverKey);
    f.bind("protocol", protocol);
    f.bind("host", host);
    f.bind("port", port);
}

void NakamaService::awake() {
    // A scene may give the service its own server (its fields are filled before it wakes);
    // otherwise the game server of the settings.
    const auto& server = platform::Settings::current().gameServer;
    // The key and the host fall back separately. Protocol and port follow the host, because their
    // defaults (https, 443) are not empty and so cannot show whether a scene set them.
    if (serverKey.empty()) serverKey = server.serverKey;
    if (host.empty()) {
        protocol = server.protocol;
        host = server.host;
        port = server.port;
    }
}

void NakamaService::RegisterDevice() { Instance()->RegisterDeviceRequest(); }

bool NakamaService::IsConnected() { return Instance()->isConnected; }

std::string NakamaService::ID() {
    NakamaService* service = Instance();
    return service->isConnected && service->session ? service->session->userId() : std::string();
}

NakamaService::StringEvent& NakamaService::OnConnected() { return Instance()->onConnected; }

void NakamaService::InitClient() {
    platform::nakama::ClientConfig config;
    config.scheme = protocol;
    config.host = host;
    config.port = port;
    config.serverKey = serverKey;
    // The settings are copied into the client here, so a later change to the fields takes effect
    // at the next registration. Assigning also destroys the previous client.
    client = std::make_unique<platform::nakama::Client>(std::move(config));
}

std::string NakamaService::DeviceId() {
    std::string id = platform::Preferences::getString(DeviceIdPreference);
    if (id.empty()) {
        id = platform::Device::uniqueIdentifier();
        // Storing the identifier keeps later runs on the same id, even if the device should report
        // another one.
        platform::Preferences::setString(DeviceIdPreference, id);   // written at once
    }
    return id;
}

void NakamaService::RegisterDeviceRequest() {
    // The client must exist first: authenticateDevice uses it without a test.
    InitClient();
    authenticateDevice();
}

void NakamaService::authenticateDevice() {
    std::string deviceId = DeviceId();
    // The answer may come after the component is gone, so the callback holds a Ref and tests it
    // instead of capturing this.
    platform::Ref<NakamaService> self(this);
    client->authenticateDevice(
        deviceId, true, std::nullopt, {},
        [self](const platform::nakama::Session& result) {
            NakamaService* service = self.get();
            if (!service) return;
            // Session and flag are set before the response raises onConnected, so a listener that
            // calls ID() already gets the user id.
            service->session = result;
            service->isConnected = true;
            // The created flag and the user id; the session's tokens never go to the log.
            platform::log(std::string("New user: ") + (result.created() ? "True" : "False") +
                          ", " + result.userId());
            service->RegisterDeviceResponse(true, result.username(), result.userId());
        },
        [](const platform::nakama::Error& error) {
            // A failure raises no event and leaves session and isConnected as they were.
            platform::log("Device authentication failed: " + platform::nakama::describe(error));
        });
}

void NakamaService::RegisterDeviceResponse(bool success, const std::string& displayName,
                                           const std::string& userId) {
    (void)displayName;
    if (!success) {
        platform::log("Register Request Failed");
        return;
    }
    platform::log("Register Request Succeed");
    onConnected.invoke(userId);
}

}  // namespace Brightfield
