// The face link a partner receives: the lobby's announcement carries the link of this visit's
// face photo upload only. Through the real client, the real uploads and a hub process (its game
// server and its image host); a peer reads what reached the room.
#include "model/new_visit.h"
#include "model/session.h"
#include "online_fixture.h"
#include "platform/base/log.h"
#include "platform/io/settings.h"
#include "screens/lobby/lobby_screen.h"
#include "services/share/image_uploader.h"
#include "services/share/visit_uploads.h"

using namespace Brightfield;
using platform::Json;

namespace {

constexpr const char* kRoom = "StoryA";  // the room of story 0

std::shared_ptr<platform::Texture> photo(uint8_t shade) {
    auto t = std::make_shared<platform::Texture>(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) t->setPixel(x, y, {shade, uint8_t(x * 30), uint8_t(y * 30), 255});
    t->apply();
    return t;
}

// The game's log so far, for a failure message.
std::string gameLog() {
    std::string out;
    for (const auto& line : platform::Log::lines()) out += line + "\n";
    return out;
}

}  // namespace

class LobbyFaceLinkTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        connectToNewHub(hub);
        if (HasFatalFailure()) return;
        platform::Settings s = platform::Settings::current();
        s.imageHost.baseUrl = "http://127.0.0.1:" + std::to_string(hub->port());
        platform::Settings::setCurrent(s);
        peer = std::make_unique<Peer>(hub->port(), "partner-tablet-01");
    }
    void TearDown() override {
        OnlineTest::TearDown();
        peer.reset();
        hub.reset();
    }
    // The face links of the "Info" messages in the room, as the peer reads them.
    std::vector<std::string> announcedFaces() {
        std::vector<std::string> out;
        const Json reply = peer->retrieve(kRoom);
        for (auto& [id, message] : reply["content"].items())
            if (message["command"] == "Info")
                out.push_back(message["content"].value("FaceSnapUrl", "<none>"));
        return out;
    }
    std::unique_ptr<TestHub> hub;
    std::unique_ptr<Peer> peer;
};

TEST_F(LobbyFaceLinkTest, APartnerIsNeverAnnouncedTheFaceLinkOfAnEarlierVisit) {
    // The first visitor's photo is on the image host, and a second one is still on its way
    // when the next visitor starts.
    VisitUploads::UploadFaceSnap(photo(10));
    ASSERT_TRUE(runUntil([] { return Session::ActiveFaceSnapUpload == UploadState::Done; }));
    const std::string earlier = Session::ActiveFaceSnapUrl;
    VisitUploads::UploadFaceSnap(photo(20));
    StartNewVisit("next-visitor", 0);
    ASSERT_TRUE(runUntil([] { return ImageUploader::InFlight() == 0; }));
    EXPECT_TRUE(platform::Log::contains("the upload of an earlier visit has ended; its result is dropped"));
    EXPECT_EQ(Session::ActiveFaceSnapUrl, "");

    // The next visitor in the lobby before their own photo has a link: nothing is announced.
    Session::ActiveStoryIndex = 0;
    load("Lobby");
    runFor(1.5);
    EXPECT_TRUE(announcedFaces().empty());

    // Their photo's link arrives: the announcement carries it, and only it.
    VisitUploads::UploadFaceSnap(photo(30));
    ASSERT_TRUE(runUntil([&] { return !announcedFaces().empty(); }, 20)) << gameLog();
    const std::string own = Session::ActiveFaceSnapUrl;
    EXPECT_EQ(own.rfind("http://127.0.0.1:" + std::to_string(hub->port()) + "/i/", 0), 0u) << own;
    EXPECT_NE(own, earlier);
    EXPECT_EQ(announcedFaces(), std::vector<std::string>{own});
}
