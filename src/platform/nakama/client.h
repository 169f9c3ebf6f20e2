#pragma once
// The Nakama REST client over platform::Http: device and e-mail authentication, session
// refresh, RPC calls (the default string-wrapped mode) and the health check.
//
//   Client client({.scheme = "http", .host = "127.0.0.1", .port = 7350, .serverKey = key});
//   client.authenticateDevice(deviceId, true, std::nullopt, {}, onSession, onError);
//   client.rpc("send_hub_inbox", payloadText, onReply, onError);
//   // each frame: platform::Http::poll();   (every callback runs there)
//
// Every call ends in exactly one of its two callbacks, always from Http::poll() (also a
// failure found before anything was sent), never inside the call itself. A client that is
// destroyed cancels its requests; their callbacks never run.
//
// The client keeps the session of its last authentication (session()). rpc() without a
// session argument uses it and manages it: a token that expires within `refreshMargin`
// seconds is refreshed first; a call answered 401 refreshes and is tried once more; when the
// refresh is refused, the client authenticates again with the device id of its last device
// authentication. The caller sees only the call's own result.
// A reply is read up to 4 MiB (a longer one fails the call as a Network error); a redirect
// is not followed and fails the call as a Server error with its HTTP status.
// The server key and the tokens are never written to the log.
#include "platform/nakama/session.h"
#include "platform/nakama/types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform::nakama {

using Vars = std::map<std::string, std::string>;

struct ClientConfig {
    std::string scheme = "http";  // "http" or "https"
    std::string host = "127.0.0.1";
    int port = 7350;
    std::string serverKey;
    double timeoutSeconds = 10.0;       // per request; 0: none
    std::optional<std::string> caFile;  // unset: the Http default; empty: the system store
    int64_t refreshMargin = 5;          // seconds before expiry when a token counts as spent
    std::function<int64_t()> clock;     // unix seconds; unset: the system clock
};

class Client {
public:
    using SessionCallback = std::function<void(const Session&)>;
    using PayloadCallback = std::function<void(const std::string& payload)>;

    explicit Client(ClientConfig config);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // POST /v2/account/authenticate/device. `username` applies only when the account is
    // created. On success the session becomes the client's session.
    void authenticateDevice(const std::string& id, bool create, const std::optional<std::string>& username,
                            const Vars& vars, SessionCallback onSession, ErrorCallback onError);
    // POST /v2/account/authenticate/email. On success the session becomes the client's
    // session (re-authentication by device id is then off until the next device login).
    void authenticateEmail(const std::string& email, const std::string& password, bool create,
                           const std::optional<std::string>& username, const Vars& vars,
                           SessionCallback onSession, ErrorCallback onError);
    // POST /v2/account/session/refresh with the session's refresh token. When `session` is
    // the client's session, the client's session is updated too.
    void sessionRefresh(const Session& session, SessionCallback onSession, ErrorCallback onError);

    // POST /v2/rpc/{id} with the client's session (managed as described above). `payload` is
    // any text (JSON for the game); the reply is the function's returned text ("" for none).
    void rpc(const std::string& id, const std::string& payload, PayloadCallback onReply,
             ErrorCallback onError);
    // The same with the given session as is: no refresh, no second try.
    void rpc(const Session& session, const std::string& id, const std::string& payload,
             PayloadCallback onReply, ErrorCallback onError);

    // GET /healthcheck.
    void healthcheck(std::function<void()> onOk, ErrorCallback onError);

    // The client's session, refreshed or renewed first when it is spent (for opening the
    // realtime socket with a token that is good now).
    void freshSession(SessionCallback onSession, ErrorCallback onError);

    const Session* session() const;  // nullptr before the first authentication
    void setSession(Session session);
    void clearSession();  // also forgets the device id used for re-authentication

    size_t pendingRequests() const;
    const ClientConfig& config() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace platform::nakama
