/*
 * Serves scripted HTTP replies from one background thread and keeps a log of the requests for the
 * tests to inspect. A Connection reads a request, passes it to handle(), writes the response and
 * reads again. Logging in creates or finds an account and issues a session token and a refresh
 * token; both are remembered in maps, and RPC and refresh calls are checked against those maps. A
 * test may change tokens or read the log from its own thread at any time, so this shared state is
 * guarded by one mutex that handle() holds for the whole request.
 */
#include "platform/nakama/beast_config.h"  // first: before any Boost header

#include "fake_rest_server.h"

#include "platform/base/base64.h"
#include "platform/base/form.h"

#include <utility>  // before Asio, whose awaitable.hpp needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace fake {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Json = nlohmann::ordered_json;

// Returns "" for a key that is missing, for an empty value and for a query that can't be parsed;
// present tells an empty value from the other two.
std::string queryValue(const std::string& query, const std::string& key, bool* present = nullptr) {
    auto fields = platform::parseForm(query);
    const std::string* value = fields ? platform::formValue(*fields, key) : nullptr;
    if (present) *present = value != nullptr;
    return value ? *value : std::string();
}

}  // namespace

// The third part is a fixed text and no signature, so tokens with equal claims are equal strings.
std::string makeJwt(const std::string& claimsJson) {
    return platform::base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." +
           platform::base64UrlEncode(claimsJson) + "." +
           platform::base64UrlEncode("not checked by the client");
}

struct RestServer::Impl {
    // Device accounts have an empty password; the e-mail login stores the one given when the
    // account was created.
    struct Account {
        std::string userId, username, password;
    };
    using Response = http::response<http::string_body>;

    // Handles one request at a time, which is why a single request and response can be reused. The
    // handlers' shared_ptr keeps the object alive between steps.
    struct Connection : std::enable_shared_from_this<Connection> {
        Connection(Impl& server, tcp::socket socket) : server(server), stream(std::move(socket)) {}
        Impl& server;
        beast::tcp_stream stream;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        Response response;

        void read() {
            // async_read expects a message without earlier contents. The buffer is not cleared,
            // since it may already hold the start of the next request.
            request = {};
            http::async_read(
                stream, buffer, request, [self = shared_from_this()](beast::error_code ec, size_t) {
                    if (ec) return;
                    // On false the handler's reference would be the last one, and losing it would
                    // close the socket. The client would then see a lost connection instead of
                    // silence.
                    if (!self->server.handle(self->request, self->response)) {
                        self->server.hung.push_back(self);  // keep it open, unanswered
                        return;
                    }
                    self->response.keep_alive(self->request.keep_alive());
                    // Sets Content-Length from the body, so it has to follow handle().
                    self->response.prepare_payload();
                    http::async_write(self->stream, self->response, [self](beast::error_code ec, size_t) {
                        if (!ec) self->read();
                    });
                });
        }
    };

    explicit Impl(std::string key) : serverKey(std::move(key)) {}

    static void reply(Response& res, http::status status, const Json& body) {
        // Replaces the whole response so that no header of the previous reply on this connection
        // remains; 11 means HTTP/1.1.
        res = Response(status, 11);
        res.set(http::field::content_type, "application/json");
        res.body() = body.dump();
    }
    static void grpcError(Response& res, http::status status, int code, const std::string& m) {
        reply(res, status, Json{{"code", code}, {"message", m}});
    }

    // Creates both tokens and records whose they are. Runs with the mutex already held by
    // handle(), so it must not lock it again.
    Json issue(const Account& a, bool created) {
        long now = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
        // The serial goes into the claims, so two logins of one account within the same second
        // still get different tokens.
        ++serial;
        std::string token = makeJwt(
            Json{{"tid", serial}, {"uid", a.userId}, {"usn", a.username}, {"exp", now + tokenLifetime}}
                .dump());
        // The refresh token always gets an hour. With the default lifetime of 60, a login at 1000
        // gives expiry times of 1060 and 4600.
        std::string refresh = makeJwt(
            Json{{"tid", serial}, {"uid", a.userId}, {"usn", a.username}, {"exp", now + 3600}}.dump());
        // These maps decide whether a token is accepted. The server does not look at exp, so a
        // token works until a test makes the server forget it.
        tokens[token] = a.userId;
        refreshTokens[refresh] = a.userId;
        Json out = Json::object();
        // The field is present only for a new account and is left out otherwise.
        if (created) out["created"] = true;
        out["token"] = token;
        out["refresh_token"] = refresh;
        return out;
    }

    // False: leave the request unanswered.
    bool handle(const http::request<http::string_body>& req, Response& res) {
        std::lock_guard lock(mutex);
        std::string target(req.target());
        // Logged before any check, so refused and unanswered requests appear in calls() and
        // count() too.
        calls.push_back({std::string(req.method_string()), target,
                         std::string(req[http::field::authorization]),
                         std::string(req[http::field::content_type]), req.body()});
        // The target "/v2/account/authenticate/device?create=true" gives the path up to the '?'
        // and the query "create=true". Without a '?' the path is the whole target.
        std::string path = target.substr(0, target.find('?'));
        std::string query = target.find('?') == std::string::npos ? "" : target.substr(target.find('?') + 1);
        std::string auth(req[http::field::authorization]);

        if (path == "/healthcheck" && req.method() == http::verb::get) {
            reply(res, http::status::ok, Json::object());
            return true;
        }
        if (path.rfind("/v2/account/", 0) == 0) {
            if (auth.empty())
                return grpcError(res, http::status::unauthorized, 16, "Server key required"), true;
            // HTTP Basic authentication with the server key as the user name and an empty
            // password, hence the colon at the end.
            if (auth != "Basic " + platform::base64Encode(serverKey + ":"))
                return grpcError(res, http::status::unauthorized, 16, "Server key invalid"), true;
            Json body = Json::parse(req.body(), nullptr, false);
            if (!body.is_object()) return grpcError(res, http::status::bad_request, 3, "bad JSON"), true;
            bool createPresent = false;
            std::string createText = queryValue(query, "create", &createPresent);
            // A missing parameter means create. If it is present, only the exact text "true" does,
            // so "create=" and "create=1" both mean no.
            bool create = !createPresent || createText == "true";
            std::string username = queryValue(query, "username");
            if (path == "/v2/account/authenticate/device") {
                if (!body.contains("id") || !body["id"].is_string())
                    return grpcError(res, http::status::bad_request, 3, "Device ID is required."), true;
                std::string id = body["id"];
                // Both limits are inclusive: 10 and 128 bytes pass, 9 and 129 are refused.
                if (id.size() < 10 || id.size() > 128)
                    return grpcError(res, http::status::bad_request, 3,
                                     "Device ID invalid, must be 10-128 bytes."),
                           true;
                // The prefixes "device:" and "email:" let both kinds of login share one map
                // without their keys colliding.
                return login("device:" + id, "", username, create, res), true;
            }
            if (path == "/v2/account/authenticate/email") {
                std::string email = body.value("email", "");
                std::string password = body.value("password", "");
                if (email.find('@') == std::string::npos)
                    return grpcError(res, http::status::bad_request, 3, "Invalid email address format."),
                           true;
                if (password.size() < 8)
                    return grpcError(res, http::status::bad_request, 3,
                                     "Password must be at least 8 characters long."),
                           true;
                return login("email:" + email, password, username, create, res), true;
            }
            if (path == "/v2/account/session/refresh") {
                std::string token = body.value("token", "");
                auto it = refreshTokens.find(token);
                if (it == refreshTokens.end())
                    return grpcError(res, http::status::unauthorized, 16,
                                     "Refresh token invalid or expired."),
                           true;
                // The lookup finds an account, because refresh tokens are issued only for accounts
                // that login() has stored under their id. The old refresh token is not removed and
                // can be used again.
                Json issued = issue(accountsById[it->second], false);
                reply(res, http::status::ok,
                      Json{{"token", issued["token"]}, {"refresh_token", issued["refresh_token"]}});
                return true;
            }
        }
        if (path.rfind("/v2/rpc/", 0) == 0 && req.method() == http::verb::post) {
            // "/v2/rpc/" has 8 characters, so "/v2/rpc/echo" gives "echo".
            std::string id = path.substr(8);
            // RPC errors carry the message twice, as "error" and as "message", unlike those from
            // grpcError().
            auto rpcError = [&](http::status s, int code, const std::string& m) {
                reply(res, s, Json{{"error", m}, {"message", m}, {"code", code}});
            };
            if (auth.rfind("Bearer ", 0) != 0)
                return rpcError(http::status::unauthorized, 16, "Auth token or HTTP key required"), true;
            // Skips the 7 characters of "Bearer " and looks up the rest exactly as it was issued.
            auto t = tokens.find(auth.substr(7));
            if (t == tokens.end())
                return rpcError(http::status::unauthorized, 16, "Auth token invalid"), true;
            Json body = Json::parse(req.body(), nullptr, false);
            // The body has to be a JSON string that holds the payload text; a bare object such as
            // {"a":1} is refused with 400.
            if (!body.is_string())
                return rpcError(http::status::bad_request, 3, "Unable to parse payload"), true;
            std::string payload = body;
            // Comes after the token and body checks, so a "hang" call with an unknown token still
            // gets its 401.
            if (id == "hang") return false;
            if (id == "echo") return reply(res, http::status::ok, Json{{"payload", payload}}), true;
            if (id == "whoami") return reply(res, http::status::ok, Json{{"payload", t->second}}), true;
            if (id == "nothing") return reply(res, http::status::ok, Json{{"payload", ""}}), true;
            if (id == "fails") return rpcError(http::status::internal_server_error, 13, "it broke"), true;
            return rpcError(http::status::not_found, 5, "RPC function not found"), true;
        }
        // Reached by unknown paths, by unknown ones under /v2/account/ once key and body have
        // passed, and by known ones called with a method they don't accept.
        grpcError(res, http::status::not_found, 5, "Not Found");
        return true;
    }

    // Finds the account or creates it if allowed, then answers with new tokens. The username
    // matters only on creation; for an existing account it is ignored.
    void login(const std::string& key, const std::string& password, const std::string& username, bool create,
               Response& res) {
        auto it = accounts.find(key);
        bool created = false;
        if (it == accounts.end()) {
            if (!create) return grpcError(res, http::status::not_found, 5, "User account not found.");
            Account a;
            // Pads the account number to 12 digits to get the shape of a UUID: the first account
            // ends in 000000000001. Accounts are never removed, so the size plus one is not handed
            // out twice.
            a.userId = "00000000-0000-4000-8000-" +
                       std::string(12 - std::to_string(accounts.size() + 1).size(), '0') +
                       std::to_string(accounts.size() + 1);
            a.username = username.empty() ? "user" + std::to_string(accounts.size() + 1) : username;
            a.password = password;
            it = accounts.emplace(key, a).first;
            // A second copy for the refresh call, which knows only the user id. Accounts don't
            // change after creation, so the two copies stay equal.
            accountsById[a.userId] = a;
            created = true;
        } else if (it->second.password != password) {
            return grpcError(res, http::status::unauthorized, 16, "Invalid credentials.");
        }
        reply(res, http::status::ok, issue(it->second, created));
    }

    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            std::make_shared<Connection>(*this, std::move(socket))->read();
            accept();
        });
    }

    std::string serverKey;
    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    // Guards the log, accounts, tokens, lifetime and serial. The hung list needs no lock, as only
    // the server thread adds to it.
    mutable std::mutex mutex;
    std::vector<RestCall> calls;
    std::map<std::string, Account> accounts;  // by login key
    std::map<std::string, Account> accountsById;
    std::map<std::string, std::string> tokens;         // token -> user id
    std::map<std::string, std::string> refreshTokens;  // refresh token -> user id
    // Holds the unanswered connections open until the server object is destroyed.
    std::vector<std::shared_ptr<Connection>> hung;     // server thread
    long tokenLifetime = 60;
    int serial = 0;
};

RestServer::RestServer(std::string serverKey) : impl_(std::make_unique<Impl>(std::move(serverKey))) {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    // Gives the context its first piece of work; without it, run() would return at once and the
    // thread would end.
    impl_->accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->ioc.run(); });
}

RestServer::~RestServer() {
    // Ends run() although an accept is still pending; the thread uses a plain pointer to Impl and
    // must be finished before Impl goes.
    impl_->ioc.stop();
    impl_->thread.join();
}

int RestServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::vector<RestCall> RestServer::calls() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->calls;
}

// Compares with the path and query together, so "/v2/rpc/" counts all RPC calls and a longer
// prefix can narrow it down to one query.
int RestServer::count(const std::string& pathPrefix) const {
    std::lock_guard lock(impl_->mutex);
    int n = 0;
    for (const auto& c : impl_->calls)
        if (c.target.rfind(pathPrefix, 0) == 0) ++n;
    return n;
}

// Accounts are kept, so a later login with the same device id gives the same user id and is not
// marked as created.
void RestServer::forgetAllTokens() {
    std::lock_guard lock(impl_->mutex);
    impl_->tokens.clear();
    impl_->refreshTokens.clear();
}

// The next RPC with an old token gets a 401, while a refresh still succeeds, so a test can
// exercise the renewal path.
void RestServer::forgetSessionTokens() {
    std::lock_guard lock(impl_->mutex);
    impl_->tokens.clear();
}

// Tokens already issued keep their exp, and refresh tokens are not affected. Zero or a negative
// value gives tokens that have expired on arrival.
void RestServer::setTokenLifetime(long seconds) {
    std::lock_guard lock(impl_->mutex);
    impl_->tokenLifetime = seconds;
}

}  // namespace fake
