/*
 * Runs a real HTTP or HTTPS server inside the test process. The constructor listens and starts an
 * accept thread, which gives each connection a thread of its own; there the request is read,
 * passed to the handler, and the ServerReply is written back as one response or as a stream of
 * filler. A mutex guards the thread list and the set of open descriptors, which those threads and
 * the destructor share. Shutdown has a fixed order: raise the stop flag, join the accept thread,
 * shut down open sockets, join the connection threads.
 */
#include "platform/nakama/beast_config.h"  // first: the game's Boost configuration

#include "test_http_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <set>

#include "platform/base/strings.h"

namespace testsupport {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct TestHttpServer::Impl {
    // Called on connection threads with no lock held, so calls for different clients can overlap.
    Handler handler;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::unique_ptr<asio::ssl::context> ssl;
    std::atomic<bool> stopping{false};
    std::thread acceptThread;
    std::mutex mutex;
    std::vector<std::thread> connections;
    // Descriptors of connections still being served, kept so the destructor can unblock their
    // reads and writes.
    std::set<int> openSockets;
    std::atomic<int>* requests = nullptr;

    void acceptLoop() {
        while (!stopping) {
            tcp::socket socket(io);
            beast::error_code ec;
            acceptor.accept(socket, ec);
            if (ec || stopping) break;
            std::lock_guard lock(mutex);
            // The descriptor and its thread are recorded under one lock, and serve() can't erase
            // the descriptor before it is inserted, because forget() needs the same lock.
            openSockets.insert(socket.native_handle());
            connections.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
        }
    }

    template <typename Stream>
    void exchange(Stream& stream) {
        beast::flat_buffer buffer;
        http::request<http::string_body> req;
        beast::error_code ec;
        http::read(stream, buffer, req, ec);
        if (ec) return;
        // Counted once a whole request has been read and before the handler runs, so failed
        // handshakes and the destructor's wake-up connection don't count.
        ++*requests;
        ServerRequest in;
        in.method = std::string(req.method_string());
        in.target = std::string(req.target());
        in.body = req.body();
        for (const auto& field : req) {
            // Assignment means that a repeated header keeps its last value: "X-A: 1" then "x-a: 2"
            // leaves "2" under "x-a".
            in.headers[platform::lower(std::string(field.name_string()))] = std::string(field.value());
        }
        ServerReply out = handler(in);
        // Sleeps in 10 ms steps to notice a stop quickly. The delay rounds up: 25 ms takes three
        // steps, about 30 ms.
        for (int waited = 0; waited < out.delayMs && !stopping; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (stopping) return;
        if (out.streamBytes > 0) {
            streamReply(stream, req.version(), out);
            return;
        }
        http::response<http::string_body> res{static_cast<http::status>(out.status), req.version()};
        res.set(http::field::server, "test");
        res.set(http::field::content_type, "text/plain");
        // set() replaces, so a reply can override the default Content-Type, and a name listed
        // twice keeps the last value.
        for (const auto& [n, v] : out.headers) res.set(n, v);
        res.body() = out.body;
        res.keep_alive(false);
        // A chunked reply carries no Content-Length; otherwise prepare_payload() fills it in from
        // the body.
        if (out.chunked) res.chunked(true);
        else res.prepare_payload();
        http::write(stream, res, ec);
    }

    // The header written by hand (Beast wants a whole body), then filler until the client
    // closes, the count is reached or the server stops.
    template <typename Stream>
    void streamReply(Stream& stream, unsigned version, const ServerReply& out) {
        http::response<http::empty_body> head{static_cast<http::status>(out.status), version};
        head.set(http::field::server, "test");
        head.set(http::field::content_type, "text/plain");
        for (const auto& [n, v] : out.headers) head.set(n, v);
        head.keep_alive(false);
        http::response_serializer<http::empty_body> serializer(head);
        beast::error_code ec;
        http::write_header(stream, serializer, ec);
        if (!ec && !out.body.empty()) asio::write(stream, asio::buffer(out.body), ec);
        const std::string filler(64 << 10, 'x');
        // The last write is cut to fit: for 100000 bytes it sends 65536, then 34464. A client that
        // hangs up makes a write fail, and ec ends the loop.
        for (size_t sent = 0; !ec && !stopping && sent < out.streamBytes; sent += filler.size())
            asio::write(stream, asio::buffer(filler.data(), std::min(filler.size(), out.streamBytes - sent)),
                        ec);
    }

    void serve(tcp::socket socket) {
        // Read before the socket is moved into the TLS stream, since a moved-from socket no longer
        // has the descriptor.
        int fd = socket.native_handle();
        if (ssl) {
            beast::ssl_stream<tcp::socket> stream(std::move(socket), *ssl);
            beast::error_code ec;
            stream.handshake(asio::ssl::stream_base::server, ec);
            if (!ec) {
                exchange(stream);
                stream.shutdown(ec);
            }
            // Must run while the stream still owns the descriptor. Once closed, the number could
            // be reused by a new connection, and this erase would drop the wrong entry.
            forget(fd);
            return;
        }
        exchange(socket);
        beast::error_code ec;
        socket.shutdown(tcp::socket::shutdown_send, ec);
        forget(fd);
    }

    void forget(int fd) {
        std::lock_guard lock(mutex);
        openSockets.erase(fd);
    }
};

TestHttpServer::TestHttpServer(Handler handler, std::optional<TlsIdentity> tls)
    : impl_(std::make_unique<Impl>()), tls_(tls.has_value()) {
    impl_->handler = std::move(handler);
    impl_->requests = &requests_;
    if (tls) {
        impl_->ssl = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        impl_->ssl->use_certificate_chain(asio::buffer(tls->certificatePem));
        impl_->ssl->use_private_key(asio::buffer(tls->privateKeyPem), asio::ssl::context::pem);
    }
    // Port 0 lets the system choose a free port; local_endpoint() reads the number back after the
    // bind.
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    port_ = impl_->acceptor.local_endpoint().port();
    // Started last, when the handler, TLS context and listening socket are ready for the loop to
    // use.
    impl_->acceptThread = std::thread([this] { impl_->acceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
    impl_->stopping = true;
    {
        // Wake the accept with a connection of our own, and every blocked read.
        beast::error_code ec;
        tcp::socket wake(impl_->io);
        wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
        // After this join no new connection can be added, so the sets taken below are final.
        impl_->acceptThread.join();
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(impl_->mutex);
        // Only shuts the socket down; closing is left to the connection thread that owns it.
        for (int fd : impl_->openSockets) ::shutdown(fd, SHUT_RDWR);
        threads.swap(impl_->connections);
    }
    // Joined without the lock, because each connection thread takes it in forget() before ending.
    for (auto& t : threads) t.join();
}

std::string TestHttpServer::url(const std::string& path, const std::string& host) const {
    return std::string(tls_ ? "https://" : "http://") + host + ":" + std::to_string(port_) + path;
}

ServerReply endlessReply(size_t bytes) {
    ServerReply reply(200);
    // Zero bytes would not stream: exchange() then sends an ordinary response with a length.
    reply.streamBytes = bytes;
    return reply;
}

uint16_t unusedPort() {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    uint16_t port = acceptor.local_endpoint().port();
    acceptor.close();
    return port;
}

}  // namespace testsupport
