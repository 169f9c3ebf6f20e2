/*
 * Runs one websocket from handshake to close. After onAccept, doRead, onRead and dispatch handle
 * one message at a time, while enqueue, doWrite and onWrite write one frame at a time from queue_.
 * Pending handlers hold a shared pointer to the session and so keep it alive, which means it must
 * be owned by one before start or deliver is called. Frames are queued only while open_ is set and
 * closing_ is not. Both closeWith and a failed read stop the expiry timer and leave every room.
 */
#include "hub/realtime/socket_session.h"

#include <algorithm>

#include "hub/core/log.h"
#include "hub/realtime/dispatch.h"
#include "hub/realtime/replies.h"
#include "hub/util/clock.h"
#include "hub/util/random.h"

namespace brightfield::hub {
namespace {

// Counts the frame being written as well as those waiting behind it.
constexpr size_t kMaxQueuedFrames = 1024;

}  // namespace

SocketSession::SocketSession(tcp::socket&& socket, RealtimeServices services, TokenClaims claims,
                             ClientInfo client, std::string lang, bool status)
    : ws_(std::move(socket)),
      services_(services),
      claims_(std::move(claims)),
      client_(std::move(client)),
      lang_(std::move(lang)),
      sessionId_(uuidV4()),
      status_(status),
      expiry_(ws_.get_executor()) {}

SocketSession::~SocketSession() = default;

void SocketSession::start(Request request) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // Set before the accept because the decorator changes the handshake response.
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "brightfield-hub"); }));
    ws_.read_message_max(kMaxMessageBytes);
    ws_.text(true);
    ws_.async_accept(request, beast::bind_front_handler(&SocketSession::onAccept, shared_from_this()));
}

void SocketSession::onAccept(beast::error_code ec) {
    if (ec) return;
    // Must come before the refusal below: enqueue discards frames while open_ is false, and the
    // error would not be sent.
    open_ = true;
    if (!bounds_.user) {
        logWarn("refused a realtime socket: its user holds too many already");
        send(realtime::errorEnvelope(std::nullopt, realtime::kBadInput,
                                     "Too many sockets open for this user"));
        closeWith(websocket::close_code::policy_error);
        return;
    }
    // The registry gets a weak pointer, so being registered does not keep the session alive.
    services_.statuses.connect(sessionId_, claims_.userId, weak_from_this());
    if (status_) {
        auto shown = services_.statuses.update(sessionId_, claims_.userId, claims_.username, std::string());
        broadcast(shown.followers, realtime::statusPresenceEvent(shown));
    }
    closeWhenExpired();
    doRead();
}

// The expiry second itself counts as expired: with expires at 1000, 999 is still valid and 1000 is
// not.
bool SocketSession::expired() const { return unixSeconds() >= claims_.expires; }

void SocketSession::closeWhenExpired() {
    // With expires at 1000 and the time at 940 the timer runs 60 seconds; a time already past is
    // clamped to 0 and fires at once.
    expiry_.expires_after(std::chrono::seconds(std::max<int64_t>(0, claims_.expires - unixSeconds())));
    expiry_.async_wait([self = shared_from_this()](beast::error_code ec) {
        // A cancelled wait arrives here with an error and ends, which also releases its hold on
        // the session.
        if (ec || !self->open_) return;
        // The clocks may disagree by a moment: wait for the token's last second to pass.
        if (!self->expired()) return self->closeWhenExpired();
        logInfo("closing a realtime socket whose session expired");
        self->closeWith(websocket::close_code::policy_error);
    });
}

void SocketSession::stopTimers() { expiry_.cancel(); }

void SocketSession::doRead() {
    ws_.async_read(buffer_, beast::bind_front_handler(&SocketSession::onRead, shared_from_this()));
}

void SocketSession::onRead(beast::error_code ec, std::size_t) {
    if (ec) {
        // Closed by the peer, too big (Beast has already sent close 1009), or a transport error.
        open_ = false;
        stopTimers();
        leaveAll();
        return;
    }
    // Checked for each message too, so that one arriving before the timer's handler has run is not
    // handled on an expired session.
    if (expired()) {
        logInfo("closing a realtime socket whose session expired");
        closeWith(websocket::close_code::policy_error);
        return;
    }
    if (!ws_.got_text()) {
        closeWith(websocket::close_code::unknown_data);
        return;
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    // async_read appends to the buffer, so without this the next message would follow on from this
    // one. The text was copied out first.
    buffer_.consume(buffer_.size());
    // The next read starts only after the message was dispatched, so a socket's messages start in
    // order; false means it is closing and reading ends.
    if (realtime::dispatch(*this, text)) doRead();
}

void SocketSession::closeWith(websocket::close_code code) {
    if (closing_) return;
    // Set before leaveAll, whose broadcasts can lead back here through enqueue; from now on this
    // socket queues nothing and a second call returns at once.
    closing_ = true;
    stopTimers();
    leaveAll();
    ws_.async_close(code, [self = shared_from_this()](beast::error_code) { self->open_ = false; });
}

void SocketSession::leaveAll() {
    for (const auto& room : rooms_) {
        Presence left;
        auto rest = services_.channels.leave(room, sessionId_, &left);
        // A hidden member leaves without an event. If the registry had no such member, rest is
        // empty and the broadcast below reaches nobody.
        if (left.hidden) continue;
        broadcast(rest, realtime::presenceEvent(room, left, false));
    }
    // closeWith may be followed by a failed read that calls leaveAll again; with the set emptied,
    // no room is left twice.
    rooms_.clear();
    auto dropped = services_.statuses.disconnect(sessionId_, claims_.userId);
    if (dropped.left) broadcast(dropped.followers, realtime::statusPresenceEvent(dropped));
}

void SocketSession::deliver(std::shared_ptr<const std::string> frame) {
    // Posted because the caller may be on another thread, while queue_ and the flags are used on
    // the socket's executor.
    net::post(ws_.get_executor(), [self = shared_from_this(), frame = std::move(frame)]() mutable {
        self->enqueue(std::move(frame), true);
    });
}

void SocketSession::broadcast(const std::vector<std::shared_ptr<ChannelMember>>& members,
                              std::shared_ptr<const std::string> frame) {
    for (auto& m : members) {
        // Queued directly so that the event keeps its place among this socket's own replies: a
        // reply sent right after the broadcast follows it. A posted frame would land behind that
        // reply.
        if (m.get() == this) enqueue(frame, true);
        else m->deliver(frame);
    }
}

void SocketSession::send(std::string text) { send(std::make_shared<const std::string>(std::move(text))); }

void SocketSession::send(std::shared_ptr<const std::string> frame) { enqueue(std::move(frame), false); }

void SocketSession::enqueue(std::shared_ptr<const std::string> frame, bool droppable) {
    if (!open_ || closing_) return;
    if (queue_.size() >= kMaxQueuedFrames) {
        // A slow reader in a busy room keeps its connection and loses its oldest room events
        // (the frame being written, at the front, stays); replies to its own requests are never
        // dropped, so a socket whose replies pile up is closed.
        auto oldest =
            std::find_if(queue_.begin() + 1, queue_.end(), [](const Queued& q) { return q.droppable; });
        if (oldest == queue_.end()) {
            logWarn("closing a realtime socket that does not read its messages");
            closeWith(websocket::close_code::policy_error);
            return;
        }
        if (!warnedSlow_) {
            logWarn("a realtime socket reads too slowly: its oldest room events are dropped");
            warnedSlow_ = true;
        }
        queue_.erase(oldest);
    }
    queue_.push_back(Queued{std::move(frame), droppable});
    // A size of 1 means no write was running, so one is started; otherwise onWrite picks the frame
    // up in turn. Beast allows only one write at a time.
    if (queue_.size() == 1) doWrite();
}

void SocketSession::doWrite() {
    // The buffer only points into the string, so the frame stays at the front of the queue until
    // onWrite.
    ws_.async_write(net::buffer(*queue_.front().frame),
                    beast::bind_front_handler(&SocketSession::onWrite, shared_from_this()));
}

void SocketSession::onWrite(beast::error_code ec, std::size_t) {
    if (ec) {
        queue_.clear();
        return;
    }
    queue_.pop_front();
    // Once closing, frames still queued are left unsent.
    if (!queue_.empty() && !closing_) doWrite();
}

}  // namespace brightfield::hub
