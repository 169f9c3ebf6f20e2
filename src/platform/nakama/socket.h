#pragma once
// The Nakama realtime socket: a WebSocket (ws:// or wss://) run by a worker thread.
// Replies and pushed events wait in a queue until the owner calls poll() on the main
// thread (once per frame); every callback runs there, never on the worker.
//
//   Socket socket;
//   socket.onChannelMessage([](const ChannelMessage& m) { ... });
//   socket.connect("http", "127.0.0.1", 7350, session.token(), onOpen, onError);
//   socket.joinChat("ROOM", ChannelType::Room, false, false, onChannel, onError);
//   ... each frame: socket.poll();
//
// Requests made while the connection is being opened are sent once it is open. A request
// gets exactly one of its two callbacks: the reply, or an Error (server error envelope,
// timeout, closed socket, message too large, not connected). Calls are made on the owner's
// thread only; a callback may make new calls but must not destroy the socket.
#include "platform/nakama/types.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::nakama {

struct SocketOptions {
    bool verifyPeer = true;        // wss: check the server's certificate and host name
    std::string caFile;            // wss: trusted certificates (PEM); empty = system store
    double connectTimeout = 10.0;  // seconds for TCP + TLS + WebSocket handshake
    double requestTimeout = 10.0;  // seconds a request waits for its reply; <= 0: forever
};

class Socket {
public:
    // The server drops a message over this many bytes (close 1009); such a message is
    // refused here instead.
    static constexpr size_t maxMessageBytes = 4096;

    explicit Socket(SocketOptions options = {});
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // scheme: "http"/"ws" (plain) or "https"/"wss" (TLS). Opens
    // /ws?lang=en&status=false&token=TOKEN. A socket that is already open is closed first.
    void connect(const std::string& scheme, const std::string& host, int port, const std::string& token,
                 std::function<void()> onOpen, ErrorCallback onError);
    // Closes the connection; pending requests fail with Kind::Closed. onDisconnect is not
    // called for a close asked for here.
    void close();
    bool isConnected() const;   // open (the handshake has completed and no close seen)
    bool isConnecting() const;  // connect() called, handshake not done yet

    void joinChat(const std::string& target, ChannelType type, bool persistence, bool hidden,
                  std::function<void(const Channel&)> onJoined, ErrorCallback onError);
    void leaveChat(const std::string& channelId, std::function<void()> onLeft, ErrorCallback onError);
    // content: a JSON object as text.
    void writeChatMessage(const std::string& channelId, const std::string& content,
                          std::function<void(const ChannelMessageAck&)> onAck, ErrorCallback onError);
    // The reply's payload text ("" when the function returned nothing).
    void rpc(const std::string& id, const std::string& payload,
             std::function<void(const std::string& payload)> onReply, ErrorCallback onError);
    void ping(std::function<void()> onPong, ErrorCallback onError);

    void onChannelPresence(std::function<void(const ChannelPresenceEvent&)> handler);
    void onChannelMessage(std::function<void(const ChannelMessage&)> handler);
    // The connection was lost (server close, network fault) after it had opened.
    void onDisconnect(std::function<void(const Error&)> handler);

    // Runs the callbacks of everything that arrived since the last poll, and fails requests
    // whose time is up. Call once per frame.
    void poll();

    size_t pendingRequests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::nakama
