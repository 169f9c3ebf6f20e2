#pragma once
// One realtime socket (/ws): reads JSON envelopes of the real server's realtime API and hands
// each to its handler (hub/realtime/dispatch.h), queues the frames it sends, and leaves its
// rooms when it closes. Handlers read the socket's session and rooms through it. A socket is
// closed when its session token expires; one that reads too slowly loses its oldest room events
// instead of its connection.
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hub/auth/accounts.h"
#include "hub/auth/tokens.h"
#include "hub/net/rate_limit.h"
#include "hub/net/types.h"
#include "hub/realtime/channels.h"
#include "hub/realtime/socket_bounds.h"
#include "hub/realtime/status.h"
#include "hub/runtime/runtime.h"
#include "hub/storage/channel_messages.h"

namespace brightfield::hub {

// The hub's parts that every realtime socket shares.
struct RealtimeServices {
    ChannelRegistry& channels;
    StatusRegistry& statuses;
    ChannelMessages& history;  // the messages of rooms joined with persistence
    Accounts& accounts;
    Runtime& runtime;
    RateLimiter& rates;  // the requests each account may make
};

class SocketSession : public ChannelMember, public std::enable_shared_from_this<SocketSession> {
public:
    static constexpr size_t kMaxMessageBytes = 4096;

    // `status`: the socket shows its user online from the start, with an empty status, as the
    // connect parameter status=true asks.
    SocketSession(tcp::socket&& socket, RealtimeServices services, TokenClaims claims, ClientInfo client,
                  std::string lang, bool status = false);
    ~SocketSession() override;

    // Before start: the slots this socket holds and its room limit.
    void bound(SocketBounds bounds) { bounds_ = std::move(bounds); }
    void start(Request request);
    void deliver(std::shared_ptr<const std::string> frame) override;

    // For the message handlers, on the socket's strand.
    ChannelRegistry& channels() { return services_.channels; }
    StatusRegistry& statuses() { return services_.statuses; }
    ChannelMessages& history() { return services_.history; }
    Accounts& accounts() { return services_.accounts; }
    Runtime& runtime() { return services_.runtime; }
    RateLimiter& rates() { return services_.rates; }
    const TokenClaims& claims() const { return claims_; }
    const ClientInfo& client() const { return client_; }
    const std::string& lang() const { return lang_; }
    const std::string& sessionId() const { return sessionId_; }
    std::set<std::string>& rooms() { return rooms_; }  // the rooms this socket joined
    size_t maxRooms() const { return bounds_.maxRooms; }
    // Queues a direct reply; dropped once the socket is closing. A socket whose replies pile up
    // unread is closed.
    void send(std::string text);
    void send(std::shared_ptr<const std::string> frame);
    // Hands `frame` to every one of `members`; this socket's own copy is queued at once, after
    // what it has sent so far.
    void broadcast(const std::vector<std::shared_ptr<ChannelMember>>& members,
                   std::shared_ptr<const std::string> frame);
    // Leaves every room, drops the socket's status and follows, and sends the close frame;
    // later sends are dropped.
    void closeWith(websocket::close_code code);

private:
    void onAccept(beast::error_code ec);
    void doRead();
    void onRead(beast::error_code ec, std::size_t bytes);
    // Queues a frame; a room event (`droppable`) may give way to newer ones when the queue is full.
    void enqueue(std::shared_ptr<const std::string> frame, bool droppable);
    void doWrite();
    void onWrite(beast::error_code ec, std::size_t bytes);
    void leaveAll();
    bool expired() const;
    void closeWhenExpired();
    void stopTimers();

    struct Queued {
        std::shared_ptr<const std::string> frame;
        bool droppable = false;
    };

    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::deque<Queued> queue_;  // the front is being written
    RealtimeServices services_;
    TokenClaims claims_;
    ClientInfo client_;
    std::string lang_;
    std::string sessionId_;
    std::set<std::string> rooms_;
    bool status_ = false;
    bool open_ = false;
    bool closing_ = false;
    net::steady_timer expiry_;  // the session token's end
    SocketBounds bounds_;
    bool warnedSlow_ = false;
};

}  // namespace brightfield::hub
