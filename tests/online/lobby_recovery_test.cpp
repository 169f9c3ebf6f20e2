// The lobby's ways out, its recovery from server calls that fail or never reply, the partner
// photo download, and the menu's deletion of the lobby's "Info".
#include <thread>

#include "lobby_fixture.h"
#include "model/new_visit.h"
#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/scene.h"
#include "platform/io/png.h"
#include "platform/io/texture.h"
#include "platform/ui/widgets.h"
#include "screens/common/face.h"
#include "screens/common/menu_pop_up.h"
#include "services/online/nakama_service.h"
#include "test_http_server.h"

using namespace Brightfield;
using platform::Json;
using State = LobbyTest::State;

// ---- leaving ----

TEST_F(LobbyTest, PlayOfflineDeletesTheInfoAndLeavesAtOnceEvenWhileBusy) {
    openLobby();
    // Without a stored id there would be nothing to delete, and the check of the deletion would
    // have no meaning.
    ASSERT_TRUE(runUntil([] { return !lobby()->infoMessageId.empty(); }));
    std::string info = lobby()->infoMessageId;
    // From here on a retrieve gets no reply, so the next poll keeps the lobby busy for as long as
    // the test needs. The assertion on IsBusy() makes sure that the tap really happens in that
    // state.
    inbox_.hang("retrieve_hub_inbox");
    ASSERT_TRUE(polls(1));
    ASSERT_TRUE(lobby()->IsBusy());
    tap("Canvas/PlayOffline");
    ASSERT_TRUE(waitForScene("Dialogue"));
    EXPECT_FALSE(Session::IsMultiplayer);
    EXPECT_EQ(Session::ActiveRole, Speakers::Athlete);
    // The wait runs after the dialogue has loaded, so the deletion need not have arrived before
    // the scene changes. The count of 1 shows that leaving asks for it once.
    ASSERT_TRUE(runUntil([&] { return server_->count("delete_hub_inbox") == 1; }));
    EXPECT_EQ(lastDeletion(), Json::array({info}));
}

TEST_F(LobbyTest, BackDeletesTheInfoAndGoesToTheStories) {
    openLobby();
    // Unlike PlayOffline, Back does nothing while a call is out, so the test waits for an idle
    // lobby as well as for the id.
    ASSERT_TRUE(runUntil([] { return !lobby()->infoMessageId.empty() && !lobby()->IsBusy(); }));
    std::string info = lobby()->infoMessageId;
    lobby()->Back();
    EXPECT_TRUE(platform::Log::contains("[Nakama] Delete info message id! "));
    ASSERT_TRUE(waitForScene("Story"));
    ASSERT_TRUE(runUntil([&] { return server_->count("delete_hub_inbox") == 1; }));
    EXPECT_EQ(lastDeletion(), Json::array({info}));
}

TEST_F(LobbyTest, BackIsRefusedWhileACallIsOut) {
    openLobby();
    inbox_.hang("retrieve_hub_inbox");
    ASSERT_TRUE(polls(1));
    lobby()->Back();
    frames(3);
    EXPECT_EQ(sceneName(), "Lobby");
    // A refused Back must have no effect at all. Deleting the "Info" and then staying would leave
    // the player in the lobby but unseen by others.
    EXPECT_EQ(server_->count("delete_hub_inbox"), 0);
}

TEST_F(LobbyTest, FakeSplashKeepsTheInfo) {
    openLobby();
    lobby()->FakeSplash();
    ASSERT_TRUE(waitForScene("FakeSplash"));
    // Time for a deletion to arrive if one had been sent; checking at once would pass too early.
    runFor(0.3);
    EXPECT_EQ(server_->count("delete_hub_inbox"), 0);
}

TEST_F(LobbyTest, TheNextVisitDeletesTheInfoTheLastPlayerLeftBehind) {
    openLobby();
    ASSERT_TRUE(runUntil([] { return !lobby()->infoMessageId.empty() && !lobby()->IsBusy(); }));
    // Kept in a local because the lobby that holds it is left before the id is needed again.
    std::string info = lobby()->infoMessageId;
    lobby()->FakeSplash();
    ASSERT_TRUE(waitForScene("FakeSplash"));
    runFor(0.3);
    ASSERT_EQ(server_->count("delete_hub_inbox"), 0);
    // The id has to survive the change of scene for this to work, since the lobby that stored it
    // no longer exists when the new visit begins.
    StartNewVisit("2030-01-01 00:00:00.000|next", 1.0f);
    ASSERT_TRUE(runUntil([&] { return server_->count("delete_hub_inbox") == 1; }));
    EXPECT_EQ(lastDeletion(), Json::array({info}));
    // Once deleted, it is not deleted again.
    StartNewVisit("2030-01-01 00:00:01.000|next", 2.0f);
    // The count is a total since the server started, so it stays at 1 only if the second visit
    // sends nothing.
    runFor(0.3);
    EXPECT_EQ(server_->count("delete_hub_inbox"), 1);
}

TEST_F(LobbyTest, RepliesAfterTheLobbyWasLeftChangeNothing) {
    openLobby();
    // The reply is queued, not delivered: deliver() would wait until the lobby has handled it,
    // whereas here the lobby is left around the time the reply comes in.
    inbox_.queueRetrieve(RetrieveReply({{nextId(), info("peer-b")}}));
    ASSERT_TRUE(polls(1));
    lobby()->PlayOffline();
    ASSERT_TRUE(waitForScene("Dialogue"));
    runFor(0.3);
    EXPECT_EQ(platform::findObjectOfType<LobbyScreen>(true), nullptr);
}

// ---- recovery ----

TEST_F(LobbyTest, APollThatNeverRepliesClearsTheFlagAndTheNextPollGoesOut) {
    openLobby();
    inbox_.hang("retrieve_hub_inbox");
    // The number is taken as a base because the lobby has been polling since it opened, so the
    // total at this point is not fixed.
    int before = server_->count("retrieve_hub_inbox");
    ASSERT_TRUE(runUntil([&] { return server_->count("retrieve_hub_inbox") == before + 1; }));
    ASSERT_TRUE(lobby()->IsBusy());
    // The inbox time-out of the settings is 2 s here.
    ASSERT_TRUE(runUntil([] { return !lobby()->IsBusy(); }, 6));
    // The poll that got no reply must not stop the following ones, so a further call has to go out
    // even though the server still answers none of them.
    ASSERT_TRUE(runUntil([&] { return server_->count("retrieve_hub_inbox") >= before + 2; }, 6));
    inbox_.hang("retrieve_hub_inbox", false);
    deliver({{nextId(), info("peer-b")}});
    EXPECT_EQ(lobby()->Entries().size(), 1u);
}

TEST_F(LobbyTest, AnInvitationThatNeverRepliesClosesThePrompt) {
    reach(State::Offering);
    // Set only after reach(), which itself needs the sends to be answered for the own "Info".
    inbox_.hang("send_hub_inbox");
    lobby()->actionYes->click();
    ASSERT_TRUE(lobby()->IsPairing());
    // The flag was set by the click and is taken back when the call runs into the inbox time-out.
    // The limit of 6 leaves room beyond the 2 s of that time-out.
    ASSERT_TRUE(runUntil([] { return !lobby()->IsPairing(); }, 6));
    EXPECT_FALSE(promptShown());
    EXPECT_TRUE(platform::Log::contains("did not reach the server"));
    // The player may invite again.
    inbox_.hang("send_hub_inbox", false);
    lobby()->Entries()[0]->getComponent<platform::Button>()->click();
    lobby()->actionYes->click();
    // The expected total is 2, not 1: the first "Invite" did arrive at the scripted server and was
    // recorded, it only never got a reply.
    ASSERT_TRUE(runUntil([&] { return sent("Invite").size() == 2; }));
}

TEST_F(LobbyTest, AnAcceptanceWhoseRoleNeverGoesOutStaysInTheLobbyAndAnnouncesAgain) {
    reach(State::Inviting);
    inbox_.hang("send_hub_inbox");
    // Counted before the acceptance, so that the last wait sees only a newly sent "Info".
    size_t infos = sent("Info").size();
    inbox_.queueRetrieve(RetrieveReply({{nextId(), message("Accept", "peer-b", self())}}));
    ASSERT_TRUE(runUntil([&] { return sent("Role").size() == 1; }));
    ASSERT_TRUE(runUntil([] { return !lobby()->IsBusy(); }, 6));
    EXPECT_EQ(sceneName(), "Lobby");
    // The cleared flag is what makes the lobby announce itself again. Left set, the player would
    // remain in the lobby without a new "Info" going out.
    EXPECT_FALSE(lobby()->isInfoSent);
    inbox_.hang("send_hub_inbox", false);
    ASSERT_TRUE(runUntil([&] { return sent("Info").size() > infos; }, 6));
}

TEST_F(LobbyTest, ARoleWhoseDeletionFailsIsTakenAgainAtTheNextPoll) {
    reach(State::Accepted);
    inbox_.hang("delete_hub_inbox");
    std::string role = nextId();
    Json roleMessage = message("Role", "peer-b", self(), {{"Role", "Coach"}});
    inbox_.queueRetrieve(RetrieveReply({{role, roleMessage}}));
    // reach() has already caused one deletion, that of the invitation, so the one for the "Role"
    // is the second.
    ASSERT_TRUE(runUntil([&] { return server_->count("delete_hub_inbox") == 2; }));  // + invitation
    ASSERT_TRUE(runUntil([] { return !lobby()->IsBusy(); }, 6));
    EXPECT_EQ(sceneName(), "Lobby");
    inbox_.hang("delete_hub_inbox", false);
    // The same id is delivered again and must be taken, although a handled message is otherwise
    // passed over. After a failed deletion the lobby therefore may not keep this id as handled, or
    // the player would never get into the game.
    deliver({{role, roleMessage}});
    ASSERT_TRUE(waitForScene("Dialogue"));
    EXPECT_EQ(Session::ActiveRole, Speakers::Coach);
}

TEST_F(LobbyTest, TheMenuQuitDeletesTheInfoOnceAndRecoversWhenTheCallFails) {
    openLobby();
    ASSERT_TRUE(runUntil([] { return !lobby()->infoMessageId.empty() && !lobby()->IsBusy(); }));
    std::string info = lobby()->infoMessageId;
    lobby()->Menu();
    EXPECT_TRUE(platform::Log::contains("Open Menu"));
    MenuPopUp* menu = MenuPopUp::Current();
    ASSERT_NE(menu, nullptr);
    // The menu gets its own copy of the id and deletes the "Info" itself, so the value has to be
    // there when the menu opens.
    EXPECT_EQ(menu->infoMessageId, info);
    EXPECT_EQ(menu->scenarioName, "StoryA");

    inbox_.hang("delete_hub_inbox");
    menu->Quit();
    menu->Quit();  // ignored while the deletion is out
    ASSERT_TRUE(runUntil([&] { return server_->count("delete_hub_inbox") == 1; }));
    EXPECT_TRUE(menu->isBusy);
    // The time-out frees the menu again and leaves the scene as it was; the change of scene
    // depends on the deletion having succeeded.
    ASSERT_TRUE(runUntil([&] { return !menu->isBusy; }, 6));
    EXPECT_EQ(sceneName(), "Lobby");
    EXPECT_EQ(server_->count("delete_hub_inbox"), 1);

    inbox_.hang("delete_hub_inbox", false);
    menu->Quit();
    ASSERT_TRUE(waitForScene("FakeSplash"));
    // One call from the first round, where the second Quit was ignored, and one from the retry.
    // The id must outlast the failure for the retry to name the same message.
    EXPECT_EQ(server_->count("delete_hub_inbox"), 2);
    EXPECT_EQ(lastDeletion(), Json::array({info}));
}

// ---- the partner photo ----

namespace {

std::string pngOf(int w, int h) {
    platform::Texture t(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t.setPixel(x, y, platform::Color32{200, 120, 80, 255});
    auto bytes = t.encodePNG();
    // Built from the range of bytes, because a PNG contains zero bytes at which a C string would
    // end.
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Adds a second local server for the pictures. Its paths give the outcomes a download can have: a
// valid picture, a body over the size limit, a body that is no picture, and a 404.
class LobbyPhotoTest : public LobbyTest {
protected:
    void SetUp() override {
        LobbyTest::SetUp();
        pictures = std::make_unique<testsupport::TestHttpServer>([](const testsupport::ServerRequest& r) {
            if (r.target == "/face.png")
                return testsupport::ServerReply(200, pngOf(24, 32), {{"Content-Type", "image/png"}});
            if (r.target == "/huge.png")
                return testsupport::ServerReply(200, std::string(LobbyScreen::MaxPictureBytes + 1, 'x'));
            if (r.target == "/text.png") return testsupport::ServerReply(200, "not a picture");
            return testsupport::ServerReply(404, "missing");
        });
    }
    void TearDown() override {
        // The lobby goes first, so that no download is still running against a picture server that
        // has already been taken down.
        LobbyTest::TearDown();
        pictures.reset();
    }
    Face* entryFace() {
        return lobby()->Entries().empty() ? nullptr
                                          : lobby()->Entries()[0]->getComponentInChildren<Face>(true);
    }
    void announce(const std::string& path) {
        Json record = {{"BodyIndex", 1}, {"FaceIndex", 0}, {"FaceSnapUrl", pictures->url(path)},
                       {"FlagIndex", 0}, {"HairIndex", 1}, {"SkinColor", "8D5432FF"},
                       {"SportIndex", 0}};
        deliver({{nextId(), info("peer-b", record)}});
        // A fatal assertion in a helper leaves only the helper; the calling test goes on, so the
        // message here explains a later failure.
        ASSERT_TRUE(entryFace());
    }
    std::unique_ptr<testsupport::TestHttpServer> pictures;
};

TEST_F(LobbyPhotoTest, ThePartnerEntryShowsTheDownloadedPhoto) {
    openLobby();
    announce("/face.png");
    // The entry exists before its picture does, so the texture is null until the download has
    // finished.
    ASSERT_TRUE(runUntil([&] { return entryFace()->Tex() != nullptr; }));
    EXPECT_EQ(entryFace()->Tex()->width(), 24);
    // The layer, the face and the player's record all refer to one texture; the picture is not
    // decoded separately for each of them.
    EXPECT_EQ(entryFace()->faceSnap->texture, entryFace()->Tex());
    ASSERT_TRUE(lobby()->playerProperties[0].FaceSnap);
    EXPECT_EQ(lobby()->playerProperties[0].FaceSnap, entryFace()->Tex());
    EXPECT_TRUE(platform::Log::contains("Generate Partner"));
    EXPECT_TRUE(platform::Log::contains("Fetch Partner FaceSnap"));
    // The skin colour and the catalogue layers of the record.
    EXPECT_EQ(entryFace()->body->color, (platform::Color{141 / 255.f, 84 / 255.f, 50 / 255.f, 1}));
    // Accepting the invitation copies the photo for the dialogue.
    inviteFirstEntry();
    deliver({{nextId(), message("Accept", "peer-b", self())}});
    ASSERT_TRUE(waitForScene("Dialogue"));
    EXPECT_EQ(Session::PartnerFaceSnap->width(), 24);
    // The record's "8D5432FF" is read in pairs of hexadecimal digits: 8D is 141, 54 is 84, 32 is
    // 50, and FF is full opacity. Each is divided by 255.
    EXPECT_EQ(Session::PartnerSkinColor, (platform::Color{141 / 255.f, 84 / 255.f, 50 / 255.f, 1}));
}

struct PhotoCase {
    const char* name;
    const char* path;
    const char* logged;
};

class LobbyBadPhotoTest : public LobbyPhotoTest, public ::testing::WithParamInterface<PhotoCase> {};

TEST_P(LobbyBadPhotoTest, LeavesThePhotoLayerAlone) {
    openLobby();
    announce(GetParam().path);
    // The log line is the signal that the download is over. The texture is null both before and
    // after a failure, so waiting on it would show nothing.
    ASSERT_TRUE(runUntil([&] { return platform::Log::contains(GetParam().logged); }));
    EXPECT_EQ(entryFace()->Tex(), nullptr);
    EXPECT_EQ(lobby()->playerProperties[0].FaceSnap, nullptr);
    // The game starts without a partner photo.
    inviteFirstEntry();
    deliver({{nextId(), message("Accept", "peer-b", self())}});
    ASSERT_TRUE(waitForScene("Dialogue"));
    EXPECT_EQ(Session::PartnerFaceSnap, nullptr);
}

// The huge and the missing picture fail while being fetched. The text arrives with status 200 and
// fails only when it is decoded, hence its different message.
INSTANTIATE_TEST_SUITE_P(Downloads, LobbyBadPhotoTest,
                         ::testing::Values(PhotoCase{"Huge", "/huge.png", "could not be fetched"},
                                           PhotoCase{"NotAPicture", "/text.png", "is not a picture"},
                                           PhotoCase{"Missing", "/gone.png", "could not be fetched"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LobbyPhotoTest, AnAcceptanceBeforeThePhotoArrivedCopiesNoPhoto) {
    openLobby();
    deliver({{nextId(),
              info("peer-b", {{"FaceSnapUrl", "http://10.255.255.1/slow.png"}, {"SkinColor", "FFFFFFFF"}})}});
    // Follows at once, with no wait for the picture. The game must start on the acceptance alone
    // and not be held up by a slow download.
    inviteFirstEntry();
    deliver({{nextId(), message("Accept", "peer-b", self())}});
    ASSERT_TRUE(waitForScene("Dialogue"));
    EXPECT_EQ(Session::PartnerFaceSnap, nullptr);
}
