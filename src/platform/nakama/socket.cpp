/*
 * Runs the realtime connection on one worker thread and keeps all request state and callbacks on
 * the thread that calls poll(). Calls such as rpc() build a JSON envelope, and send() numbers it,
 * records a pending entry and posts the text to the worker, which owns the link. Events from the
 * link go into a locked inbox; poll() takes them out, matches replies to pending entries by cid,
 * then runs deferred failures and timeouts. A generation number ties events and posted work to one
 * connection, so leftovers of an earlier one are dropped. Without regular poll() calls no callback
 * runs.
 */
#include "platform/nakama/beast_config.h"  // first: before any Boost header

#include "platform/nakama/socket.h"

#include "platform/base/log.h"
#include "platform/base/percent.h"
#include "platform/nakama/json_fields.h"
#include "platform/nakama/socket_link.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace platform::nakama {
namespace {

using Clock = std::chrono::steady_clock;

Presence readPresence(const Json& j) {
    Presence p;
    p.userId = getString(j, "user_id");
    p.sessionId = getString(j, "session_id");
    p.username = getString(j, "username");
    p.persistence = getBool(j, "persistence");
    return p;
}

// A missing key or a value that is not an array gives an empty list, and entries that are not
// objects are skipped, so one malformed entry does not lose the others.
std::vector<Presence> readPresences(const Json& object, const char* key) {
    std::vector<Presence> out;
    const Json* list = member(object, key);
    if (!list || !list->is_array()) return out;
    for (const auto& item : *list)
        if (item.is_object()) out.push_back(readPresence(item));
    return out;
}

ChannelMessage readChannelMessage(const Json& j) {
    ChannelMessage m;
    m.channelId = getString(j, "channel_id");
    m.messageId = getString(j, "message_id");
    m.code = getInt32(j, "code");
    m.senderId = getString(j, "sender_id");
    m.username = getString(j, "username");
    m.content = getString(j, "content");
    m.createTime = getString(j, "create_time");
    m.updateTime = getString(j, "update_time");
    m.persistent = getBool(j, "persistent");
    m.roomName = getString(j, "room_name");
    return m;
}

ChannelMessageAck readAck(const Json& j) {
    ChannelMessageAck a;
    a.channelId = getString(j, "channel_id");
    a.messageId = getString(j, "message_id");
    a.code = getInt32(j, "code");
    a.username = getString(j, "username");
    a.createTime = getString(j, "create_time");
    a.updateTime = getString(j, "update_time");
    a.persistent = getBool(j, "persistent");
    a.roomName = getString(j, "room_name");
    return a;
}

// For a reply that matched its request and carried no error, but lacks the object the caller
// needs.
Error badReply(const std::string& what) { return Error{Error::Kind::BadReply, 0, 0, what}; }

}  // namespace

struct Socket::Impl {
    // connect() moves Idle to Connecting, the Opened event moves that to Open, and close() or a
    // Closed event leads back to Idle. Requests are accepted in Connecting as well as Open.
    enum class State { Idle, Connecting, Open };

    // One request waiting for its reply. The entry is taken out of the map before either callback
    // is called, so at most one of the two runs, and only once.
    struct Pending {
        std::function<void(const Json&)> onReply;
        ErrorCallback onError;
        Clock::time_point deadline;
        bool hasDeadline = false;
    };

    explicit Impl(SocketOptions o) : options(std::move(o)) {}

    // The join must come before the members go, because work on the io_context uses this object
    // through raw pointers. Requests still pending are dropped here without a callback.
    ~Impl() {
        if (worker.joinable()) {
            // A bounded close handshake, then the worker runs out of work and ends.
            boost::asio::post(ioc, [this] {
                if (link) link->close(1.0);
                link.reset();
            });
            guard.reset();
            worker.join();
        }
    }

    // The worker starts with the first connect and then serves every later connection. The guard
    // has to exist before run(), which would otherwise return at once for lack of work.
    void ensureWorker() {
        if (worker.joinable()) return;
        guard.emplace(ioc.get_executor());
        worker = std::thread([this] { ioc.run(); });
    }

    // Called on the worker thread.
    void deliver(SocketEvent event) {
        // The lock covers only the push, and poll() holds it only for a swap, so neither thread
        // waits while the other handles an event.
        std::lock_guard lock(inboxMutex);
        inbox.push_back(std::move(event));
    }

    // Queues a callback for poll(), so that a failure found inside a public call is not reported
    // before that call has returned.
    void defer(std::function<void()> fn) { deferred.push_back(std::move(fn)); }

    void send(Json envelope, std::function<void(const Json&)> onReply, ErrorCallback onError) {
        if (state == State::Idle) {
            defer([onError] {
                if (onError) onError(Error{Error::Kind::NotConnected, 0, 0, "not connected"});
            });
            return;
        }
        // Numbers go on counting across reconnects, so a cid is not reused for a later request on
        // this socket.
        std::string cid = std::to_string(++nextCid);
        Json message = Json::object();
        message["cid"] = cid;
        for (auto& [key, value] : envelope.items()) message[key] = value;
        std::string text = dumpJson(message);
        // The limit applies to the whole serialized envelope, cid and JSON escaping included, not
        // just the caller's payload. A text of exactly maxMessageBytes still passes.
        if (text.size() > maxMessageBytes) {
            size_t size = text.size();
            defer([onError, size] {
                if (onError)
                    onError(Error{Error::Kind::TooLarge, 0, 0,
                                  "message of " + std::to_string(size) + " bytes, limit " +
                                      std::to_string(maxMessageBytes)});
            });
            return;
        }
        Pending p{std::move(onReply), std::move(onError), {}, false};
        // A timeout of zero or less means the request waits until a reply or the end of the
        // connection. The time runs from this call, so waiting for the connection to open counts
        // too.
        if (options.requestTimeout > 0) {
            p.hasDeadline = true;
            p.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(options.requestTimeout));
        }
        // The entry is stored before the text is posted, so the request is already known whenever
        // its reply is handled.
        pending.emplace(cid, std::move(p));
        // The generation is captured by value: if the link has been replaced or dropped by the
        // time this runs, the text is discarded instead of going out on another connection.
        boost::asio::post(ioc, [this, gen = generation, text = std::move(text)]() mutable {
            if (link && link->generation() == gen) link->send(std::move(text));
        });
    }

    void failAllPending(const Error& error) {
        // The map is emptied before any callback runs, since a callback may send or close and so
        // change pending while this loop walks it.
        auto failing = std::move(pending);
        pending.clear();
        for (auto& [cid, p] : failing)
            if (p.onError) p.onError(error);
    }

    void handleMessage(const Json& message) {
        if (!message.is_object()) {
            log("Nakama socket: a message that is not a JSON object was ignored");
            return;
        }
        // The cid is looked at before the event kinds, so an error with a cid goes to its request,
        // while one without a cid is only logged further down.
        if (const Json* cid = member(message, "cid")) {
            // A cid sent as a number is matched through its JSON text: 7 becomes "7", the same
            // form send() uses as the key.
            std::string key = cid->is_string() ? cid->get<std::string>() : dumpJson(*cid);
            auto it = pending.find(key);
            if (it == pending.end()) {
                log("Nakama socket: a reply to no pending request (cid " + key + ") was ignored");
                return;
            }
            // Moved out and erased first, so the callback may call send() or close() without
            // disturbing the entry in use.
            Pending p = std::move(it->second);
            pending.erase(it);
            if (const Json* error = member(message, "error")) {
                Error e{Error::Kind::Server, getInt32(*error, "code"), 0, getString(*error, "message")};
                if (p.onError) p.onError(e);
                return;
            }
            if (p.onReply) p.onReply(message);
            return;
        }
        if (const Json* event = member(message, "channel_presence_event")) {
            ChannelPresenceEvent e;
            e.channelId = getString(*event, "channel_id");
            e.roomName = getString(*event, "room_name");
            e.joins = readPresences(*event, "joins");
            e.leaves = readPresences(*event, "leaves");
            if (onPresence) onPresence(e);
            return;
        }
        if (const Json* event = member(message, "channel_message")) {
            if (onMessage) onMessage(readChannelMessage(*event));
            return;
        }
        if (const Json* error = member(message, "error")) {
            log("Nakama socket: server error " + std::to_string(getInt64(*error, "code")) + ": " +
                getString(*error, "message"));
            return;
        }
        // An empty object has no first member whose key could be read, hence the separate
        // "(empty)" case.
        std::string kind = message.empty() ? std::string("(empty)") : message.begin().key();
        log("Nakama socket: ignored a \"" + kind + "\" message");
    }

    // Applies one worker event to the state on the polling thread. The generation is compared
    // again for each event, so when a callback calls close(), the rest of that connection's events
    // in the same batch are ignored.
    void handle(SocketEvent& event) {
        if (event.generation != generation) return;  // from a connection closed since
        switch (event.type) {
            case SocketEvent::Type::Opened: {
                if (state != State::Connecting) return;
                state = State::Open;
                // Both connect callbacks are cleared before the call, so the callback can start a
                // new connect() without having its handlers wiped afterwards.
                auto cb = std::move(onOpen);
                onOpen = nullptr;
                onConnectError = nullptr;
                if (cb) cb();
                return;
            }
            case SocketEvent::Type::Message: {
                Json message = parseJsonBounded(event.text);
                if (message.is_discarded()) {
                    log("Nakama socket: a message that is not valid JSON (or nested too deeply) was ignored");
                    return;
                }
                handleMessage(message);
                return;
            }
            case SocketEvent::Type::Closed: {
                State was = state;
                state = State::Idle;
                // Any further event from this link now has an old generation and is dropped, so
                // the end of a connection is reported once.
                ++generation;
                auto connectError = std::move(onConnectError);
                onOpen = nullptr;
                onConnectError = nullptr;
                Error error = event.error;
                // A failed attempt keeps the link's own error kind and goes to the connect
                // callback; onDisconnect is not called. After a successful open the kind becomes
                // Closed, while the code and message of the original error stay.
                if (was == State::Connecting) {
                    failAllPending(error);
                    if (connectError) connectError(error);
                } else {
                    Error closed = error;
                    closed.kind = Error::Kind::Closed;
                    failAllPending(closed);
                    if (was == State::Open && onDisconnect) onDisconnect(closed);
                }
                return;
            }
        }
    }

    void expire() {
        if (pending.empty()) return;
        auto now = Clock::now();
        // Callbacks are collected and called after the loop, because one that calls close() would
        // empty pending under the iterator. A reply arriving after the timeout finds no entry and
        // is only logged.
        std::vector<ErrorCallback> expired;
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->second.hasDeadline && it->second.deadline <= now) {
                expired.push_back(std::move(it->second.onError));
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& cb : expired)
            if (cb) cb(Error{Error::Kind::Timeout, 0, 0, "no reply in time", /*requestSent=*/true});
    }

    SocketOptions options;

    // Main thread.
    State state = State::Idle;
    // Raised by connect(), close() and a Closed event. For example, connect makes it 1, close
    // makes it 2 and the next connect 3, so events tagged 1 no longer match.
    uint64_t generation = 0;
    uint64_t nextCid = 0;
    std::map<std::string, Pending> pending;
    std::vector<std::function<void()>> deferred;
    std::function<void()> onOpen;
    ErrorCallback onConnectError;
    std::function<void(const ChannelPresenceEvent&)> onPresence;
    std::function<void(const ChannelMessage&)> onMessage;
    std::function<void(const Error&)> onDisconnect;

    // Handed over from the worker.
    std::mutex inboxMutex;
    // The only member that both threads touch under inboxMutex; the state above it belongs to the
    // polling thread and needs no lock.
    std::deque<SocketEvent> inbox;

    // Worker thread.
    boost::asio::io_context ioc;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guard;
    std::shared_ptr<SocketLink> link;  // touched on the worker only
    std::thread worker;
};

Socket::Socket(SocketOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Socket::~Socket() = default;

void Socket::connect(const std::string& scheme, const std::string& host, int port, const std::string& token,
                     std::function<void()> onOpen, ErrorCallback onError) {
    Impl& s = *impl_;
    // The old connection is ended even if the new scheme then turns out to be unknown. Its
    // callbacks fail in a later poll(), apart from the new ones stored below.
    if (s.state != Impl::State::Idle) close();
    bool tls = scheme == "https" || scheme == "wss";
    if (!tls && scheme != "http" && scheme != "ws") {
        s.defer([onError, scheme] {
            if (onError) onError(Error{Error::Kind::Network, 0, 0, "unknown scheme \"" + scheme + "\""});
        });
        return;
    }
    s.ensureWorker();
    ++s.generation;
    s.state = Impl::State::Connecting;
    s.onOpen = std::move(onOpen);
    s.onConnectError = std::move(onError);

    LinkConfig config;
    config.tls = tls;
    config.host = host;
    config.port = port;
    // The token travels in the query string, so it is encoded to keep characters such as "&" or
    // "=" from splitting it.
    config.target = "/ws?lang=en&status=false&token=" + percentEncode(token);
    config.verifyPeer = s.options.verifyPeer;
    config.caFile = s.options.caFile;
    config.connectTimeout = s.options.connectTimeout;
    config.generation = s.generation;
    Impl* impl = impl_.get();
    boost::asio::post(s.ioc, [impl, config = std::move(config)]() mutable {
        // A link whose Closed event was handled is still held here, because handle() changes only
        // the polling thread's state; it is closed before being replaced.
        if (impl->link) impl->link->close(1.0);
        impl->link = makeSocketLink(impl->ioc, std::move(config),
                                    [impl](SocketEvent e) { impl->deliver(std::move(e)); });
        impl->link->start();
    });
}

void Socket::close() {
    Impl& s = *impl_;
    if (s.state == Impl::State::Idle) return;
    s.state = Impl::State::Idle;
    // The post-increment keeps the old number for the worker task and at once makes queued events
    // of this connection stale. Its Closed event is therefore ignored too, and onDisconnect does
    // not run for a close asked for here.
    uint64_t gen = s.generation++;
    auto connectError = std::move(s.onConnectError);
    s.onOpen = nullptr;
    s.onConnectError = nullptr;
    auto failing = std::move(s.pending);
    s.pending.clear();
    // The pending requests move into the deferred task, so pendingRequests() is 0 right away,
    // though their error callbacks wait for poll().
    s.defer([failing = std::move(failing), connectError]() mutable {
        Error closed{Error::Kind::Closed, 0, 0, "socket closed"};
        for (auto& [cid, p] : failing)
            if (p.onError) p.onError(closed);
        if (connectError) connectError(closed);
    });
    Impl* impl = impl_.get();
    boost::asio::post(s.ioc, [impl, gen] {
        // The check keeps this task from closing a link that belongs to another connect().
        if (impl->link && impl->link->generation() == gen) {
            impl->link->close(5.0);
            impl->link.reset();
        }
    });
}

bool Socket::isConnected() const { return impl_->state == Impl::State::Open; }
bool Socket::isConnecting() const { return impl_->state == Impl::State::Connecting; }
// Counts requests sent while still connecting too, but not those refused by send(), which never
// enter the map.
size_t Socket::pendingRequests() const { return impl_->pending.size(); }

void Socket::joinChat(const std::string& target, ChannelType type, bool persistence, bool hidden,
                      std::function<void(const Channel&)> onJoined, ErrorCallback onError) {
    Json env;
    env["channel_join"] = {{"target", target},
                           {"type", static_cast<int>(type)},
                           {"persistence", persistence},
                           {"hidden", hidden}};
    // onError is copied because two paths need it: the reply handler, when the channel object is
    // missing, and the pending entry, for server errors, timeouts and closing. Only one of them
    // runs for a request.
    impl_->send(
        std::move(env),
        [onJoined = std::move(onJoined), onError](const Json& reply) {
            const Json* c = member(reply, "channel");
            if (!c || !c->is_object()) {
                if (onError) onError(badReply("channel_join reply without a channel"));
                return;
            }
            Channel channel;
            channel.id = getString(*c, "id");
            channel.roomName = getString(*c, "room_name");
            channel.presences = readPresences(*c, "presences");
            if (const Json* self = member(*c, "self"); self && self->is_object())
                channel.self = readPresence(*self);
            if (onJoined) onJoined(channel);
        },
        onError);
}

void Socket::leaveChat(const std::string& channelId, std::function<void()> onLeft, ErrorCallback onError) {
    Json env;
    env["channel_leave"] = {{"channel_id", channelId}};
    impl_->send(
        std::move(env),
        [onLeft = std::move(onLeft)](const Json&) {
            if (onLeft) onLeft();
        },
        std::move(onError));
}

void Socket::writeChatMessage(const std::string& channelId, const std::string& content,
                              std::function<void(const ChannelMessageAck&)> onAck, ErrorCallback onError) {
    Json env;
    env["channel_message_send"] = {{"channel_id", channelId}, {"content", content}};
    impl_->send(
        std::move(env),
        [onAck = std::move(onAck), onError](const Json& reply) {
            const Json* a = member(reply, "channel_message_ack");
            if (!a || !a->is_object()) {
                if (onError) onError(badReply("channel_message_send reply without an ack"));
                return;
            }
            if (onAck) onAck(readAck(*a));
        },
        onError);
}

void Socket::rpc(const std::string& id, const std::string& payload,
                 std::function<void(const std::string&)> onReply, ErrorCallback onError) {
    Json env;
    env["rpc"] = {{"id", id}, {"payload", payload}};
    impl_->send(
        std::move(env),
        [onReply = std::move(onReply), onError](const Json& reply) {
            const Json* r = member(reply, "rpc");
            if (!r || !r->is_object()) {
                if (onError) onError(badReply("rpc reply without an rpc object"));
                return;
            }
            if (onReply) onReply(getString(*r, "payload"));
        },
        onError);
}

void Socket::ping(std::function<void()> onPong, ErrorCallback onError) {
    Json env;
    env["ping"] = Json::object();
    impl_->send(
        std::move(env),
        [onPong = std::move(onPong)](const Json&) {
            if (onPong) onPong();
        },
        std::move(onError));
}

// Each call replaces the previous handler. The three handlers set here and below stay in place
// across close() and connect(), unlike the callbacks given to connect().
void Socket::onChannelPresence(std::function<void(const ChannelPresenceEvent&)> handler) {
    impl_->onPresence = std::move(handler);
}
void Socket::onChannelMessage(std::function<void(const ChannelMessage&)> handler) {
    impl_->onMessage = std::move(handler);
}
void Socket::onDisconnect(std::function<void(const Error&)> handler) {
    impl_->onDisconnect = std::move(handler);
}

void Socket::poll() {
    Impl& s = *impl_;
    std::deque<SocketEvent> events;
    {
        std::lock_guard lock(s.inboxMutex);
        // Swapping the whole queue out lets the handlers run without the lock; events that arrive
        // meanwhile wait for the next poll().
        events.swap(s.inbox);
    }
    for (auto& event : events) s.handle(event);
    // Taken after the events, so failures deferred by their handlers still run in this poll().
    // Those deferred by the functions below go into the emptied list and run in the next one.
    auto deferred = std::move(s.deferred);
    s.deferred.clear();
    for (auto& fn : deferred) fn();
    // Timeouts come last, so a reply already in the inbox still wins over a deadline that has just
    // passed.
    s.expire();
}

}  // namespace platform::nakama
