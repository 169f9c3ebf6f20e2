#pragma once
// Cloud: a general front for an online back end. Static operations for login, registration
// by e-mail or device, joining a room and uploading an image test readiness and hand the work
// to overridable request hooks; the response operations record the authentication state and
// raise events. A back end derives from Cloud and overrides its hooks. When no scene holds a
// cloud component, Instance() makes a DummyService (which answers at once, without a server)
// on an object named "Cloud Service". The game itself talks to its server through
// NakamaService; nothing else calls Cloud.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/io/texture.h"

namespace Brightfield {

class Cloud : public platform::Component {
public:
    using StringEvent = platform::Event<const std::string&>;
    using Event = platform::Event<>;

    static bool IsAuthenticated();
    static bool IsAuthenticating();
    static const std::string& ServiceName();
    static bool IsReady();
    static Event& OnConnected();
    static Event& OnSelfJoinedRoom();
    static Event& OnGetPlayerInfo();

    static void Login(const std::string& username, const std::string& password);
    static void RegisterEmail(const std::string& username, const std::string& email,
                              const std::string& password);
    static void RegisterDevice();
    static void JoinRoom(const std::string& roomName);
    // oncompleted (optional) becomes the only listener of a new OnImageUploaded.
    static void UploadImage(std::shared_ptr<platform::Texture> texture,
                            std::function<void(const std::string&)> oncompleted = {});

    // The event an implementation raises with the uploaded image's address (null until an
    // UploadImage passes a callback).
    const std::shared_ptr<StringEvent>& OnImageUploaded() const { return onImageUploaded; }

    // Response operations, for implementations to call when their request has an outcome.
    void LoginResponse(bool success, const std::string& displayName, const std::string& userId);
    void RegisterEmailResponse(bool success, const std::string& displayName, const std::string& userId);
    void RegisterDeviceResponse(bool success, const std::string& displayName, const std::string& userId);

    // The service the static operations reach (tests and implementations).
    static Cloud* Instance();

protected:
    virtual void LoginRequest(const std::string& username, const std::string& password);
    virtual void RegisterEmailRequest(const std::string& username, const std::string& email,
                                      const std::string& password);
    virtual void RegisterDeviceRequest();
    virtual bool IsServiceReady();
    virtual void OnStart() {}
    virtual void JoinRoomRequest(const std::string& roomName);
    virtual void JoinRoomResponse(const std::string& roomName);
    virtual void UploadImageRequest(std::shared_ptr<platform::Texture> texture);

    void start() override { OnStart(); }
    static void SetServiceName(std::string name);

    bool isAuthenticating = false;
    bool isAuthenticated = false;
    std::string serviceName;
    Event onConnected;
    Event onSelfJoinedRoom;
    Event onGetPlayerInfo;
    std::shared_ptr<StringEvent> onImageUploaded;

private:
    void respond(bool success, const char* succeeded, const char* failed);
    static inline platform::Ref<Cloud> instance;
};

}  // namespace Brightfield
