#include "hub/http/server.h"

#include <optional>

#include "hub/core/log.h"
#include "hub/http/api.h"
#include "hub/http/router.h"
#include "hub/realtime/socket_session.h"
#include "hub/services/services.h"

namespace brightfield::hub {
namespace {

constexpr auto kIdleTimeout = std::chrono::seconds(60);

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, Services& services) : stream_(std::move(socket)), services_(services) {
        beast::error_code ec;
        auto remote = stream_.socket().remote_endpoint(ec);
        if (!ec) {
            client_.ip = remote.address().to_string();
            client_.port = remote.port();
        }
    }

    void run() {
        net::dispatch(stream_.get_executor(),
                      beast::bind_front_handler(&HttpSession::doRead, shared_from_this()));
    }

private:
    void doRead() {
        parser_.emplace();
        parser_->header_limit(16 * 1024);
        parser_->body_limit(services_.images.maxRequestBytes());
        stream_.expires_after(kIdleTimeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&HttpSession::onHeader, shared_from_this()));
    }

    void onHeader(beast::error_code ec, std::size_t) {
        if (ec) return fail(ec);
        auto& header = parser_->get();
        const size_t limit = bodyLimitFor(services_, header.target());
        if (auto length = parser_->content_length(); length && *length > limit) {
            Request stub;
            stub.version(header.version());
            stub.keep_alive(false);
            return write(makeResponse(stub, http::status::payload_too_large, "Request body too large\n",
                                      "text/plain"));
        }
        parser_->body_limit(limit);
        if (beast::iequals(header[http::field::expect], "100-continue")) {
            auto cont =
                std::make_shared<http::response<http::empty_body>>(http::status::continue_, header.version());
            http::async_write(stream_, *cont,
                              [self = shared_from_this(), cont](beast::error_code e, std::size_t) {
                                  if (e) return self->fail(e);
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&HttpSession::onRead, shared_from_this()));
    }

    void onRead(beast::error_code ec, std::size_t) {
        if (ec == http::error::body_limit) {
            Request stub;
            stub.keep_alive(false);
            return write(makeResponse(stub, http::status::payload_too_large, "Request body too large\n",
                                      "text/plain"));
        }
        if (ec) return fail(ec);
        Request req = parser_->release();

        if (websocket::is_upgrade(req)) {
            Target target = parseTarget(req.target());
            if (target.path != "/ws")
                return write(makeResponse(req, http::status::not_found, "Not Found\n", "text/plain"));
            const std::string* token = target.first("token");
            std::optional<TokenClaims> claims;
            if (token && !token->empty()) claims = api::verifySession(services_, *token);
            if (!claims) {
                req.keep_alive(false);
                return write(
                    makeResponse(req, http::status::unauthorized,
                                 token && !token->empty() ? "Auth token invalid" : "Auth token required",
                                 "text/plain; charset=utf-8"));
            }
            if (const std::string* format = target.first("format"); format && *format != "json") {
                req.keep_alive(false);
                return write(makeResponse(req, http::status::bad_request, "Invalid format parameter",
                                          "text/plain; charset=utf-8"));
            }
            const std::string* lang = target.first("lang");
            // status=true (as Go reads a boolean: 1, t, T, TRUE, true, True) shows the user online.
            const std::string* status = target.first("status");
            const bool showStatus = status && (*status == "1" || *status == "t" || *status == "T" ||
                                               *status == "TRUE" || *status == "true" || *status == "True");
            stream_.expires_never();
            auto socket = std::make_shared<SocketSession>(
                stream_.release_socket(),
                RealtimeServices{services_.channels, services_.statuses, services_.channelMessages,
                                 services_.accounts, services_.runtime},
                std::move(*claims), client_, lang ? *lang : "en", showStatus);
            socket->start(std::move(req));
            return;
        }

        write(route(services_, req, client_));
    }

    void write(Response res) {
        auto shared = std::make_shared<Response>(std::move(res));
        const bool close = !shared->keep_alive();
        http::async_write(stream_, *shared,
                          [self = shared_from_this(), shared, close](beast::error_code ec, std::size_t) {
                              if (ec) return self->fail(ec);
                              if (close) {
                                  beast::error_code ignored;
                                  self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                                  return;
                              }
                              self->doRead();
                          });
    }

    void fail(beast::error_code ec) {
        if (ec == http::error::end_of_stream) {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        }
        // Timeouts, resets and malformed requests just end the connection.
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Services& services_;
    ClientInfo client_;
};

}  // namespace

tcp::acceptor bindAcceptor(net::io_context& ioc, const std::string& address, uint16_t port) {
    beast::error_code ec;
    auto ip = net::ip::make_address(address, ec);
    if (ec) throw std::runtime_error("invalid listen address \"" + address + "\"");
    tcp::endpoint endpoint(ip, port);
    tcp::acceptor acceptor(ioc);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                                 ec.message());
    return acceptor;
}

Listener::Listener(net::io_context& ioc, Services& services, tcp::acceptor&& acceptor)
    : ioc_(ioc), acceptor_(std::move(acceptor)), services_(services) {}

void Listener::start() { doAccept(); }

void Listener::close() {
    beast::error_code ignored;
    acceptor_.close(ignored);
}

void Listener::doAccept() {
    acceptor_.async_accept(net::make_strand(ioc_),
                           beast::bind_front_handler(&Listener::onAccept, shared_from_this()));
}

void Listener::onAccept(beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
    if (!ec) {
        socket.set_option(tcp::no_delay(true), ec);
        std::make_shared<HttpSession>(std::move(socket), services_)->run();
    }
    doAccept();
}

}  // namespace brightfield::hub
