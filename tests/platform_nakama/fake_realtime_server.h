#pragma once
// A small realtime server for socket tests: WebSocket on loopback that answers the envelopes
// the game uses the way a Nakama server does (ping, channel_join/leave, channel_message_send,
// rpc, errors with cid, presence events, 4096-byte limit, 401 for a bad token).
// The token is not a JWT here: a session's user id is "user-" + token and its username the token.
// The token "bad" is refused. RPC ids: "echo" returns its payload, "silent" never answers.
#include <memory>
#include <string>
#include <vector>

namespace fake {

class RealtimeServer {
public:
    RealtimeServer();
    ~RealtimeServer();
    int port() const;
    // Request targets of the handshakes seen so far.
    std::vector<std::string> targets() const;
    int openSessions() const;
    // Sends a raw text frame to every open session.
    void pushToAll(const std::string& text);
    // Drops every connection without a close handshake.
    void dropAll();
    // Closes every connection with a close frame (code 1001).
    void closeAll();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace fake
