#pragma once
// One listening port for everything: HTTP/1.1 with keep-alive, and the upgrade to the
// realtime socket on /ws. At most a fixed number of connections are open at once; each phase of
// a request (waiting, header, body, reply) has its own time-out.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "hub/net/connection_slots.h"
#include "hub/net/types.h"

namespace brightfield::hub {

struct Services;

// A bound, listening acceptor; throws std::runtime_error naming the address on failure.
tcp::acceptor bindAcceptor(net::io_context& ioc, const std::string& address, uint16_t port);

class Listener : public std::enable_shared_from_this<Listener> {
public:
    // Accepts on `ioc`; each accepted connection runs on the next of `loops` in turn.
    Listener(net::io_context& ioc, std::vector<net::io_context*> loops, Services& services,
             tcp::acceptor&& acceptor, size_t maxConnections);
    void start();
    void close();

private:
    void doAccept();
    void onAccept(beast::error_code ec, tcp::socket socket);

    net::io_context& ioc_;
    std::vector<net::io_context*> loops_;
    size_t nextLoop_ = 0;  // used only by the accepting handlers, which run one at a time
    tcp::acceptor acceptor_;
    Services& services_;
    ConnectionSlots slots_;
    std::shared_ptr<void> slot_;     // taken for the accept in progress
    net::steady_timer backoff_;      // while the process is out of descriptors
    std::atomic<bool> full_{false};  // every slot taken (said once in the log)
    int refusedInSpell_ = 0;         // accepts that failed for want of descriptors, in a row
};

}  // namespace brightfield::hub
