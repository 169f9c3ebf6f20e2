/*
 * Drives the real lobby screen against a scripted server, so that a test decides what each inbox
 * poll returns and what time the lobby believes it is. Replies are queued in the inbox script, the
 * lobby fetches them by its own polling, and the helpers wait until it has handled them. What the
 * lobby sends is read back from the server's recorded calls. SetUp must run before any helper, and
 * openLobby before those that touch the screen.
 */
#include "lobby_fixture.h"

#include "model/session.h"
#include "platform/core/scene.h"
#include "platform/io/device.h"
#include "platform/ui/widgets.h"
#include "services/online/nakama_service.h"

using namespace Brightfield;
using platform::Json;

void LobbyTest::SetUp() {
    OnlineTest::SetUp();
    server_ = std::make_unique<ScriptedServer>(inbox_.script());
    useServer(server_->port(), "defaultkey", 2);
    // The clock reads now_ at each call, so a test that changes now_ moves the lobby's time at
    // once.
    LobbyScreen::UtcNowMs() = [this] { return now_; };
}

void LobbyTest::TearDown() {
    OnlineTest::TearDown();
    // The server goes last, so it still exists while the base class tears down.
    server_.reset();
}

void LobbyTest::openLobby(const std::string& faceSnapUrl) {
    Session::ActiveFaceSnapUrl = faceSnapUrl;
    Session::ActiveStoryIndex = 0;  // StoryA: Athlete and Coach
    load("Lobby");
    ASSERT_TRUE(polls(1));
}

LobbyScreen* LobbyTest::lobby() { return platform::findObjectOfType<LobbyScreen>(); }

// Counts from the requests already made: after 5 polls, polls(1) waits for the 6th. A request is
// counted, not the handling of its reply.
bool LobbyTest::polls(int n) {
    int target = server_->count("retrieve_hub_inbox") + n;
    return runUntil([&] { return server_->count("retrieve_hub_inbox") >= target; }, 10);
}

void LobbyTest::deliver(const Messages& messages) { deliverText(RetrieveReply(messages).dump()); }

void LobbyTest::deliverAt(int64_t serverTimeMs, const Messages& messages) {
    Json reply = RetrieveReply(messages);
    reply["timestamp"] = serverTimeMs;
    deliverText(reply.dump());
}

// Two polls are needed because the second starts only when the first is over: at count 3 the
// target is 5, poll 4 can fetch the text and poll 5 shows it was taken in. A lobby being left
// stops polling, hence the other ways out.
void LobbyTest::deliverText(const std::string& replyText) {
    inbox_.queueRetrieveText(replyText);
    // Two more polls, or the scene is being left (a game starts).
    int target = server_->count("retrieve_hub_inbox") + 2;
    ASSERT_TRUE(runUntil([&] {
        return server_->count("retrieve_hub_inbox") >= target || sceneName() != "Lobby" ||
               platform::SceneManager::hasPendingLoad();
    }));
    ASSERT_TRUE(runUntil([] { return lobby() == nullptr || !lobby()->IsBusy(); }, 10));
    frames(2);
}

// Message ids are times in milliseconds as text, so 1.5 minutes ago is now_ minus 90000.
std::string LobbyTest::idAgo(double minutesAgo) const {
    return std::to_string(now_ - static_cast<int64_t>(minutesAgo * 60000));
}

std::string LobbyTest::self() const { return ScriptedUserId(platform::Device::uniqueIdentifier()); }

Json LobbyTest::info(const std::string& sender, Json record) {
    // Only a null record gets the default look; an empty object is sent as it is.
    if (record.is_null())
        record = {{"BodyIndex", 1}, {"FaceIndex", 0}, {"FaceSnapUrl", "http://127.0.0.1:9/b.png"},
                  {"FlagIndex", 1}, {"HairIndex", 1}, {"SkinColor", "8D5432FF"},
                  {"SportIndex", 1}};
    return InboxMessage("Info", sender, "Any", std::move(record));
}

Json LobbyTest::message(const std::string& command, const std::string& sender, const std::string& recipient,
                        Json content) {
    return InboxMessage(command, sender, recipient, std::move(content));
}

std::vector<ScriptedCall> LobbyTest::sent(const std::string& command) const {
    std::vector<ScriptedCall> out;
    for (auto& call : server_->calls("send_hub_inbox"))
        if (platform::getString(call.payload, "command") == command) out.push_back(call);
    return out;
}

// Null when nothing was deleted yet, otherwise the ids of the latest call alone.
Json LobbyTest::lastDeletion() const {
    auto calls = server_->calls("delete_hub_inbox");
    return calls.empty() ? Json() : calls.back().payload["message_ids"];
}

void LobbyTest::inviteFirstEntry() {
    ASSERT_FALSE(lobby()->Entries().empty());
    // Counted first, so the helper also works after earlier invitations.
    size_t invites = sent("Invite").size();
    lobby()->Entries()[0]->getComponent<platform::Button>()->click();
    ASSERT_TRUE(promptShown());
    lobby()->actionYes->click();
    ASSERT_TRUE(runUntil([&] { return sent("Invite").size() == invites + 1; }));
    ASSERT_TRUE(runUntil([] { return !lobby()->IsBusy(); }));
}

bool LobbyTest::promptShown() const {
    auto* panel = platform::findObject("Canvas/PromptPanel", true);
    return panel && panel->activeSelf();
}

std::string LobbyTest::promptText() const { return labelText("Canvas/PromptPanel/Text"); }

// Call once per test, as Accepted expects exactly one "Accept" in all. The lobby gets its own
// announcement too, yet must list only peer-b. Offering stops at the open prompt with nothing
// sent; Inviting also confirms it.
void LobbyTest::reach(State state) {
    openLobby();
    deliver({{nextId(), info(self())}, {nextId(), info("peer-b")}});
    ASSERT_EQ(lobby()->Entries().size(), 1u);
    if (state == State::Browsing) return;
    if (state == State::Inviting) {
        inviteFirstEntry();
        return;
    }
    if (state == State::Offering) {
        auto* button = lobby()->Entries()[0]->getComponent<platform::Button>();
        button->click();
        ASSERT_TRUE(promptShown());
        return;
    }
    // The remaining states start from an invitation by peer-b, whose id is kept for the test; only
    // Accepted answers it.
    inviteId = nextId();
    deliver({{inviteId, message("Invite", "peer-b", self())}});
    ASSERT_TRUE(lobby()->IsPairing());
    if (state == State::Accepted) {
        lobby()->actionYes->click();
        ASSERT_TRUE(runUntil([&] { return sent("Accept").size() == 1; }));
        ASSERT_TRUE(runUntil([] { return !lobby()->IsBusy(); }));
    }
}
