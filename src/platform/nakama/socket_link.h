#pragma once
// The worker-thread side of the realtime socket: one WebSocket connection (plain or TLS)
// driven by Boost.Beast on the socket's io_context. It reports what happens through a sink
// called on the worker thread; the socket queues those events for the main thread.
#include "platform/nakama/beast_config.h"
#include "platform/nakama/types.h"

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::nakama {

struct SocketEvent {
    enum class Type { Opened, Message, Closed };
    Type type = Type::Closed;
    uint64_t generation = 0;
    std::string text;  // Message: the frame's text
    Error error;       // Closed: why
};

struct LinkConfig {
    bool tls = false;
    std::string host;
    int port = 0;
    std::string target;  // path and query of the handshake request (holds the token: never log)
    bool verifyPeer = true;
    std::string caFile;
    double connectTimeout = 10.0;
    uint64_t generation = 0;
};

class SocketLink {
public:
    virtual ~SocketLink() = default;
    virtual void start() = 0;
    // Queued until the handshake completes; written one after the other.
    virtual void send(std::string text) = 0;
    // WebSocket close handshake, bounded by timeoutSeconds; aborts a connection attempt.
    virtual void close(double timeoutSeconds) = 0;
    virtual uint64_t generation() const = 0;
};

// Every method is called on the io_context's thread, and so is the sink.
std::shared_ptr<SocketLink> makeSocketLink(boost::asio::io_context& ioc, LinkConfig config,
                                           std::function<void(SocketEvent)> sink);

}  // namespace platform::nakama
