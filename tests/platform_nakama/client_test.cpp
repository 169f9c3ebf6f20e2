// The REST client against a loopback server answering like Nakama.
#include "platform/nakama/client.h"

#include "platform/base/base64.h"
#include "platform/base/log.h"
#include "platform/io/http.h"

#include "fake_rest_server.h"
#include "pump.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>

using namespace platform::nakama;
using fake::pumpUntil;

namespace {

void httpPoll() { platform::Http::poll(); }

// Each test gets a new fixture, and so its own server, call record and clock. Clients are created
// inside the tests and are destroyed before the server.
class ClientTest : public ::testing::Test {
protected:
    fake::RestServer server;
    // Seconds added to the clients' clock. Raising it ages a token without waiting.
    int64_t clockOffset = 0;

    ClientConfig config() {
        ClientConfig c;
        c.host = "127.0.0.1";
        c.port = server.port();
        c.serverKey = "defaultkey";
        c.timeoutSeconds = 5;
        // Reads the offset at each call, so a test can move time after the client has been built.
        c.clock = [this] { return unixNow() + clockOffset; };
        return c;
    }

    // Which optional is filled tells which callback ran. A health check has no result, so its
    // success is done with all three empty.
    struct Outcome {
        bool done = false;
        std::optional<Session> session;
        std::optional<std::string> payload;
        std::optional<Error> error;
    };

    // Polls until a callback has set done, then returns a copy. The callbacks hold a reference to
    // the Outcome, so it must stay in place until then.
    Outcome wait(Outcome& o) {
        pumpUntil({httpPoll}, [&] { return o.done; });
        EXPECT_TRUE(o.done) << "the call never completed";
        return o;
    }

    Client::SessionCallback onSession(Outcome& o) {
        return [&o](const Session& s) {
            o.session = s;
            o.done = true;
        };
    }
    Client::PayloadCallback onPayload(Outcome& o) {
        return [&o](const std::string& p) {
            o.payload = p;
            o.done = true;
        };
    }
    ErrorCallback onError(Outcome& o) {
        return [&o](const Error& e) {
            o.error = e;
            o.done = true;
        };
    }

    Outcome device(Client& client, const std::string& id, bool create = true,
                   std::optional<std::string> username = std::nullopt, Vars vars = {}) {
        // Local, yet captured by reference in the callbacks; this works because wait() polls
        // before the function returns.
        Outcome o;
        client.authenticateDevice(id, create, username, vars, onSession(o), onError(o));
        return wait(o);
    }

    Outcome rpc(Client& client, const std::string& id, const std::string& payload) {
        Outcome o;
        client.rpc(id, payload, onPayload(o), onError(o));
        return wait(o);
    }
};

TEST_F(ClientTest, DeviceAuthenticationCreatesTheAccountOnce) {
    Client client(config());
    auto first = device(client, "device-0123456789", true, "Player One", {{"lang", "en"}});
    // The message is evaluated only if the assertion fails, so the error is not dereferenced after
    // a success.
    ASSERT_TRUE(first.session) << describe(*first.error);
    EXPECT_TRUE(first.session->created());
    EXPECT_EQ(first.session->username(), "Player One");
    EXPECT_FALSE(first.session->userId().empty());
    ASSERT_NE(client.session(), nullptr);
    EXPECT_EQ(client.session()->userId(), first.session->userId());

    auto calls = server.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "POST");
    // The account options travel in the query, percent-encoded ("Player One" becomes
    // "Player%20One"), while the id and vars go in the body.
    EXPECT_EQ(calls[0].target, "/v2/account/authenticate/device?create=true&username=Player%20One");
    // Basic authentication with the server key as user name and nothing after the colon.
    EXPECT_EQ(calls[0].authorization, "Basic " + platform::base64Encode("defaultkey:"));
    EXPECT_EQ(calls[0].contentType, "application/json");
    auto body = nlohmann::json::parse(calls[0].body);
    // Compared as parsed JSON, so member order and spacing don't matter.
    EXPECT_EQ(body, nlohmann::json::parse(R"({"id":"device-0123456789","vars":{"lang":"en"}})"));

    auto second = device(client, "device-0123456789");
    ASSERT_TRUE(second.session);
    EXPECT_FALSE(second.session->created()) << "\"created\" is absent for an existing account";
    EXPECT_EQ(second.session->userId(), first.session->userId());
    EXPECT_EQ(nlohmann::json::parse(server.calls()[1].body),
              nlohmann::json::parse(R"({"id":"device-0123456789"})"))
        << "no vars member when there are none";
}

TEST_F(ClientTest, AuthenticationErrorsCarryStatusCodeAndMessage) {
    struct Case {
        const char* name;
        std::string key, id;
        bool create;
        int status, code;
        const char* message;
    };
    // Each row isolates one cause. "short" has 5 bytes, under the minimum of 10;
    // "device-never-seen" has 17, so it passes the length rule and fails on the lookup, as create
    // is false.
    std::vector<Case> cases = {
        {"short device id", "defaultkey", "short", true, 400, 3, "Device ID invalid, must be 10-128 bytes."},
        {"wrong server key", "wrongkey12", "device-0123456789", true, 401, 16, "Server key invalid"},
        {"no such account", "defaultkey", "device-never-seen", false, 404, 5, "User account not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cfg = config();
        cfg.serverKey = c.key;
        // A new client for each row, so the null session checked at the end can't be influenced by
        // an earlier row.
        Client client(cfg);
        auto o = device(client, c.id, c.create);
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->kind, Error::Kind::Server);
        EXPECT_FALSE(mayHaveBeenCarriedOut(*o.error)) << "refused";
        EXPECT_EQ(o.error->httpStatus, c.status);
        EXPECT_EQ(o.error->code, c.code);
        EXPECT_EQ(o.error->message, c.message);
        EXPECT_EQ(client.session(), nullptr);
    }
}

TEST_F(ClientTest, EmailAuthentication) {
    Client client(config());
    Outcome o;
    client.authenticateEmail("anna@example.org", "long enough", true, "anna", {}, onSession(o), onError(o));
    wait(o);
    ASSERT_TRUE(o.session);
    EXPECT_TRUE(o.session->created());
    EXPECT_EQ(o.session->username(), "anna");
    // An empty vars object is sent here, whereas device authentication leaves the member out.
    EXPECT_EQ(nlohmann::json::parse(server.calls()[0].body),
              nlohmann::json::parse(R"({"email":"anna@example.org","password":"long enough","vars":{}})"));

    Outcome wrong;
    // The account exists by now, so create has nothing to add and the password decides the
    // outcome.
    client.authenticateEmail("anna@example.org", "not the one", true, std::nullopt, {}, onSession(wrong),
                             onError(wrong));
    wait(wrong);
    ASSERT_TRUE(wrong.error);
    EXPECT_EQ(wrong.error->httpStatus, 401);
    EXPECT_EQ(wrong.error->message, "Invalid credentials.");
}

TEST_F(ClientTest, RpcSendsTheStringWrappedPayloadAndReadsTheReply) {
    Client client(config());
    ASSERT_TRUE(device(client, "device-0123456789").session);
    // Contains quotes and backslashes, so wrapping it in a JSON string and unwrapping the reply
    // both have to escape correctly.
    std::string payload = R"({"room_name":"Story \"1\"","owner_id":"x"})";
    auto o = rpc(client, "echo", payload);
    ASSERT_TRUE(o.payload) << describe(*o.error);
    EXPECT_EQ(*o.payload, payload);
    auto call = server.calls().back();
    EXPECT_EQ(call.target, "/v2/rpc/echo");
    EXPECT_EQ(call.authorization, "Bearer " + client.session()->token());
    EXPECT_EQ(call.contentType, "application/json");
    // json(payload) makes a string value and doesn't parse it: a payload of {} would be sent as
    // "{}", quotes included.
    EXPECT_EQ(nlohmann::json::parse(call.body), nlohmann::json(payload))
        << "the body is a JSON string holding the payload";

    auto empty = rpc(client, "nothing", "{}");
    // An empty reply still counts as success: the payload is present and has no characters.
    ASSERT_TRUE(empty.payload);
    EXPECT_EQ(*empty.payload, "");
}

TEST_F(ClientTest, RpcErrors) {
    Client client(config());
    // Without a login the calls would end in NoSession and never reach the server.
    ASSERT_TRUE(device(client, "device-0123456789").session);
    struct Case {
        const char* id;
        int status, code;
        const char* message;
    };
    for (auto c : {Case{"missing", 404, 5, "RPC function not found"}, Case{"fails", 500, 13, "it broke"}}) {
        SCOPED_TRACE(c.id);
        auto o = rpc(client, c.id, "{}");
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->kind, Error::Kind::Server);
        EXPECT_EQ(o.error->httpStatus, c.status);
        EXPECT_EQ(o.error->code, c.code);
        EXPECT_EQ(o.error->message, c.message);
    }
}

TEST_F(ClientTest, RpcWithoutSessionFailsFromThePollNotTheCall) {
    Client client(config());
    Outcome o;
    client.rpc("echo", "{}", onPayload(o), onError(o));
    // The error waits for the next poll, so a caller's callback never runs inside its own call to
    // rpc().
    EXPECT_FALSE(o.done);
    wait(o);
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->kind, Error::Kind::NoSession);
    EXPECT_EQ(server.count("/v2/rpc"), 0);
}

TEST_F(ClientTest, ASpentTokenIsRefreshedBeforeTheCall) {
    Client client(config());
    ASSERT_TRUE(device(client, "device-0123456789").session);
    std::string before = client.session()->token();
    // 60 - 58 leaves 2 seconds, less than the margin, so the client treats the token as spent
    // although the server would still accept it.
    clockOffset = 58;  // the 60-second token is within the 5-second margin
    auto o = rpc(client, "whoami", "");
    ASSERT_TRUE(o.payload) << describe(*o.error);
    // The server answers with the user it sees behind the token, so the renewed token belongs to
    // the same account.
    EXPECT_EQ(*o.payload, client.session()->userId());
    EXPECT_EQ(server.count("/v2/account/session/refresh"), 1);
    EXPECT_EQ(server.count("/v2/rpc/"), 1) << "refreshed first, so no 401";
    EXPECT_NE(client.session()->token(), before);
    // The calls are login, refresh, rpc, so index 1 is the refresh. It is authorized by the server
    // key, not by the ageing session token.
    auto refresh = server.calls()[1];
    EXPECT_EQ(refresh.authorization, "Basic " + platform::base64Encode("defaultkey:"));
}

TEST_F(ClientTest, A401RefreshesAndRetriesOnce) {
    Client client(config());
    ASSERT_TRUE(device(client, "device-0123456789").session);
    // The clock has not moved, so the client still believes in its token and learns of the problem
    // only from the 401. Refresh tokens stay valid.
    server.forgetSessionTokens();
    auto o = rpc(client, "echo", "hi");
    ASSERT_TRUE(o.payload) << describe(*o.error);
    EXPECT_EQ(*o.payload, "hi");
    // The refused call and its repeat. The single device authentication is the login, so the
    // refresh was enough.
    EXPECT_EQ(server.count("/v2/rpc/"), 2);
    EXPECT_EQ(server.count("/v2/account/session/refresh"), 1);
    EXPECT_EQ(server.count("/v2/account/authenticate/device"), 1);
}

TEST_F(ClientTest, ARefusedRefreshAuthenticatesAgainWithTheDeviceId) {
    Client client(config());
    auto first = device(client, "device-0123456789");
    ASSERT_TRUE(first.session);
    // Now the refresh token is refused as well. The expected order is login, rpc (401), refresh
    // (401), device authentication, rpc.
    server.forgetAllTokens();  // a server restart
    auto o = rpc(client, "whoami", "");
    ASSERT_TRUE(o.payload) << describe(*o.error);
    EXPECT_EQ(*o.payload, first.session->userId());
    EXPECT_EQ(server.count("/v2/account/session/refresh"), 1);
    // The login at the start and the renewal, which uses the id the client remembered.
    EXPECT_EQ(server.count("/v2/account/authenticate/device"), 2);
    EXPECT_EQ(nlohmann::json::parse(server.calls().back().body), nlohmann::json("")) << "retried rpc";
    EXPECT_EQ(server.calls().back().authorization, "Bearer " + client.session()->token());
}

TEST_F(ClientTest, WithoutADeviceIdAFailedRenewalReachesTheCaller) {
    Client client(config());
    Outcome login;
    client.authenticateEmail("anna@example.org", "long enough", true, std::nullopt, {}, onSession(login),
                             onError(login));
    ASSERT_TRUE(wait(login).session);
    server.forgetAllTokens();
    auto o = rpc(client, "echo", "hi");
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->httpStatus, 401);
    // The caller sees the error of the failed refresh, not the 401 of the rpc that led to it.
    EXPECT_EQ(o.error->message, "Refresh token invalid or expired.");
    // Without a new token the rpc is not repeated.
    EXPECT_EQ(server.count("/v2/rpc/"), 1);
}

TEST_F(ClientTest, ConcurrentCallsShareOneRefresh) {
    Client client(config());
    ASSERT_TRUE(device(client, "device-0123456789").session);
    // Twice the token's 60-second life, so each of the three calls finds it expired.
    clockOffset = 120;
    // Sized up front: the callbacks keep references to the elements, which a growing vector would
    // move.
    std::vector<Outcome> outcomes(3);
    for (auto& o : outcomes) client.rpc("echo", "x", onPayload(o), onError(o));
    pumpUntil({httpPoll}, [&] {
        for (auto& o : outcomes)
            if (!o.done) return false;
        return true;
    });
    for (auto& o : outcomes) EXPECT_TRUE(o.payload);
    EXPECT_EQ(server.count("/v2/account/session/refresh"), 1);
    // Each rpc went out once, so all three waited for the shared refresh and none ran into a 401.
    EXPECT_EQ(server.count("/v2/rpc/"), 3);
}

TEST_F(ClientTest, ExplicitSessionIsUsedAsIsAndExplicitRefreshUpdatesTheClient) {
    Client client(config());
    auto login = device(client, "device-0123456789");
    ASSERT_TRUE(login.session);
    server.forgetSessionTokens();
    Outcome o;
    // A session passed in by the caller is neither refreshed nor retried, so the 401 comes
    // straight back, unlike in the calls that use the client's own session.
    client.rpc(*login.session, "echo", "x", onPayload(o), onError(o));
    wait(o);
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->httpStatus, 401);
    EXPECT_EQ(o.error->message, "Auth token invalid");
    EXPECT_EQ(server.count("/v2/account/session/refresh"), 0);

    Outcome refreshed;
    client.sessionRefresh(*login.session, onSession(refreshed), onError(refreshed));
    wait(refreshed);
    ASSERT_TRUE(refreshed.session);
    // login holds a copy of the session, so its old tokens remain available for comparison after
    // the client has replaced its own.
    EXPECT_NE(refreshed.session->token(), login.session->token());
    EXPECT_TRUE(refreshed.session->created()) << "the flag of the authentication stays";
    EXPECT_EQ(client.session()->token(), refreshed.session->token());
    // The request's "token" member carries the refresh token, not the session token.
    EXPECT_EQ(nlohmann::json::parse(server.calls().back().body)["token"], login.session->refreshToken());
}

TEST_F(ClientTest, FreshSessionIsHandedOverFromThePoll) {
    Client client(config());
    ASSERT_TRUE(device(client, "device-0123456789").session);
    Outcome o;
    client.freshSession(onSession(o), onError(o));
    // The token is still good and nothing has to be sent, yet the callback waits for the poll, as
    // the error of an rpc without a session does.
    EXPECT_FALSE(o.done);
    wait(o);
    ASSERT_TRUE(o.session);
    EXPECT_EQ(server.count("/v2/account/session/refresh"), 0);
}

TEST_F(ClientTest, TimeoutsAndUnreachableServersFail) {
    auto cfg = config();
    // Applies to the login below too, so it has to be long enough for a loopback reply.
    cfg.timeoutSeconds = 0.2;
    Client client(cfg);
    ASSERT_TRUE(device(client, "device-0123456789").session);
    auto hung = rpc(client, "hang", "");
    ASSERT_TRUE(hung.error);
    EXPECT_EQ(hung.error->kind, Error::Kind::Timeout) << describe(*hung.error);
    EXPECT_TRUE(mayHaveBeenCarriedOut(*hung.error)) << "the server had the call when the time ran out";

    int freePort;
    {
        // Started only to learn a port number; once the server is destroyed at the end of the
        // block, nothing answers there.
        fake::RestServer gone;
        freePort = gone.port();
    }
    cfg.port = freePort;
    Client nowhere(cfg);
    auto o = device(nowhere, "device-0123456789");
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->kind, Error::Kind::Network);
    EXPECT_FALSE(mayHaveBeenCarriedOut(*o.error)) << "nothing answered: the call never went out";
    Outcome health;
    // Success would set done alone, so the check for an error below tells the two results apart.
    nowhere.healthcheck([&] { health.done = true; }, onError(health));
    wait(health);
    EXPECT_TRUE(health.error);
}

TEST_F(ClientTest, Healthcheck) {
    Client client(config());
    Outcome o;
    client.healthcheck([&] { o.done = true; }, onError(o));
    wait(o);
    EXPECT_FALSE(o.error);
    EXPECT_EQ(server.calls().back().target, "/healthcheck");
}

TEST_F(ClientTest, DestroyingTheClientCancelsItsCalls) {
    // Declared outside the block because the callbacks refer to it, and it must outlive the client
    // to be checked afterwards.
    bool called = false;
    {
        Client client(config());
        ASSERT_TRUE(device(client, "device-0123456789").session);
        client.rpc(
            "hang", "", [&](const std::string&) { called = true; }, [&](const Error&) { called = true; });
        // Only the hanging rpc; the finished login is no longer counted.
        EXPECT_EQ(client.pendingRequests(), 1u);
    }
    // Gives a stray callback 50 ms to show up.
    fake::pumpFor({httpPoll}, 0.05);
    EXPECT_FALSE(called);
    // The transfer itself has to be gone too, not just its callbacks.
    EXPECT_EQ(platform::Http::inFlight(), 0u);
}

TEST_F(ClientTest, SecretsNeverReachTheLog) {
    // Drops lines left by earlier tests, so only this test's traffic is searched.
    platform::Log::clear();
    auto cfg = config();
    Client client(cfg);
    auto login = device(client, "device-0123456789");
    ASSERT_TRUE(login.session);
    // Forces the refusals as well: the rpc gets a 401, the refresh fails and the client logs in
    // again, so the logging on those paths is covered.
    server.forgetAllTokens();
    rpc(client, "echo", "x");
    Client wrongKey([&] {
        auto c = config();
        c.serverKey = "secretkey1";
        return c;
    }());
    // The result is ignored; the call is made for what a rejected server key leaves in the log.
    device(wrongKey, "device-0123456789");
    for (const auto& line : platform::Log::lines()) {
        EXPECT_EQ(line.find("defaultkey"), std::string::npos) << line;
        EXPECT_EQ(line.find("secretkey1"), std::string::npos) << line;
        // The Authorization header holds the key only in this encoded form, which a search for the
        // plain key would miss.
        EXPECT_EQ(line.find(platform::base64Encode("defaultkey:")), std::string::npos) << line;
        EXPECT_EQ(line.find(login.session->token()), std::string::npos) << line;
        EXPECT_EQ(line.find(login.session->refreshToken()), std::string::npos) << line;
    }
}

}  // namespace
