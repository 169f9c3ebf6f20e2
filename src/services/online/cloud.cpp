/*
 * Gives the game static access to one online service and keeps its login state. Login,
 * registration and image upload pass a readiness check, then go to the service's request method;
 * the answers to login and registration come back through response methods that end in respond.
 * The requests written here only log, so actual work is left to a derived service.
 */
#include "services/online/cloud.h"

#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "services/online/dummy_service.h"

PLATFORM_COMPONENT(Brightfield::Cloud, "Cloud");

namespace Brightfield {

// Takes the first Cloud found, or adds a DummyService to a new object, so the static calls have a
// service to work on.
Cloud* Cloud::Instance() {
    bool wasEmpty = !instance;
    if (wasEmpty) {
        auto all = platform::findObjectsOfType<Cloud>();
        if (!all.empty()) {
            if (all.size() >= 2) {
                platform::log("Multiple instance of cloud service is not allowed!");
                platform::log("Take the first recognized cloud service!");
            }
            instance = platform::Ref<Cloud>(all.front());
        } else {
            auto& object = platform::createObject("Cloud Service");
            instance = platform::Ref<Cloud>(&object.addComponent<DummyService>());
        }
    }
    Cloud* service = instance.get();
    // Done only on the first lookup, so that a name given through SetServiceName is not
    // overwritten by the object's name on later calls.
    if (wasEmpty) service->serviceName = service->gameObject().name();
    platform::dontDestroyOnLoad(service->gameObject());
    return service;
}

bool Cloud::IsAuthenticated() { return Instance()->isAuthenticated; }
bool Cloud::IsAuthenticating() { return Instance()->isAuthenticating; }
const std::string& Cloud::ServiceName() { return Instance()->serviceName; }
void Cloud::SetServiceName(std::string name) { Instance()->serviceName = std::move(name); }
bool Cloud::IsReady() { return Instance()->IsServiceReady(); }
Cloud::Event& Cloud::OnConnected() { return Instance()->onConnected; }
Cloud::Event& Cloud::OnSelfJoinedRoom() { return Instance()->onSelfJoinedRoom; }
Cloud::Event& Cloud::OnGetPlayerInfo() { return Instance()->onGetPlayerInfo; }

namespace {

// Gate for calls that need a working service. When it fails, the caller returns after one log
// line: no flag changes and no event is raised.
bool ready() {
    if (Cloud::IsReady()) return true;
    platform::log(Cloud::ServiceName() + " is not ready");
    return false;
}

}  // namespace

void Cloud::Login(const std::string& username, const std::string& password) {
    if (!ready()) return;
    Cloud* service = Instance();
    // Set before the request: if the service answers within the call, respond clears the flag, and
    // setting it afterwards would leave it on.
    service->isAuthenticating = true;
    service->LoginRequest(username, password);
}

void Cloud::RegisterEmail(const std::string& username, const std::string& email,
                          const std::string& password) {
    if (!ready()) return;
    Cloud* service = Instance();
    service->isAuthenticating = true;
    service->RegisterEmailRequest(username, email, password);
}

void Cloud::RegisterDevice() {
    if (!ready()) return;
    Cloud* service = Instance();
    service->isAuthenticating = true;
    service->RegisterDeviceRequest();
}

void Cloud::JoinRoom(const std::string& roomName) { Instance()->JoinRoomRequest(roomName); }

void Cloud::UploadImage(std::shared_ptr<platform::Texture> texture,
                        std::function<void(const std::string&)> oncompleted) {
    if (!ready()) return;
    Cloud* service = Instance();
    if (!service->isAuthenticated) {
        platform::log("User not authenticated");
        return;
    }
    if (oncompleted) {
        // A fresh event replaces the previous one, so callbacks of earlier uploads do not pile up.
        // It is in place before the request goes out.
        service->onImageUploaded = std::make_shared<StringEvent>();
        service->onImageUploaded->add(std::move(oncompleted));
    }
    service->UploadImageRequest(std::move(texture));
}

// Updates both flags before the event, so listeners of onConnected already see the new state. A
// failure raises no event and also clears an earlier successful login.
void Cloud::respond(bool success, const char* succeeded, const char* failed) {
    platform::log(success ? succeeded : failed);
    isAuthenticating = false;
    isAuthenticated = success;
    if (success) onConnected.invoke();
}

void Cloud::LoginResponse(bool success, const std::string& displayName, const std::string& userId) {
    (void)displayName;
    (void)userId;
    respond(success, "Login Request Succeed", "Login Request Failed");
}

void Cloud::RegisterEmailResponse(bool success, const std::string& displayName, const std::string& userId) {
    (void)displayName;
    (void)userId;
    respond(success, "Register Request Succeed", "Register Request Failed");
}

void Cloud::RegisterDeviceResponse(bool success, const std::string& displayName, const std::string& userId) {
    RegisterEmailResponse(success, displayName, userId);
}

void Cloud::LoginRequest(const std::string&, const std::string&) {
    platform::log("Write Login Request Code Here");
}

void Cloud::RegisterEmailRequest(const std::string&, const std::string&, const std::string&) {
    platform::log("Write Register Request Code Here");
}

void Cloud::RegisterDeviceRequest() { platform::log("Write Register Request Code Here"); }

// The base service is never ready, so ready() turns calls away unless a derived service answers
// otherwise.
bool Cloud::IsServiceReady() { return false; }

void Cloud::JoinRoomRequest(const std::string&) { platform::log("Create join room request"); }

void Cloud::JoinRoomResponse(const std::string&) { platform::log("Create join room response"); }

void Cloud::UploadImageRequest(std::shared_ptr<platform::Texture>) {
    platform::log("Write UploadImage Request Code Here");
}

}  // namespace Brightfield
