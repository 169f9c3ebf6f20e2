#pragma once
// A scripted Nakama server on loopback, for replies a well-behaved server never gives: it
// answers device authentication with a session for the device (one user id per device id)
// and hands every RPC to the test's script, which returns the function's reply text, or
// nothing to leave the call unanswered. It speaks the REST shapes of NAKAMA-PROTOCOL:
// string-wrapped RPC bodies, {"payload": ...} replies, JWT tokens with uid, usn and exp.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/io/json.h"
#include "test_http_server.h"

struct ScriptedCall {
    std::string function;
    platform::Json payload;   // the decoded payload
    std::string payloadText;  // as sent
    std::string userId;       // of the bearer token
};

class ScriptedServer {
public:
    // Returns the function's reply text, or nullopt: the call is never answered.
    using Script = std::function<std::optional<std::string>(const ScriptedCall&)>;

    explicit ScriptedServer(Script script, long tokenLifetime = 3600);
    ~ScriptedServer();
    uint16_t port() const;

    std::vector<ScriptedCall> calls() const;
    std::vector<ScriptedCall> calls(const std::string& function) const;
    int count(const std::string& function) const;
    void setScript(Script script);

private:
    testsupport::ServerReply handle(const testsupport::ServerRequest& request);
    mutable std::mutex mutex_;
    Script script_;
    long tokenLifetime_;
    std::vector<ScriptedCall> calls_;
    std::unique_ptr<testsupport::TestHttpServer> http_;
};

// The user id the scripted server gives a device id.
std::string ScriptedUserId(const std::string& deviceId);

// A scripted inbox: a queue of retrieve replies (an empty one when the queue is empty), sends
// answered with increasing message ids, deletions answered with success; any function can be
// made to hang.
class ScriptedInbox {
public:
    explicit ScriptedInbox(int64_t firstMessageId = 1700000000000);
    ScriptedServer::Script script();
    void queueRetrieve(platform::Json reply);
    void queueRetrieveText(std::string replyText);
    void hang(const std::string& function, bool hang = true);
    int64_t lastMessageId() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// {"success": true, "timestamp": ..., "content": {id: message, ...}} from messages in order.
platform::Json RetrieveReply(const std::vector<std::pair<std::string, platform::Json>>& messages);
// One stored message.
platform::Json InboxMessage(const std::string& command, const std::string& sender,
                            const std::string& recipient, platform::Json content = platform::Json::object());
