#pragma once
// The lobby against a scripted inbox: the test decides what each retrieve lists and reads
// what the lobby sent. The lobby scene of the fixtures polls every 0.05 s.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "online_fixture.h"
#include "screens/lobby/lobby_screen.h"
#include "scripted_server.h"

class LobbyTest : public OnlineTest {
public:
    // The lobby's states with the peer "peer-b" known (reach()).
    enum class State { Browsing, Offering, Inviting, Invited, Accepted };

protected:
    using Messages = std::vector<std::pair<std::string, platform::Json>>;

    void SetUp() override;
    void TearDown() override;

    // Loads the lobby with a face-photo address and waits for its first poll.
    void openLobby(const std::string& faceSnapUrl = "http://127.0.0.1:9/face.png");
    static Brightfield::LobbyScreen* lobby();
    // The next retrieve lists these messages; returns once the lobby has handled them
    // (it has polled twice more and is idle).
    void deliver(const Messages& messages);
    void deliverText(const std::string& replyText);
    // The same with the server's time of the reply ("timestamp") at `serverTimeMs`.
    void deliverAt(int64_t serverTimeMs, const Messages& messages);
    // Waits for the lobby to poll `n` more times.
    bool polls(int n);

    // A message id `minutesAgo` minutes before the lobby's clock.
    std::string idAgo(double minutesAgo) const;
    std::string nextId() { return std::to_string(++lastId_); }
    std::string self() const;  // the lobby's user id

    // An "Info" from `sender` with a valid record.
    static platform::Json info(const std::string& sender, platform::Json record = nullptr);
    static platform::Json message(const std::string& command, const std::string& sender,
                                  const std::string& recipient,
                                  platform::Json content = platform::Json::object());

    // The lobby's calls of a function, and the last one.
    std::vector<ScriptedCall> sent(const std::string& command) const;
    platform::Json lastDeletion() const;

    void reach(State state);
    // Chooses the first entry and invites its player; returns once the "Invite" went out.
    void inviteFirstEntry();
    std::string inviteId;  // the invitation handled by reach(Invited / Accepted)

    bool promptShown() const;
    std::string promptText() const;

    int64_t now_ = 1800000000000;
    int64_t lastId_ = 1800000000000 - 120000;
    ScriptedInbox inbox_{1800000000000 + 5000};
    std::unique_ptr<ScriptedServer> server_;
};
