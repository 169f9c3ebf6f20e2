#pragma once
// One listening port for everything: HTTP/1.1 with keep-alive, and the upgrade to the
// realtime socket on /ws.
#include <memory>
#include <string>

#include "hub/net/types.h"

namespace brightfield::hub {

struct Services;

// A bound, listening acceptor; throws std::runtime_error naming the address on failure.
tcp::acceptor bindAcceptor(net::io_context& ioc, const std::string& address, uint16_t port);

class Listener : public std::enable_shared_from_this<Listener> {
public:
    Listener(net::io_context& ioc, Services& services, tcp::acceptor&& acceptor);
    void start();
    void close();

private:
    void doAccept();
    void onAccept(beast::error_code ec, tcp::socket socket);

    net::io_context& ioc_;
    tcp::acceptor acceptor_;
    Services& services_;
};

}  // namespace brightfield::hub
