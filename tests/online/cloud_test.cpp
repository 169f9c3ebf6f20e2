// The generic cloud front and its dummy implementation.
#include "services/online/cloud.h"
#include "online_fixture.h"
#include "platform/base/log.h"
#include "platform/core/scene.h"
#include "services/online/dummy_service.h"

using namespace Brightfield;

namespace {

// A back end plugged in by deriving from Cloud: ready, and answering a device registration.
class DeviceCloud : public Cloud {
protected:
    // The base class is never ready, and a service that is not ready gets no requests, so a back
    // end has to override this.
    bool IsServiceReady() override { return true; }
    // The answer is given inside the request, so the registration has already ended when
    // Cloud::RegisterDevice returns.
    void RegisterDeviceRequest() override { RegisterDeviceResponse(true, "", ""); }
};

}  // namespace

// The tests go through static calls on one shared service and read one shared log, so they count
// on starting without a cloud and without old messages.
class CloudTest : public OnlineTest {};

TEST_F(CloudTest, WithoutACloudComponentADummyServiceIsMadeAndReady) {
    Cloud* cloud = Cloud::Instance();
    ASSERT_NE(cloud, nullptr);
    EXPECT_NE(dynamic_cast<DummyService*>(cloud), nullptr);
    EXPECT_EQ(cloud->gameObject().name(), "Cloud Service");
    EXPECT_EQ(Cloud::ServiceName(), "Cloud Service");
    EXPECT_TRUE(Cloud::IsReady());
    // A second call must find the service made by the first, not make another.
    EXPECT_EQ(Cloud::Instance(), cloud);
}

TEST_F(CloudTest, DummyLoginAndEmailRegistrationEndAtOnce) {
    int connected = 0;
    Cloud::OnConnected().add([&] { ++connected; });
    Cloud::Login("runner", "secret");
    EXPECT_TRUE(Cloud::IsAuthenticated());
    EXPECT_FALSE(Cloud::IsAuthenticating());
    EXPECT_TRUE(platform::Log::contains("Login Request Succeed"));
    Cloud::RegisterEmail("runner", "runner@example.org", "secret");
    EXPECT_TRUE(platform::Log::contains("Register Request Succeed"));
    // One for the login and one for the registration, although the user was already authenticated
    // by then.
    EXPECT_EQ(connected, 2);
}

TEST_F(CloudTest, AFailingDummyLeavesTheUserUnauthenticated) {
    // Instance() makes the dummy here, as the scene holds no other cloud; the unchecked cast
    // relies on that. The result has to be set before Login, because the dummy answers within the
    // call.
    static_cast<DummyService*>(Cloud::Instance())->authenticateResult = false;
    int connected = 0;
    Cloud::OnConnected().add([&] { ++connected; });
    Cloud::Login("runner", "secret");
    EXPECT_TRUE(platform::Log::contains("Login Request Failed"));
    EXPECT_FALSE(Cloud::IsAuthenticated());
    // A failure also ends the attempt, so the user is not left waiting.
    EXPECT_FALSE(Cloud::IsAuthenticating());
    EXPECT_EQ(connected, 0);
}

// The dummy just logs a message for this request and gives no response, so the state stays at
// authenticating. DeviceCloud above shows the same call coming to an end.
TEST_F(CloudTest, TheDummyDeviceRegistrationNeverEnds) {
    Cloud::RegisterDevice();
    EXPECT_TRUE(platform::Log::contains("Write Register Request Code Here"));
    EXPECT_TRUE(Cloud::IsAuthenticating());
    EXPECT_FALSE(Cloud::IsAuthenticated());
}

TEST_F(CloudTest, UploadsNeedAnAuthenticationAndKeepOnlyTheLastCallback) {
    auto texture = std::make_shared<platform::Texture>(2, 2);
    Cloud::UploadImage(texture, [](const std::string&) {});
    EXPECT_TRUE(platform::Log::contains("User not authenticated"));
    // The refused upload must not leave its callback behind.
    EXPECT_EQ(Cloud::Instance()->OnImageUploaded(), nullptr);

    Cloud::Login("runner", "secret");
    std::vector<std::string> first, second;
    Cloud::UploadImage(texture, [&](const std::string& url) { first.push_back(url); });
    EXPECT_TRUE(platform::Log::contains("Write UploadImage Request Code Here"));
    Cloud::UploadImage(texture, [&](const std::string& url) { second.push_back(url); });
    auto event = Cloud::Instance()->OnImageUploaded();
    Cloud::UploadImage(texture);  // without a callback: the event stays
    EXPECT_EQ(Cloud::Instance()->OnImageUploaded(), event);
    // The dummy uploads nothing, so the test raises the event itself to see which callbacks are
    // attached.
    event->invoke("https://images.example/a.png");
    // The second upload's callback replaced the first instead of joining it.
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, std::vector<std::string>{"https://images.example/a.png"});
}

TEST_F(CloudTest, TheBaseClassIsNeverReady) {
    auto& object = platform::createObject("Plain Cloud");
    // Added before the first Cloud call, so this component is taken and no dummy is made.
    object.addComponent<Cloud>();
    EXPECT_FALSE(Cloud::IsReady());
    EXPECT_EQ(Cloud::ServiceName(), "Plain Cloud");
    Cloud::Login("a", "b");
    EXPECT_TRUE(platform::Log::contains("Plain Cloud is not ready"));
    EXPECT_FALSE(Cloud::IsAuthenticating());
    Cloud::RegisterEmail("a", "b", "c");
    Cloud::RegisterDevice();
    Cloud::UploadImage(nullptr);
    // The messages of the request stubs start with "Write", so none of the three calls got as far
    // as a request.
    EXPECT_FALSE(platform::Log::contains("Write"));
    Cloud::JoinRoom("Room");  // no readiness check
    EXPECT_TRUE(platform::Log::contains("Create join room request"));
}

TEST_F(CloudTest, AnImplementationInTheSceneIsTakenAndTwoAreReported) {
    auto& a = platform::createObject("Backend A");
    a.addComponent<DeviceCloud>();
    auto& b = platform::createObject("Backend B");
    b.addComponent<DeviceCloud>();
    // The first one added wins, and the service goes by the name of the object that holds it.
    EXPECT_EQ(Cloud::ServiceName(), "Backend A");
    EXPECT_TRUE(platform::Log::contains("Multiple instance of cloud service is not allowed!"));
    EXPECT_TRUE(platform::Log::contains("Take the first recognized cloud service!"));
    Cloud::RegisterDevice();
    EXPECT_TRUE(Cloud::IsAuthenticated());
    EXPECT_TRUE(platform::Log::contains("Register Request Succeed"));
}
