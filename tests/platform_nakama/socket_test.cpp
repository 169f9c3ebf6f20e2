// The realtime socket against a loopback WebSocket server that speaks the Nakama envelopes.
#include "platform/nakama/socket.h"
#include "platform/base/log.h"

#include "fake_realtime_server.h"
#include "pump.h"
#include "tls_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <optional>

using namespace platform::nakama;
using fake::pumpFor;
using fake::pumpUntil;

namespace {

// Socket callbacks run on the test's own thread from inside poll(), so the helpers wait by pumping
// poll() and watching local variables that the callbacks set. No locking is needed around those
// variables.
class SocketTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each one starts with its own
    // server. Checks on exact numbers of targets and open sessions depend on that.
    fake::RealtimeServer server;

    // Connects and waits for the handshake; the token names the user ("user-" + token).
    bool open(Socket& socket, const std::string& token) {
        // The wait ends on either outcome, so a refused connection returns false at once instead
        // of using up the time limit. The error itself is dropped; tests that need it call
        // connect() directly.
        bool opened = false;
        std::optional<Error> failed;
        socket.connect(
            "http", "127.0.0.1", server.port(), token, [&] { opened = true; },
            [&](const Error& e) { failed = e; });
        pumpUntil({[&] { socket.poll(); }}, [&] { return opened || failed; });
        return opened;
    }

    // Gives nullopt when the join is refused or not answered in time, so callers assert on the
    // result before using the channel.
    std::optional<Channel> join(Socket& socket, const std::string& room) {
        std::optional<Channel> channel;
        bool failed = false;
        socket.joinChat(
            room, ChannelType::Room, false, false, [&](const Channel& c) { channel = c; },
            [&](const Error&) { failed = true; });
        pumpUntil({[&] { socket.poll(); }}, [&] { return channel || failed; });
        return channel;
    }

    // Runs one request and returns its error, or nullopt when it succeeded.
    template <class Start>
    std::optional<Error> errorOf(Socket& socket, Start start) {
        // start receives two callables and must pass them on to one request. Requests whose
        // success callback carries a value wrap ok in a lambda that drops it. A request that never
        // completes also returns nullopt, which would look like success, so the expectation below
        // marks the test as failed in that case.
        bool ok = false;
        std::optional<Error> error;
        start([&] { ok = true; }, [&](const Error& e) { error = e; });
        pumpUntil({[&] { socket.poll(); }}, [&] { return ok || error; });
        EXPECT_TRUE(ok || error) << "request never completed";
        return error;
    }
};

TEST_F(SocketTest, OpensWithTheTokenInTheQueryAndAnswersPing) {
    Socket socket;
    ASSERT_TRUE(open(socket, "alice"));
    EXPECT_TRUE(socket.isConnected());
    // One connect() must make exactly one handshake request, with the token carried in the query
    // string.
    ASSERT_EQ(server.targets().size(), 1u);
    EXPECT_EQ(server.targets()[0], "/ws?lang=en&status=false&token=alice");
    auto error = errorOf(socket, [&](auto ok, auto fail) { socket.ping(ok, fail); });
    EXPECT_FALSE(error);
}

// The success callback adds a failure, so the test breaks if the socket ever reports itself open.
// The error has to carry both the HTTP status and the server's text, but not the token, which was
// part of the requested URL.
TEST_F(SocketTest, RefusedHandshakeReportsTheHttpStatus) {
    Socket socket;
    std::optional<Error> failed;
    socket.connect(
        "http", "127.0.0.1", server.port(), "bad", [] { ADD_FAILURE(); },
        [&](const Error& e) { failed = e; });
    ASSERT_TRUE(pumpUntil({[&] { socket.poll(); }}, [&] { return failed.has_value(); }));
    EXPECT_EQ(failed->kind, Error::Kind::Network);
    EXPECT_EQ(failed->httpStatus, 401);
    EXPECT_NE(failed->message.find("Auth token invalid"), std::string::npos);
    EXPECT_EQ(failed->message.find("bad"), std::string::npos) << "the token must not be shown";
    EXPECT_FALSE(socket.isConnected());
}

TEST_F(SocketTest, NoServerReportsANetworkError) {
    int port = server.port();
    std::optional<Error> failed;
    {
        // The port number comes from a server that lives only inside this block, so the connection
        // attempt below meets a port nobody listens on.
        fake::RealtimeServer other;  // take a port, then free it
        port = other.port();
    }
    Socket socket;
    socket.connect(
        "ws", "127.0.0.1", port, "alice", [] { ADD_FAILURE(); }, [&](const Error& e) { failed = e; });
    ASSERT_TRUE(pumpUntil({[&] { socket.poll(); }}, [&] { return failed.has_value(); }));
    EXPECT_EQ(failed->kind, Error::Kind::Network);
}

TEST_F(SocketTest, UnknownSchemeIsRefused) {
    Socket socket;
    std::optional<Error> failed;
    socket.connect(
        "ftp", "127.0.0.1", server.port(), "alice", [] { ADD_FAILURE(); },
        [&](const Error& e) { failed = e; });
    // The scheme can be rejected without any network traffic, yet the error is still held back
    // until poll(). Callers can therefore rely on no callback running while connect() is on the
    // stack.
    EXPECT_FALSE(failed) << "callbacks run from poll() only";
    socket.poll();
    ASSERT_TRUE(failed);
    EXPECT_FALSE(socket.isConnecting());
}

TEST_F(SocketTest, RequestsMadeWhileConnectingAreSentOnceOpen) {
    Socket socket;
    // Both callbacks are null, which connect() has to accept. The ping is issued before the
    // handshake is done, so it succeeds only if the socket holds it back and sends it after
    // opening.
    socket.connect("http", "127.0.0.1", server.port(), "alice", nullptr, nullptr);
    EXPECT_TRUE(socket.isConnecting());
    auto error = errorOf(socket, [&](auto ok, auto fail) { socket.ping(ok, fail); });
    EXPECT_FALSE(error);
}

TEST_F(SocketTest, RequestWithoutConnectionFailsOnNextPoll) {
    Socket socket;
    std::optional<Error> failed;
    socket.rpc(
        "echo", "{}", [](const std::string&) { ADD_FAILURE(); }, [&](const Error& e) { failed = e; });
    // As with a refused scheme, the failure is known at once but delivered by the next poll(), so
    // a caller is not called back from within its own rpc() call.
    EXPECT_FALSE(failed);
    socket.poll();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind, Error::Kind::NotConnected);
}

// The payload is JSON inside a JSON envelope and travels as a string, so it must come back
// character for character, with its quotes escaped and unescaped on the way.
TEST_F(SocketTest, RpcRoundTrip) {
    Socket socket;
    ASSERT_TRUE(open(socket, "alice"));
    std::optional<std::string> payload;
    socket.rpc(
        "echo", R"({"room_name":"X"})", [&](const std::string& p) { payload = p; },
        [](const Error& e) { ADD_FAILURE() << describe(e); });
    ASSERT_TRUE(pumpUntil({[&] { socket.poll(); }}, [&] { return payload.has_value(); }));
    EXPECT_EQ(*payload, R"({"room_name":"X"})");
}

TEST_F(SocketTest, ErrorEnvelopesGoToTheRequestsFailureCallback) {
    Socket socket;
    ASSERT_TRUE(open(socket, "alice"));
    // start has the shape errorOf() expects, which lets requests with different success types
    // share one table. Each entry adapts its own callback to the plain ok().
    struct Case {
        const char* name;
        std::function<void(std::function<void()>, ErrorCallback)> start;
        int code;
        const char* message;
    };
    std::vector<Case> cases = {
        {"unknown rpc",
         [&](auto ok, auto fail) {
             // ok is captured by copy because it is a parameter of the enclosing lambda, which has
             // returned by the time a later poll() delivers the answer.
             socket.rpc(
                 "nothing", "", [ok](const std::string&) { ok(); }, fail);
         },
         6, "RPC function not found"},
        {"group channel",
         [&](auto ok, auto fail) {
             socket.joinChat(
                 "room", ChannelType::Group, false, false, [ok](const Channel&) { ok(); }, fail);
         },
         3, "Invalid channel type"},
        {"empty target",
         [&](auto ok, auto fail) {
             socket.joinChat(
                 "", ChannelType::Room, false, false, [ok](const Channel&) { ok(); }, fail);
         },
         3, "Invalid channel target"},
        {"message to a channel not joined",
         [&](auto ok, auto fail) {
             socket.writeChatMessage(
                 "2...elsewhere", "{}", [ok](const ChannelMessageAck&) { ok(); }, fail);
         },
         3, "Must join channel before sending messages"},
    };
    // The cases run one after another on the same socket, so each also shows that the error before
    // it left the connection usable.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto error = errorOf(socket, c.start);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, Error::Kind::Server);
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->message, c.message);
    }
    EXPECT_TRUE(socket.isConnected());
    // An error answer must remove its request from the pending list just as a success does;
    // otherwise four entries would be left here.
    EXPECT_EQ(socket.pendingRequests(), 0u);
}

// Alice's presence events are used as a timeline: the first is her own join, the second Bob's
// join, the third Bob's leave. Each step waits for the next count before going on, so the indexes
// below are fixed.
TEST_F(SocketTest, TwoClientsJoinTalkAndLeave) {
    Socket alice, bob;
    std::vector<ChannelPresenceEvent> aliceEvents, bobEvents;
    std::vector<ChannelMessage> aliceMessages, bobMessages;
    // Records the order in which two different callbacks fire, which the separate message and ack
    // variables could not show.
    std::vector<std::string> aliceOrder;
    alice.onChannelPresence([&](const ChannelPresenceEvent& e) { aliceEvents.push_back(e); });
    bob.onChannelPresence([&](const ChannelPresenceEvent& e) { bobEvents.push_back(e); });
    alice.onChannelMessage([&](const ChannelMessage& m) {
        aliceMessages.push_back(m);
        aliceOrder.push_back("message");
    });
    bob.onChannelMessage([&](const ChannelMessage& m) { bobMessages.push_back(m); });
    // The lambdas are wrapped in std::function explicitly because two lambdas have different types
    // and auto could not deduce one initializer_list from them. As a named local, the list keeps
    // its elements alive until the end of the test. Both sockets must be polled in each wait, as
    // either may have traffic due.
    auto both = {std::function<void()>([&] { alice.poll(); }), std::function<void()>([&] { bob.poll(); })};

    ASSERT_TRUE(open(alice, "alice"));
    ASSERT_TRUE(open(bob, "bob"));
    auto aliceChannel = join(alice, "Story1");
    ASSERT_TRUE(aliceChannel);
    EXPECT_EQ(aliceChannel->roomName, "Story1");
    // The presences in a join answer are those of the others already there; the joiner is found in
    // self instead. Alice therefore gets an empty list, and Bob, who joins later, gets one entry.
    EXPECT_TRUE(aliceChannel->presences.empty());
    EXPECT_EQ(aliceChannel->self.userId, "user-alice");
    ASSERT_TRUE(pumpUntil(both, [&] { return aliceEvents.size() == 1; }));
    ASSERT_EQ(aliceEvents[0].joins.size(), 1u) << "the joiner sees its own join";

    auto bobChannel = join(bob, "Story1");
    ASSERT_TRUE(bobChannel);
    ASSERT_EQ(bobChannel->presences.size(), 1u);
    EXPECT_EQ(bobChannel->presences[0].userId, "user-alice");
    EXPECT_EQ(bobChannel->presences[0].username, "alice");
    ASSERT_TRUE(pumpUntil(both, [&] { return aliceEvents.size() == 2; }));
    EXPECT_EQ(aliceEvents[1].channelId, aliceChannel->id);
    EXPECT_EQ(aliceEvents[1].roomName, "Story1");
    ASSERT_EQ(aliceEvents[1].joins.size(), 1u);
    EXPECT_EQ(aliceEvents[1].joins[0].userId, "user-bob");
    EXPECT_FALSE(aliceEvents[1].joins[0].sessionId.empty());

    std::optional<ChannelMessageAck> ack;
    alice.writeChatMessage(
        aliceChannel->id, R"({"Hello":"there"})",
        [&](const ChannelMessageAck& a) {
            ack = a;
            aliceOrder.push_back("ack");
        },
        [](const Error& e) { ADD_FAILURE() << describe(e); });
    // The ack and Bob's copy arrive over separate connections in no fixed order, so the wait
    // covers both.
    ASSERT_TRUE(pumpUntil(both, [&] { return ack && bobMessages.size() == 1; }));
    EXPECT_EQ(ack->channelId, aliceChannel->id);
    EXPECT_EQ(ack->roomName, "Story1");
    EXPECT_FALSE(ack->messageId.empty());
    EXPECT_EQ(bobMessages[0].senderId, "user-alice");
    EXPECT_EQ(bobMessages[0].username, "alice");
    EXPECT_EQ(bobMessages[0].content, R"({"Hello":"there"})");
    // The same message id on both sides lets a sender match its ack to the message that others
    // received.
    EXPECT_EQ(bobMessages[0].messageId, ack->messageId);
    EXPECT_EQ((std::vector<std::string>{"message", "ack"}), aliceOrder)
        << "the sender receives its own message before the ack";

    bool left = false;
    bob.leaveChat(
        bobChannel->id, [&] { left = true; }, [](const Error& e) { ADD_FAILURE() << describe(e); });
    // Bob's own confirmation and Alice's leave event also travel on different connections, so
    // neither one implies the other.
    ASSERT_TRUE(pumpUntil(both, [&] { return left && aliceEvents.size() == 3; }));
    ASSERT_EQ(aliceEvents[2].leaves.size(), 1u);
    EXPECT_TRUE(aliceEvents[2].joins.empty());
    EXPECT_EQ(aliceEvents[2].leaves[0].userId, "user-bob");
    EXPECT_EQ(aliceEvents[2].leaves[0].username, "bob");
}

// The limit applies to the whole envelope, not only the payload, and is checked from both sides: a
// frame of exactly maxMessageBytes goes through and a larger one is refused.
TEST_F(SocketTest, MessagesOverTheLimitAreNotSent) {
    Socket socket;
    ASSERT_TRUE(open(socket, "alice"));
    // {"cid":"1","rpc":{"id":"echo","payload":"..."}} is 40 bytes plus the payload.
    const size_t frame = std::string(R"({"cid":"1","rpc":{"id":"echo","payload":""}})").size();
    // The payload fills what the empty envelope leaves free, so the frame comes to exactly
    // maxMessageBytes. This holds only while the request is the first on the socket and gets the
    // one-digit cid "1".
    std::string fits(Socket::maxMessageBytes - frame, 'a');
    std::optional<std::string> reply;
    socket.rpc(
        "echo", fits, [&](const std::string& p) { reply = p; },
        [](const Error& e) { ADD_FAILURE() << describe(e); });
    ASSERT_TRUE(pumpUntil({[&] { socket.poll(); }}, [&] { return reply.has_value(); }));
    EXPECT_EQ(reply->size(), fits.size());

    // The payload alone already equals the limit, so the envelope around it pushes the frame over.
    std::string tooBig(Socket::maxMessageBytes, 'a');
    auto error = errorOf(socket, [&](auto ok, auto fail) {
        socket.rpc(
            "echo", tooBig, [ok](const std::string&) { ok(); }, fail);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, Error::Kind::TooLarge);
    // An oversized request fails by itself: the connection stays up, and the ping after it must
    // still be answered.
    EXPECT_TRUE(socket.isConnected());
    EXPECT_FALSE(errorOf(socket, [&](auto ok, auto fail) { socket.ping(ok, fail); }));
}

TEST_F(SocketTest, ServerDropFailsPendingRequestsAndReportsTheDisconnect) {
    struct Case {
        const char* name;
        bool gracefully;
    };
    // Both kinds of drop must look alike to the caller: the pending request and the disconnect
    // handler each get a Closed error. Only the close frame carries a code, so that is checked for
    // the second case alone.
    for (const auto& c : {Case{"dropped", false}, Case{"closed with a close frame", true}}) {
        SCOPED_TRACE(c.name);
        Socket socket;
        std::optional<Error> disconnect;
        socket.onDisconnect([&](const Error& e) { disconnect = e; });
        ASSERT_TRUE(open(socket, "alice"));
        std::optional<Error> failed;
        socket.rpc(
            "silent", "", [](const std::string&) { ADD_FAILURE(); }, [&](const Error& e) { failed = e; });
        // The client can see the handshake finish before the server counts the session, and a drop
        // issued before that could miss it.
        ASSERT_TRUE(pumpUntil({[&] { socket.poll(); }}, [&] { return server.openSessions() == 1; }));
        // Gives the request time to reach the server, so that the drop hits a request already
        // waiting for its answer.
        pumpFor({[&] { socket.poll(); }}, 0.02);
        if (c.gracefully) server.closeAll();
        else server.dropAll();
        ASSERT_TRUE(pumpUntil({[&] { socket.poll(); }}, [&] { return failed && disconnect; }));
        EXPECT_EQ(failed->kind, Error::Kind::Closed);
        EXPECT_EQ(disconnect->kind, Error::Kind::Closed);
        if (c.gracefully) {
            EXPECT_EQ(disconnect->code, 1001);
        }
        EXPECT_FALSE(socket.isConnected());
        EXPECT_EQ(socket.pendingRequests(), 0u);
        // The server is shared by both cases. Waiting for zero here keeps the next round's wait
        // for one open session from being met by the old one.
        ASSERT_TRUE(pumpUntil({[&] { socket.poll(); }}, [&] { return server.openSessions() == 0; }));
    }
}

TEST_F(SocketTest, RequestsTimeOut) {
    SocketOptions options;
    // Short enough to run out well within the time limit of pumpUntil(), which would otherwise end
    // the wait first.
    options.requestTimeout = 0.05;
    Socket socket(options);
    ASSERT_TRUE(open(socket, "alice"));
    auto error = errorOf(socket, [&](auto ok, auto fail) {
        socket.rpc(
            "silent", "", [ok](const std::string&) { ok(); }, fail);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, Error::Kind::Timeout);
    // A timeout ends only the request, not the connection.
    EXPECT_TRUE(socket.isConnected());
}

// A close() made by the caller differs from a server drop in one way: pending requests still fail
// with Closed, but the disconnect handler stays silent.
TEST_F(SocketTest, CloseFailsPendingRequestsWithoutDisconnectEventAndCanReconnect) {
    Socket socket;
    socket.onDisconnect([](const Error&) { ADD_FAILURE() << "close() asked for it"; });
    ASSERT_TRUE(open(socket, "alice"));
    std::optional<Error> failed;
    socket.rpc(
        "silent", "", [](const std::string&) { ADD_FAILURE(); }, [&](const Error& e) { failed = e; });
    // The state changes at once, while the pending request's failure waits for the next poll().
    socket.close();
    EXPECT_FALSE(socket.isConnected());
    socket.poll();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind, Error::Kind::Closed);
    // Waits until the server has let go of the old session, so the second open() starts from
    // nothing and shows that one Socket object can be used again.
    ASSERT_TRUE(pumpUntil({[&] { socket.poll(); }}, [&] { return server.openSessions() == 0; }));

    ASSERT_TRUE(open(socket, "alice"));
    EXPECT_FALSE(errorOf(socket, [&](auto ok, auto fail) { socket.ping(ok, fail); }));
}

TEST_F(SocketTest, DestroyingTheSocketClosesItAndOthersSeeTheLeave) {
    Socket alice;
    std::vector<ChannelPresenceEvent> events;
    alice.onChannelPresence([&](const ChannelPresenceEvent& e) { events.push_back(e); });
    ASSERT_TRUE(open(alice, "alice"));
    ASSERT_TRUE(join(alice, "Room"));
    {
        // Bob's socket lives only in this block and is never closed explicitly, so its destructor
        // has to end the connection.
        Socket bob;
        ASSERT_TRUE(open(bob, "bob"));
        ASSERT_TRUE(join(bob, "Room"));
        // Alice's own join and Bob's join make two events. Waiting for both before Bob goes away
        // means the third can only be his leave.
        ASSERT_TRUE(pumpUntil({[&] { alice.poll(); }}, [&] { return events.size() == 2; }));
    }
    ASSERT_TRUE(pumpUntil({[&] { alice.poll(); }}, [&] { return events.size() == 3; }));
    ASSERT_EQ(events[2].leaves.size(), 1u);
    EXPECT_EQ(events[2].leaves[0].userId, "user-bob");
}

TEST_F(SocketTest, BadServerMessagesAreLoggedAndIgnored) {
    Socket socket;
    int presenceEvents = 0;
    socket.onChannelPresence([&](const ChannelPresenceEvent&) { ++presenceEvents; });
    ASSERT_TRUE(open(socket, "alice"));
    ASSERT_TRUE(pumpUntil({[&] { socket.poll(); }}, [&] { return server.openSessions() == 1; }));
    // Empties the log so that the searches below find only what the pushed messages caused.
    platform::Log::clear();
    server.pushToAll("not json");
    server.pushToAll("[1,2]");
    // An answer whose cid matches no pending request. It must be logged and dropped, without
    // reaching a callback.
    server.pushToAll(R"({"cid":"999","pong":{}})");
    server.pushToAll(R"({"status_presence_event":{}})");
    // The envelope is valid but its fields have the wrong types. The handler still runs, once,
    // with the unreadable parts left out, which is why the count below is 1 and not 0.
    server.pushToAll(R"({"channel_presence_event":{"joins":"nope","leaves":[3]}})");
    // The ping goes out after the five pushes, so waiting for its pong gives them time to be
    // handled before the log is searched. It also shows that none of them broke the connection.
    EXPECT_FALSE(errorOf(socket, [&](auto ok, auto fail) { socket.ping(ok, fail); }));
    EXPECT_TRUE(platform::Log::contains("not valid JSON"));
    EXPECT_TRUE(platform::Log::contains("not a JSON object"));
    EXPECT_TRUE(platform::Log::contains("cid 999"));
    EXPECT_TRUE(platform::Log::contains("status_presence_event"));
    EXPECT_EQ(presenceEvents, 1) << "a malformed event reads as an empty one";
    EXPECT_TRUE(socket.isConnected());
}

// TLS: wss:// against a server with a certificate made for the test.
class SecureSocketTest : public ::testing::Test {
protected:
    // The stream is a temporary, destroyed at the end of its statement, so the text is flushed and
    // the file closed before the path is handed out.
    static std::string writeTemp(const std::string& name, const std::string& text) {
        std::string path = ::testing::TempDir() + name;
        std::ofstream(path) << text;
        return path;
    }

    // Returns the error of one complete attempt, or nullopt when the handshake and a ping both
    // worked. The socket is local, so no connection carries over from one case to the next.
    std::optional<Error> connect(SocketOptions options, int port) {
        Socket socket(options);
        bool opened = false, ponged = false;
        std::optional<Error> failed;
        socket.connect(
            "https", "127.0.0.1", port, "alice", [&] { opened = true; }, [&](const Error& e) { failed = e; });
        // The ping is queued while the socket is still connecting, so its pong proves that data
        // flows both ways over TLS and not just that the handshake ended.
        socket.ping([&] { ponged = true; },
                    [&](const Error& e) {
                        // A failed handshake also fails the queued ping. The connection error
                        // overwrites whatever is stored while this one only fills a gap, so the
                        // connection error is returned whichever comes first.
                        if (!failed) failed = e;
                    });
        pumpUntil({[&] { socket.poll(); }}, [&] { return ponged || failed; });
        if (!failed) {
            // Running out of time would leave failed empty and read as success; this check turns
            // that into a test failure.
            EXPECT_TRUE(opened && ponged);
        }
        return failed;
    }
};

TEST_F(SecureSocketTest, VerifiesTheCertificateAndTheHostName) {
    auto good = fake::makeSelfSignedCertificate("IP:127.0.0.1,DNS:localhost");
    auto wrongHost = fake::makeSelfSignedCertificate("DNS:elsewhere.example");
    fake::TlsPingServer goodServer(good), wrongHostServer(wrongHost);
    std::string goodCa = writeTemp("nakama_good_ca.pem", good.certPem);
    std::string wrongCa = writeTemp("nakama_wrong_ca.pem", wrongHost.certPem);

    struct Case {
        const char* name;
        SocketOptions options;
        int port;
        bool succeeds;
    };
    SocketOptions trusted;
    trusted.caFile = goodCa;
    SocketOptions systemStore;
    SocketOptions wrongTrusted;
    // The mismatched certificate is trusted here on purpose: with the issuer accepted, the host
    // name is the only thing left to refuse.
    wrongTrusted.caFile = wrongCa;
    SocketOptions unverified;
    unverified.verifyPeer = false;
    SocketOptions missingCa;
    // Nothing writes this file. A CA file that cannot be loaded must fail the connection rather
    // than fall back to another store or to no verification.
    missingCa.caFile = ::testing::TempDir() + "no_such_ca.pem";
    std::vector<Case> cases = {
        {"trusted certificate", trusted, goodServer.port(), true},
        {"unknown issuer", systemStore, goodServer.port(), false},
        {"name does not match", wrongTrusted, wrongHostServer.port(), false},
        {"verification turned off", unverified, goodServer.port(), true},
        {"CA file missing", missingCa, goodServer.port(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto error = connect(c.options, c.port);
        // The error text is printed when the outcome is not the expected one, so a failing case
        // shows its reason.
        EXPECT_EQ(!error.has_value(), c.succeeds) << (error ? describe(*error) : "");
        if (error) {
            EXPECT_EQ(error->kind, Error::Kind::Network);
        }
    }
    // Of the four attempts on the good server, only the trusted and the unverified one complete.
    // The counts show that the refusals happened during the handshake, not after it.
    EXPECT_EQ(goodServer.handshakesDone(), 2);
    EXPECT_EQ(wrongHostServer.handshakesDone(), 0);
    std::remove(goodCa.c_str());
    std::remove(wrongCa.c_str());
}

}  // namespace
