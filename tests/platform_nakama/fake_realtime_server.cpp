/*
 * Runs a WebSocket server on one background thread that plays the chat side of the protocol for
 * tests. An accepted socket becomes a Session that reads the HTTP upgrade request, refuses it or
 * completes the handshake, and then alternates between reading one message and answering it in
 * handle(). Rooms exist only as names in each session's set, and members() finds the receivers of
 * an event by searching the open sessions. Session state belongs to the server thread, so public
 * calls that touch it are posted there through runOnServer(), while the list of request targets is
 * guarded by a mutex.
 */
#include "platform/nakama/beast_config.h"  // first: before any Boost header

#include "fake_realtime_server.h"

#include <utility>  // before Asio, whose awaitable.hpp needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace fake {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Json = nlohmann::ordered_json;

// Returns the first match as raw text, without percent-decoding; a missing key and an empty value
// both give "". For "/ws?lang=en&token=abc" and "token", the first pair ends at the '&' at index
// 7, the search resumes at 8 and "abc" is returned.
std::string queryValue(const std::string& target, const std::string& key) {
    auto q = target.find('?');
    if (q == std::string::npos) return {};
    std::string query = target.substr(q + 1);
    size_t pos = 0;
    // pos may equal the size after a trailing '&': substr then yields an empty pair and the loop
    // breaks because no further '&' is found.
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        auto eq = pair.find('=');
        if (pair.substr(0, eq) == key) return eq == std::string::npos ? "" : pair.substr(eq + 1);
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return {};
}

}  // namespace

struct RealtimeServer::Impl {
    // Each pending handler holds a shared_ptr to its session, so a session lives as long as an
    // operation is running or the server's set contains it.
    struct Session : std::enable_shared_from_this<Session> {
        Session(Impl& server, tcp::socket socket) : server(server), ws(std::move(socket)) {}

        Impl& server;
        websocket::stream<beast::tcp_stream> ws;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        // Kept as a member because async_write needs the response to stay alive until its handler
        // runs.
        std::shared_ptr<http::response<http::string_body>> refusal;
        std::deque<std::string> outbox;
        bool open = false;
        bool closed = false;
        std::string userId, username, sessionId;
        std::set<std::string> rooms;

        Json presence() const {
            return Json{{"user_id", userId}, {"session_id", sessionId}, {"username", username}};
        }

        // Reads the upgrade request as plain HTTP on the layer below the WebSocket, so that
        // onRequest() can look at the target and still answer with an ordinary 401.
        void start() {
            http::async_read(
                ws.next_layer(), buffer, request,
                [self = shared_from_this()](beast::error_code ec, size_t) { self->onRequest(ec); });
        }

        void onRequest(beast::error_code ec) {
            if (ec) return;
            std::string target(request.target());
            {
                // The lock is needed because targets() copies this list from the test's thread.
                // Refused handshakes are recorded too, since this comes before the token check.
                std::lock_guard lock(server.mutex);
                server.targets.push_back(target);
            }
            std::string token = queryValue(target, "token");
            if (target.rfind("/ws?", 0) != 0 || token.empty() || token == "bad") {
                refusal = std::make_shared<http::response<http::string_body>>(http::status::unauthorized,
                                                                              request.version());
                refusal->set(http::field::content_type, "text/plain");
                refusal->body() = "Auth token invalid";
                refusal->prepare_payload();
                http::async_write(
                    ws.next_layer(), *refusal, [self = shared_from_this()](beast::error_code, size_t) {
                        beast::error_code ignored;
                        // Nothing else holds a refused session: it was never put into the sessions
                        // set, so it is destroyed once this handler is done.
                        self->ws.next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
                    });
                return;
            }
            userId = "user-" + token;
            username = token;
            sessionId = "session-" + std::to_string(++server.nextSession);
            // A longer message makes async_read fail, which ends the session through gone().
            ws.read_message_max(4096);
            // The request has already been taken off the socket, so it is handed over here instead
            // of being read again.
            ws.async_accept(request,
                            [self = shared_from_this()](beast::error_code ec) { self->onAccept(ec); });
        }

        void onAccept(beast::error_code ec) {
            if (ec) return;
            open = true;
            // Only sessions with a finished handshake enter the set, so openSessions() and room
            // events leave out those still connecting.
            server.sessions.insert(shared_from_this());
            read();
        }

        void read() {
            // async_read appends to the buffer; without the clear, the next message would be
            // parsed together with the previous one.
            buffer.clear();
            ws.async_read(buffer,
                          [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
        }

        void onRead(beast::error_code ec) {
            if (ec) return gone();
            // With exceptions turned off, broken JSON gives a discarded value, which fails the
            // is_object() test below and closes the socket.
            Json m = Json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
            if (!m.is_object() || !handle(m)) {
                ws.async_close(websocket::close_code::protocol_error,
                               [self = shared_from_this()](beast::error_code) {});
                return;
            }
            read();
        }

        // Leaves the set before telling the rooms, so that members() no longer finds this session.
        // The closed flag makes a second call do nothing, and the local self keeps the object
        // alive after the erase.
        void gone() {
            if (closed) return;
            closed = true;
            open = false;
            auto self = shared_from_this();
            server.sessions.erase(self);
            for (const auto& room : rooms) server.leave(*this, room);
            rooms.clear();
        }

        void send(const Json& j) { sendText(j.dump()); }

        // Queues the text because Beast allows one write at a time on a stream. A size of 1 after
        // the push means that no write is running, so this call starts one; otherwise the running
        // chain picks the text up.
        void sendText(std::string text) {
            if (!open) return;
            outbox.push_back(std::move(text));
            if (outbox.size() == 1) write();
        }

        void write() {
            ws.text(true);
            // The buffer only points into the front string, which therefore stays queued until the
            // handler pops it. Adding to the back of a deque does not move it. A failed write ends
            // the chain.
            ws.async_write(asio::buffer(outbox.front()),
                           [self = shared_from_this()](beast::error_code ec, size_t) {
                               self->outbox.pop_front();
                               if (!ec && !self->outbox.empty()) self->write();
                           });
        }

        // Echoes cid so that the client can match the error to its request, and leaves the field
        // out if the request had none.
        void error(const Json& cid, int code, const std::string& message) {
            Json reply;
            if (!cid.is_null()) reply["cid"] = cid;
            reply["error"] = {{"code", code}, {"message", message}};
            send(reply);
        }

        // False: an envelope this server does not know; the socket is closed.
        bool handle(const Json& m) {
            Json cid = m.contains("cid") ? m["cid"] : Json();
            // Puts cid first and then copies the fields of the body, so a ping with cid "7" is
            // answered by {"cid":"7","pong":{}}.
            auto reply = [&](Json body) {
                Json r;
                if (!cid.is_null()) r["cid"] = cid;
                for (auto& [k, v] : body.items()) r[k] = v;
                send(r);
            };
            if (m.contains("ping")) {
                reply({{"pong", Json::object()}});
            } else if (m.contains("channel_join")) {
                const Json& j = m["channel_join"];
                std::string target = j.value("target", "");
                // The comma operator sends the error and then returns true: a refused request
                // counts as handled, and the socket stays open.
                if (j.value("type", 0) != 1) return error(cid, 3, "Invalid channel type"), true;
                if (target.empty()) return error(cid, 3, "Invalid channel target"), true;
                // The length is counted in bytes: 64 is accepted, 65 is refused.
                if (target.size() > 64) return error(cid, 3, "Channel name is too long"), true;
                std::string channelId = "2..." + target;
                Json channel{{"id", channelId}};
                Json others = Json::array();
                // Collected before the room is added below. The test against this matters when a
                // session joins a room it is already in.
                for (auto* s : server.members(target))
                    if (s != this) others.push_back(s->presence());
                if (!others.empty()) channel["presences"] = others;
                channel["self"] = presence();
                channel["room_name"] = target;
                // The reply is queued before the presence event, so the joining client knows the
                // channel before it hears of its own join.
                reply({{"channel", channel}});
                rooms.insert(target);
                Json event{{"channel_presence_event",
                            {{"channel_id", channelId},
                             {"joins", Json::array({presence()})},
                             {"room_name", target}}}};
                // The room is in the set by now, so the joining session gets this event as well.
                for (auto* s : server.members(target)) s->send(event);
            } else if (m.contains("channel_leave")) {
                std::string channelId = m["channel_leave"].value("channel_id", "");
                // Undoes the id built on joining: "2...Story1" gives "Story1". Another form gives
                // "", which is in no session's set because joining refuses an empty target.
                std::string room = channelId.rfind("2...", 0) == 0 ? channelId.substr(4) : "";
                // Others are told only if the session really was in the room; the reply is sent
                // either way.
                if (rooms.erase(room)) server.leave(*this, room);
                reply(Json::object());
            } else if (m.contains("channel_message_send")) {
                const Json& j = m["channel_message_send"];
                std::string channelId = j.value("channel_id", "");
                std::string room = channelId.rfind("2...", 0) == 0 ? channelId.substr(4) : "";
                if (!rooms.count(room))
                    return error(cid, 3, "Must join channel before sending messages"), true;
                std::string content = j.value("content", "");
                // The content is JSON text inside a string. It is parsed only to check it, so
                // "[1]" is refused, and the original text is what gets passed on.
                Json parsed = Json::parse(content, nullptr, false);
                if (!parsed.is_object())
                    return error(cid, 3, "Message content must be a valid JSON object"), true;
                // One counter serves all rooms. The message and its ack carry the same id, which
                // lets the sender pair them.
                std::string id = "msg-" + std::to_string(++server.nextMessage);
                Json message{{"channel_id", channelId},
                             {"message_id", id},
                             {"code", 0},
                             {"sender_id", userId},
                             {"username", username},
                             {"content", content},
                             {"create_time", "2024-01-01T00:00:00Z"},
                             {"update_time", "2024-01-01T00:00:00Z"},
                             {"persistent", false},
                             {"room_name", room}};
                // The sender is a member too, so it receives its own message ahead of the ack.
                for (auto* s : server.members(room)) s->send({{"channel_message", message}});
                reply({{"channel_message_ack",
                        {{"channel_id", channelId},
                         {"message_id", id},
                         {"code", 0},
                         {"username", username},
                         {"create_time", "2024-01-01T00:00:00Z"},
                         {"update_time", "2024-01-01T00:00:00Z"},
                         {"persistent", false},
                         {"room_name", room}}}});
            } else if (m.contains("rpc")) {
                const Json& j = m["rpc"];
                std::string id = j.value("id", "");
                // "silent" matches neither branch: no reply goes out and the socket stays open,
                // which leaves the request pending on the client's side.
                if (id == "echo") reply({{"rpc", {{"id", id}, {"payload", j.value("payload", "")}}}});
                else if (id != "silent") error(cid, 6, "RPC function not found");
            } else {
                return false;
            }
            return true;
        }
    };

    // The raw pointers are good only while the sessions set is unchanged, so use them at once on
    // the server thread and don't store them.
    std::vector<Session*> members(const std::string& room) {
        std::vector<Session*> out;
        for (const auto& s : sessions)
            if (s->rooms.count(room)) out.push_back(s.get());
        return out;
    }

    // Callers first remove the room from who, or who from the sessions set; the check against who
    // also keeps the event from the one leaving.
    void leave(Session& who, const std::string& room) {
        Json event{{"channel_presence_event",
                    {{"channel_id", "2..." + room},
                     {"leaves", Json::array({who.presence()})},
                     {"room_name", room}}}};
        for (auto* s : members(room))
            if (s != &who) s->send(event);
    }

    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            std::make_shared<Session>(*this, std::move(socket))->start();
            // Each accept takes one connection and starts the next one; an error ends the loop.
            accept();
        });
    }

    template <class F>
    void runOnServer(F f) {
        std::promise<void> done;
        asio::post(ioc, [&] {
            f();
            done.set_value();
        });
        done.get_future().wait();
    }

    // Declared before the acceptor and the sessions so that it is destroyed after them, since
    // their sockets depend on it.
    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    std::set<std::shared_ptr<Session>> sessions;  // server thread
    int nextSession = 0;
    int nextMessage = 0;
    mutable std::mutex mutex;
    std::vector<std::string> targets;
};

RealtimeServer::RealtimeServer() : impl_(std::make_shared<Impl>()) {
    // Port 0 lets the system choose a free port, which port() reads back.
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    // Must come before the thread starts: run() returns at once when there is no pending work.
    impl_->accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->ioc.run(); });
}

RealtimeServer::~RealtimeServer() {
    // The pending accept would keep run() going, so it has to be stopped before the join.
    impl_->ioc.stop();
    impl_->thread.join();
}

int RealtimeServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::vector<std::string> RealtimeServer::targets() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->targets;
}

int RealtimeServer::openSessions() const {
    int n = 0;
    impl_->runOnServer([&] { n = static_cast<int>(impl_->sessions.size()); });
    return n;
}

// The text is not checked, so a test can also send something that is no valid envelope. Returns
// once the text is queued, not once it is written.
void RealtimeServer::pushToAll(const std::string& text) {
    impl_->runOnServer([&] {
        for (const auto& s : impl_->sessions) s->sendText(text);
    });
}

void RealtimeServer::dropAll() {
    impl_->runOnServer([&] {
        auto all = impl_->sessions;
        for (const auto& s : all) {
            beast::error_code ignored;
            // Closing the socket makes the session's pending read fail, and onRead() then cleans
            // up through gone().
            s->ws.next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
            s->ws.next_layer().socket().close(ignored);
        }
    });
}

void RealtimeServer::closeAll() {
    impl_->runOnServer([&] {
        auto all = impl_->sessions;
        for (const auto& s : all)
            s->ws.async_close(websocket::close_code::going_away, [s](beast::error_code) {});
    });
}

}  // namespace fake
