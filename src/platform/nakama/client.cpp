/*
 * Talks to the game server over HTTP: logs in by device or e-mail, keeps the resulting session and
 * sends RPCs with its token. A call that needs a good token goes through withToken(), which runs
 * it at once or queues it behind a single renewal. renew() tries the refresh token, then the
 * remembered device login, and finishRenew() releases the queue. Requests leave through send(),
 * and their replies arrive from Http::poll(). The shared data lives in State, which the request
 * callbacks hold only weakly, so a reply that comes after the client is gone is dropped.
 */
#include "platform/nakama/client.h"

#include "platform/base/base64.h"
#include "platform/base/log.h"
#include "platform/base/percent.h"
#include "platform/io/http.h"
#include "platform/io/json.h"

#include <utility>
#include <vector>

namespace platform::nakama {
namespace {

using Reply = std::function<void(const HttpResponse&)>;

// The largest reply read from the game server (an RPC's answer may carry a full inbox).
constexpr size_t kMaxReplyBytes = 4u << 20;

// Separates an exchange that failed on the way (ok is false) from a reply in which the server
// reports an error. renew() depends on this kind when it decides whether a device login is worth
// trying.
Error errorFrom(const HttpResponse& r) {
    Error e;
    if (!r.ok) {
        // A timeout is recognised by its text alone, so the HTTP layer's message must keep the
        // words "timed out" or it turns into a Network error.
        e.kind = r.error.find("timed out") != std::string::npos ? Error::Kind::Timeout : Error::Kind::Network;
        e.message = r.error;
        e.requestSent = r.requestSent;
        return e;
    }
    e.kind = Error::Kind::Server;
    e.httpStatus = static_cast<int>(r.status);
    if (auto body = parseJsonObject(r.body)) {
        e.code = getInt32(*body, "code");
        // The "error" field stands in when the body has no "message".
        e.message = getString(*body, "message", getString(*body, "error"));
    } else {
        // A body that is not a JSON object is quoted, cut to 200 bytes to keep the message short.
        e.message = r.body.substr(0, 200);
    }
    return e;
}

Error badReply(std::string what) { return Error{Error::Kind::BadReply, 0, 0, std::move(what)}; }

Json varsJson(const Vars& vars) {
    Json j = Json::object();
    for (const auto& [k, v] : vars) j[k] = v;
    return j;
}

}  // namespace

// Held by the Client through a shared_ptr. Callbacks keep a weak_ptr and lock it when they run, so
// a pending request does not keep the state alive.
struct Client::State : std::enable_shared_from_this<Client::State> {
    explicit State(ClientConfig c) : config(std::move(c)) {}

    // What a device login needs to be repeated without the caller; kept after a success for
    // renew().
    struct DeviceLogin {
        std::string id;
        bool create = true;
        Vars vars;
    };
    // A call parked until the renewal ends; finishRenew() runs proceed or fail, not both.
    struct Waiter {
        std::function<void(const std::string& token)> proceed;
        ErrorCallback fail;
    };

    ClientConfig config;
    std::optional<Session> session;
    std::optional<DeviceLogin> device;
    // True from renew() to finishRenew(). Calls that need a token meanwhile join waiting and start
    // no second renewal.
    bool renewing = false;
    std::vector<Waiter> waiting;
    // Requests under way, deferred calls included, by a number that is not reused; each entry is
    // erased when its reply arrives.
    std::map<uint64_t, HttpHandle> handles;
    uint64_t nextHandle = 0;

    int64_t now() const { return config.clock ? config.clock() : unixNow(); }

    std::string baseUrl() const {
        // A host with a colon is taken as an IPv6 literal, which a URL needs in brackets to keep
        // its colons apart from the port's.
        std::string host = config.host.find(':') != std::string::npos ? "[" + config.host + "]" : config.host;
        return config.scheme + "://" + host + ":" + std::to_string(config.port);
    }

    // The server key is the user name and the password is empty, hence the trailing colon.
    std::string basicAuth() const { return "Basic " + base64Encode(config.serverKey + ":"); }

    // Sends one request; `onReply` runs from Http::poll() unless the client is gone by then.
    void send(const std::string& method, const std::string& pathAndQuery, std::string body,
              const std::string& authorization, Reply onReply) {
        HttpRequest request;
        request.method = method;
        request.url = baseUrl() + pathAndQuery;
        request.headers = {{"Accept", "application/json"}};
        if (method != "GET") request.headers.emplace_back("Content-Type", "application/json");
        if (!authorization.empty()) request.headers.emplace_back("Authorization", authorization);
        request.body = std::move(body);
        request.timeoutSeconds = config.timeoutSeconds;
        request.caFile = config.caFile;
        request.maxResponseBytes = kMaxReplyBytes;
        uint64_t key = ++nextHandle;
        std::weak_ptr<State> weak = weak_from_this();
        handles[key] =
            Http::send(std::move(request), [weak, key, onReply = std::move(onReply)](const HttpResponse& r) {
                // This lock keeps State alive while onReply runs, even if the callback destroys
                // the Client.
                auto self = weak.lock();
                if (!self) return;
                // Erased before the callback, so pendingRequests() no longer counts this request
                // when the caller's code runs.
                self->handles.erase(key);
                onReply(r);
            });
    }

    // Runs `fn` from the next Http::poll(), like a reply.
    void defer(std::function<void()> fn) {
        uint64_t key = ++nextHandle;
        std::weak_ptr<State> weak = weak_from_this();
        HttpRequest nothing;  // an address Http refuses at once: done on the next poll
        handles[key] = Http::send(std::move(nothing), [weak, key, fn = std::move(fn)](const HttpResponse&) {
            auto self = weak.lock();
            if (!self) return;
            self->handles.erase(key);
            fn();
        });
    }

    // Shared by the device and e-mail logins. `adopt` stores the session in the client; it runs
    // only when the reply holds a token that Session::restore() can read, so a failed login leaves
    // the previous session in place.
    void authenticate(const std::string& path, bool create, const std::optional<std::string>& username,
                      Json body, std::function<void(const Session&)> adopt, SessionCallback onSession,
                      ErrorCallback onError) {
        std::string query = std::string("?create=") + (create ? "true" : "false");
        // An empty user name is left out of the query, as if none had been given.
        if (username && !username->empty()) query += "&username=" + percentEncode(*username);
        send("POST", path + query, dumpJson(body), basicAuth(),
             [adopt = std::move(adopt), onSession = std::move(onSession),
              onError = std::move(onError)](const HttpResponse& r) {
                 if (!r.succeeded()) {
                     if (onError) onError(errorFrom(r));
                     return;
                 }
                 auto reply = parseJsonObject(r.body);
                 if (!reply) {
                     if (onError) onError(badReply("authentication reply is not a JSON object"));
                     return;
                 }
                 auto session =
                     Session::restore(getString(*reply, "token"), getString(*reply, "refresh_token"),
                                      getBool(*reply, "created"));
                 if (!session) {
                     log("Nakama: the authentication reply holds no readable session token");
                     if (onError) onError(badReply("no readable session token"));
                     return;
                 }
                 // Adopted first, so that onSession already finds the new session in
                 // Client::session().
                 adopt(*session);
                 if (onSession) onSession(*session);
             });
    }

    void authenticateDevice(const DeviceLogin& login, const std::optional<std::string>& username,
                            SessionCallback onSession, ErrorCallback onError) {
        Json body = Json::object();
        body["id"] = login.id;
        if (!login.vars.empty()) body["vars"] = varsJson(login.vars);
        std::weak_ptr<State> weak = weak_from_this();
        // The login is captured by value: renew() passes a reference to the stored `device`, which
        // the callback below assigns again.
        authenticate(
            "/v2/account/authenticate/device", login.create, username, std::move(body),
            [weak, login](const Session& s) {
                if (auto self = weak.lock()) {
                    self->session = s;
                    self->device = login;
                }
            },
            std::move(onSession), std::move(onError));
    }

    // Trades the refresh token of `from` for new tokens, sending its vars along. `from` need not
    // be the client's own session; the caller gets the renewed copy either way.
    void refresh(const Session& from, SessionCallback onSession, ErrorCallback onError) {
        Json body = Json::object();
        body["token"] = from.refreshToken();
        body["vars"] = varsJson(from.vars());
        std::weak_ptr<State> weak = weak_from_this();
        send("POST", "/v2/account/session/refresh", dumpJson(body), basicAuth(),
             [weak, from, onSession = std::move(onSession),
              onError = std::move(onError)](const HttpResponse& r) {
                 if (!r.succeeded()) {
                     if (onError) onError(errorFrom(r));
                     return;
                 }
                 auto reply = parseJsonObject(r.body);
                 // Works on a copy, so an unreadable reply leaves the stored session as it was.
                 Session renewed = from;
                 if (!reply ||
                     !renewed.update(getString(*reply, "token"), getString(*reply, "refresh_token"))) {
                     log("Nakama: the refresh reply holds no readable session token");
                     if (onError) onError(badReply("no readable session token"));
                     return;
                 }
                 // Stored only if the client still holds the session that was refreshed. A login,
                 // setSession() or clearSession() made meanwhile wins over this reply.
                 if (auto self = weak.lock())
                     if (self->session && self->session->token() == from.token()) self->session = renewed;
                 if (onSession) onSession(renewed);
             });
    }

    // Calls `proceed` with a token that is good now, renewing the session first when needed.
    void withToken(std::function<void(const std::string&)> proceed, ErrorCallback fail, bool force = false) {
        // `proceed` runs inside this call here, but from a later poll when it has to wait. The
        // margin makes a token that is about to expire count as expired.
        if (!force && session && !session->isExpired(now(), config.refreshMargin)) {
            proceed(session->token());
            return;
        }
        // Nothing to renew from. The failure is deferred, so the caller's error callback does not
        // run inside its own call.
        if (!session && !device) {
            defer([fail] {
                if (fail) fail(Error{Error::Kind::NoSession, 0, 0, "not authenticated"});
            });
            return;
        }
        waiting.push_back({std::move(proceed), std::move(fail)});
        // Queued before renewing starts, so that finishRenew() finds this call whichever way the
        // renewal ends.
        if (!renewing) renew();
    }

    // Tries the refresh token first and the remembered device login second; each path ends in
    // finishRenew() while the client lives. Must not be called while `renewing` is set.
    void renew() {
        renewing = true;
        std::weak_ptr<State> weak = weak_from_this();
        auto reauthenticate = [weak](const Error& refreshError) {
            auto self = weak.lock();
            if (!self) return;
            // An e-mail login is not remembered, so there is nothing to fall back on and the
            // waiters get the refresh error itself.
            if (!self->device) return self->finishRenew(refreshError);
            // No user name is sent; `create` and the vars are those of the first login.
            self->authenticateDevice(
                *self->device, std::nullopt,
                [weak](const Session&) {
                    if (auto s = weak.lock()) s->finishRenew(std::nullopt);
                },
                [weak](const Error& e) {
                    if (auto s = weak.lock()) s->finishRenew(e);
                });
        };
        if (session && !session->isRefreshExpired(now(), config.refreshMargin)) {
            refresh(
                *session,
                [weak](const Session&) {
                    if (auto s = weak.lock()) s->finishRenew(std::nullopt);
                },
                [weak, reauthenticate](const Error& e) {
                    // A server that refused the refresh token may still know the device; a
                    // server that cannot be reached will not answer a login either.
                    if (e.kind == Error::Kind::Server || e.kind == Error::Kind::BadReply) reauthenticate(e);
                    else if (auto s = weak.lock()) s->finishRenew(e);
                });
        } else {
            // Also reached with no session at all, when only the device is known; this error is
            // reported only if there is no device either.
            reauthenticate(Error{Error::Kind::NoSession, 0, 0, "session expired"});
        }
    }

    void finishRenew(std::optional<Error> error) {
        // The flag and the queue are reset before any callback runs: a failed caller may retry at
        // once, and its call then starts a new renewal with a fresh queue.
        renewing = false;
        auto waiters = std::move(waiting);
        waiting.clear();
        // The renewal can succeed while clearSession() has removed the session; without this check
        // the loop would read a token that is not there.
        if (!error && !session) error = Error{Error::Kind::NoSession, 0, 0, "not authenticated"};
        for (auto& w : waiters) {
            if (error) {
                if (w.fail) w.fail(*error);
            } else {
                w.proceed(session->token());
            }
        }
    }

    // Sends one RPC with the given token. `mayRetry` allows one more attempt after a 401; that
    // attempt passes false, so a second 401 reaches onError instead of looping.
    void rpcWithToken(const std::string& token, const std::string& id, const std::string& body, bool mayRetry,
                      PayloadCallback onReply, ErrorCallback onError) {
        std::weak_ptr<State> weak = weak_from_this();
        send("POST", "/v2/rpc/" + percentEncode(id), body, "Bearer " + token,
             [weak, token, id, body, mayRetry, onReply = std::move(onReply),
              onError = std::move(onError)](const HttpResponse& r) mutable {
                 if (r.ok && r.status == 401 && mayRetry) {
                     auto self = weak.lock();
                     if (!self) return;
                     // Renew unless another call has renewed the session meanwhile.
                     bool renewed = self->session && self->session->token() != token &&
                                    !self->session->isExpired(self->now(), self->config.refreshMargin);
                     // If two calls sent with the same token both get a 401, the first forces a
                     // renewal. The second joins it while it runs or, when it is already done,
                     // finds a different, unexpired token and uses that.
                     self->withToken(
                         [weak, id, body, onReply, onError](const std::string& fresh) {
                             if (auto s = weak.lock())
                                 s->rpcWithToken(fresh, id, body, false, onReply, onError);
                         },
                         onError, !renewed);
                     return;
                 }
                 if (!r.succeeded()) {
                     if (onError) onError(errorFrom(r));
                     return;
                 }
                 auto reply = parseJsonObject(r.body);
                 if (!reply) {
                     if (onError) onError(badReply("rpc reply is not a JSON object"));
                     return;
                 }
                 // The payload is a string inside the reply object and is handed over without
                 // being parsed.
                 if (onReply) onReply(getString(*reply, "payload"));
             });
    }
};

Client::Client(ClientConfig config) : state_(std::make_shared<State>(std::move(config))) {}
// Releases the client's hold on State. Requests still under way then end without calling
// onSession, onReply or onError.
Client::~Client() = default;

void Client::authenticateDevice(const std::string& id, bool create,
                                const std::optional<std::string>& username, const Vars& vars,
                                SessionCallback onSession, ErrorCallback onError) {
    state_->authenticateDevice(State::DeviceLogin{id, create, vars}, username, std::move(onSession),
                               std::move(onError));
}

void Client::authenticateEmail(const std::string& email, const std::string& password, bool create,
                               const std::optional<std::string>& username, const Vars& vars,
                               SessionCallback onSession, ErrorCallback onError) {
    Json body = Json::object();
    body["email"] = email;
    body["password"] = password;
    body["vars"] = varsJson(vars);
    std::weak_ptr<State> weak = state_;
    state_->authenticate(
        "/v2/account/authenticate/email", create, username, std::move(body),
        [weak](const Session& s) {
            if (auto self = weak.lock()) {
                self->session = s;
                // Forgets an earlier device login; otherwise a later renewal could replace this
                // account's session with the device's.
                self->device.reset();
            }
        },
        std::move(onSession), std::move(onError));
}

// Replaces the client's own session only when `session` carries the same token.
void Client::sessionRefresh(const Session& session, SessionCallback onSession, ErrorCallback onError) {
    state_->refresh(session, std::move(onSession), std::move(onError));
}

void Client::rpc(const std::string& id, const std::string& payload, PayloadCallback onReply,
                 ErrorCallback onError) {
    // Default mode: the body is the payload as a JSON string literal.
    std::string body = dumpJson(Json(payload));
    std::weak_ptr<State> weak = state_;
    state_->withToken(
        [weak, id, body, onReply, onError](const std::string& token) {
            // The first attempt may renew the session and retry on a 401.
            if (auto s = weak.lock()) s->rpcWithToken(token, id, body, true, onReply, onError);
        },
        onError);
}

// Uses the caller's session as it is: no expiry check, no renewal and no retry, so a 401 goes
// straight to onError.
void Client::rpc(const Session& session, const std::string& id, const std::string& payload,
                 PayloadCallback onReply, ErrorCallback onError) {
    state_->rpcWithToken(session.token(), id, dumpJson(Json(payload)), false, std::move(onReply),
                         std::move(onError));
}

void Client::healthcheck(std::function<void()> onOk, ErrorCallback onError) {
    // Sent without an Authorization header, so it works before any login.
    state_->send("GET", "/healthcheck", {}, {},
                 [onOk = std::move(onOk), onError = std::move(onError)](const HttpResponse& r) {
                     if (!r.succeeded()) {
                         if (onError) onError(errorFrom(r));
                         return;
                     }
                     if (onOk) onOk();
                 });
}

void Client::freshSession(SessionCallback onSession, ErrorCallback onError) {
    std::weak_ptr<State> weak = state_;
    // The token passed in is ignored; withToken() serves here only to have the session renewed
    // when needed.
    state_->withToken(
        [weak, onSession = std::move(onSession)](const std::string&) {
            auto s = weak.lock();
            if (!s || !s->session) return;
            // Possibly still inside freshSession(): hand the session over on the next poll.
            s->defer([weak, onSession] {
                auto self = weak.lock();
                if (self && self->session && onSession) onSession(*self->session);
            });
        },
        std::move(onError));
}

// Points into State: a renewal changes what it shows, and clearSession() or the end of the client
// makes it invalid. Copy the session to keep it.
const Session* Client::session() const { return state_->session ? &*state_->session : nullptr; }

// The remembered device login stays, and renew() may still use it when this session cannot be
// refreshed.
void Client::setSession(Session session) { state_->session = std::move(session); }

// Both must go: with the device left, the next call that needs a token would log in again.
void Client::clearSession() {
    state_->session.reset();
    state_->device.reset();
}

// RPCs queued behind a renewal are not counted one by one: three waiting on one refresh give 1.
size_t Client::pendingRequests() const { return state_->handles.size(); }
const ClientConfig& Client::config() const { return state_->config; }

}  // namespace platform::nakama
