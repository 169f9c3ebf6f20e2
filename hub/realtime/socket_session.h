#pragma once
// One realtime socket (/ws): JSON envelopes of the real server's realtime API — ping, room
// channel join/leave/message with presence events, and RPC calls.
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "hub/auth/tokens.h"
#include "hub/http/types.h"
#include "hub/realtime/channels.h"

namespace brightfield::hub {

struct Services;

class SocketSession : public ChannelMember, public std::enable_shared_from_this<SocketSession> {
public:
    static constexpr size_t kMaxMessageBytes = 4096;

    SocketSession(tcp::socket&& socket, Services& services, TokenClaims claims, ClientInfo client, std::string lang);
    ~SocketSession() override;

    void start(Request request);
    void deliver(std::shared_ptr<const std::string> frame) override;

private:
    void onAccept(beast::error_code ec);
    void doRead();
    void onRead(beast::error_code ec, std::size_t bytes);
    // False: the envelope was not acceptable and the socket is closing.
    bool handle(std::string_view text);
    void send(std::string text);
    void send(std::shared_ptr<const std::string> frame);
    void doWrite();
    void onWrite(beast::error_code ec, std::size_t bytes);
    void closeWith(websocket::close_code code);
    void leaveAll();

    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    Services& services_;
    TokenClaims claims_;
    ClientInfo client_;
    std::string lang_;
    std::string sessionId_;
    std::set<std::string> rooms_;
    bool open_ = false;
    bool closing_ = false;
};

}  // namespace brightfield::hub
