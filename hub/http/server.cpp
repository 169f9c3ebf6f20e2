/*
 * Accepts connections, serves HTTP on them and hands realtime upgrades over to a SocketSession.
 * The Listener takes a slot, accepts one socket onto one of the loops and starts an HttpSession,
 * which lives as long as a pending handler holds a shared_ptr to it. The session goes through
 * header, body, route() and write, then starts over while the connection is kept alive. Each step
 * sets its own time-out. An error starts no further operation, so the session is destroyed and
 * gives back its slot.
 */
#include "hub/http/server.h"

#include <optional>

#include "hub/core/log.h"
#include "hub/http/api.h"
#include "hub/http/router.h"
#include "hub/realtime/socket_session.h"
#include "hub/services/services.h"

namespace brightfield::hub {
namespace {

using Seconds = std::chrono::seconds;

// A reply on its way out, written a piece at a time so that each piece has its own time-out.
struct Outgoing {
    // The serializer refers to res, so res must be declared before it and the object must stay
    // where it is; write() keeps it behind a shared_ptr for that reason.
    explicit Outgoing(Response&& r) : res(std::move(r)), serializer(res) {}
    Response res;
    http::response_serializer<http::string_body> serializer;
};

// Serves one connection's requests strictly in turn: the next is read only after the last reply is
// fully written, and pipelined bytes wait in buffer_.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, Services& services, std::shared_ptr<void> slot)
        : stream_(std::move(socket)), services_(services), slot_(std::move(slot)) {
        // With an error code, a peer that is already gone leaves client_ unset where the other
        // overload would throw.
        beast::error_code ec;
        auto remote = stream_.socket().remote_endpoint(ec);
        if (!ec) {
            client_.ip = remote.address().to_string();
            client_.port = remote.port();
        }
    }

    void run() {
        // Not possible from the constructor, as shared_from_this() needs an owning shared_ptr. The
        // dispatch brings the first read onto the connection's own loop, since the caller may be
        // on another thread.
        net::dispatch(stream_.get_executor(),
                      beast::bind_front_handler(&HttpSession::readHeader, shared_from_this()));
    }

private:
    const Options& options() const { return services_.options; }

    // A kept-alive connection waits up to the idle time-out for the first byte of its next
    // request, then has the header time-out for the rest of the header.
    void doRead() {
        // Part of the next request is already here, and waiting for more bytes could stall a
        // client that has sent everything.
        if (buffer_.size() > 0) return readHeader();
        stream_.expires_after(Seconds(options().idleTimeout));
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (ec) return self->fail(ec);
                                    self->buffer_.commit(n);
                                    self->readHeader();
                                });
    }

    void readHeader() {
        // A parser handles one message, so each request gets a new one.
        parser_.emplace();
        parser_->header_limit(16 * 1024);
        // The target is not known yet, so the upload limit stands until onHeader() sets the
        // request's own.
        parser_->body_limit(services_.images.maxRequestBytes());
        stream_.expires_after(Seconds(options().headerTimeout));
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&HttpSession::onHeader, shared_from_this()));
    }

    void onHeader(beast::error_code ec, std::size_t) {
        if (ec) return fail(ec);
        auto& header = parser_->get();
        const size_t limit = bodyLimitFor(services_, header.target());
        // Refuses a declared length before the body is read: 300 KiB for a sign-in is over its 256
        // KiB.
        if (auto length = parser_->content_length(); length && *length > limit) {
            Request stub;
            stub.version(header.version());
            // The body stays unread, and on a kept connection its bytes would be taken for the
            // next request.
            stub.keep_alive(false);
            return write(makeResponse(stub, http::status::payload_too_large, "Request body too large\n",
                                      "text/plain"));
        }
        // Still needed for a chunked body, which declares no length; going over it reaches
        // onRead() as body_limit.
        parser_->body_limit(limit);
        // Such a client holds its body back until told to go on, so readBody() waits until this
        // interim reply is written.
        if (beast::iequals(header[http::field::expect], "100-continue")) {
            auto cont =
                std::make_shared<http::response<http::empty_body>>(http::status::continue_, header.version());
            stream_.expires_after(Seconds(options().writeTimeout));
            // The write refers to the message until it completes, so the handler holds cont to
            // keep it alive.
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
        stream_.expires_after(Seconds(options().bodyTimeout));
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
        // Moves the message out; the parser is not used again until readHeader() replaces it.
        Request req = parser_->release();

        // All checks come before the WebSocket handshake, so a refusal is still an ordinary HTTP
        // reply.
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
            // A missing format counts as json; any other value is refused.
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
            // Lifts the HTTP deadline before the socket leaves stream_. After release_socket()
            // this session has no connection, so the branch must return without another read or
            // write.
            stream_.expires_never();
            auto socket = std::make_shared<SocketSession>(
                stream_.release_socket(),
                RealtimeServices{services_.channels, services_.statuses, services_.channelMessages,
                                 services_.accounts, services_.runtime, services_.rates},
                std::move(*claims), client_, lang ? *lang : "en", showStatus);
            // The claims were moved into the socket, so the user id is read back from there. The
            // connection's slot goes along and stays taken after this session ends.
            socket->bound(SocketBounds{std::move(slot_), services_.userSockets.take(socket->claims().userId),
                                       size_t(options().maxRoomsPerSocket)});
            socket->start(std::move(req));
            return;
        }

        // route() runs to its end on the loop's thread, and the loop's other connections wait
        // meanwhile.
        write(route(services_, req, client_));
    }

    void write(Response res) { writeSome(std::make_shared<Outgoing>(std::move(res))); }

    // Each piece the client takes restarts the write time-out; a client that takes nothing for
    // that long has its connection closed, and the reply is dropped with it.
    void writeSome(std::shared_ptr<Outgoing> out) {
        stream_.expires_after(Seconds(options().writeTimeout));
        // Sends what the socket takes now. Holding out in the handler keeps the message and its
        // serializer alive between pieces.
        http::async_write_some(
            stream_, out->serializer, [self = shared_from_this(), out](beast::error_code ec, std::size_t) {
                if (ec == beast::error::timeout)
                    logDebug("dropped a reply to " + self->client_.ip + " that was not read for " +
                             std::to_string(self->options().writeTimeout) + " s");
                if (ec) return self->fail(ec);
                if (!out->serializer.is_done()) return self->writeSome(out);
                // Ends the sending side once the reply is out. No new operation starts, so the
                // session and its socket go when this handler returns.
                if (!out->res.keep_alive()) {
                    beast::error_code ignored;
                    self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                    return;
                }
                self->doRead();
            });
    }

    void fail(beast::error_code ec) {
        // The client closed its side between requests, which is the normal end of a kept-alive
        // connection.
        if (ec == http::error::end_of_stream) {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        }
        // Timeouts, resets and malformed requests just end the connection.
    }

    beast::tcp_stream stream_;
    // Kept across requests, because a read may also bring in the start of the next one.
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Services& services_;
    ClientInfo client_;
    std::shared_ptr<void> slot_;  // this connection's place among the open ones
};

// Tells shortages that last until something is freed from errors of a single connection. ENFILE is
// the system-wide file limit, no_descriptors the process's own.
bool outOfDescriptors(const beast::error_code& ec) {
    return ec == net::error::no_descriptors || ec == beast::error_code(ENFILE, beast::system_category()) ||
           ec == net::error::no_buffer_space || ec == net::error::no_memory;
}

}  // namespace

tcp::acceptor bindAcceptor(net::io_context& ioc, const std::string& address, uint16_t port) {
    beast::error_code ec;
    auto ip = net::ip::make_address(address, ec);
    if (ec) throw std::runtime_error("invalid listen address \"" + address + "\"");
    tcp::endpoint endpoint(ip, port);
    tcp::acceptor acceptor(ioc);
    acceptor.open(endpoint.protocol(), ec);
    // Has to be set before bind() to let a restarted hub take the port while old connections
    // linger. Each step runs only if the last one worked, so ec keeps the first error.
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                                 ec.message());
    return acceptor;
}

Listener::Listener(net::io_context& ioc, std::vector<net::io_context*> loops, Services& services,
                   tcp::acceptor&& acceptor, size_t maxConnections)
    : ioc_(ioc),
      loops_(std::move(loops)),
      acceptor_(std::move(acceptor)),
      services_(services),
      slots_(maxConnections),
      backoff_(ioc) {
    // Without separate loops connections run on the accepting one; doAccept() also needs a list
    // that is not empty for its modulo.
    if (loops_.empty()) loops_.push_back(&ioc_);
}

void Listener::start() { doAccept(); }

void Listener::close() {
    slots_.stop();
    beast::error_code ignored;
    // Cancelling the timer and closing the acceptor complete their handlers with an error, and
    // neither then accepts again.
    backoff_.cancel();
    acceptor_.close(ignored);
}

// Keeps one accept pending at a time and takes the slot before accepting, so a connection is never
// accepted without a place for it.
void Listener::doAccept() {
    if (!acceptor_.is_open()) return;
    // Every slot taken: accept nothing until one frees; new connections wait in the kernel.
    auto slot = slots_.take([weak = weak_from_this()] {
        if (auto self = weak.lock()) net::post(self->acceptor_.get_executor(), [self] { self->doAccept(); });
    });
    if (!slot) {
        // Warns once per spell. With 4096 slots, the flag is cleared again when fewer than 3072
        // are in use.
        if (!full_.exchange(true))
            logWarn("all " + std::to_string(slots_.capacity()) +
                    " connections are open: new ones wait until one closes");
        return;
    }
    // A spell of being full ends once a quarter of the slots are free again.
    if (slots_.inUse() < slots_.capacity() * 3 / 4) full_ = false;
    // One member is enough to carry the slot to onAccept(), as no second accept starts before
    // that.
    slot_ = std::move(slot);
    // A loop is run by one thread, so its connections' handlers never run at once.
    net::io_context& loop = *loops_[nextLoop_++ % loops_.size()];
    // The new socket belongs to the chosen loop, taken in turn: with three loops 0, 1, 2, 0.
    acceptor_.async_accept(loop, beast::bind_front_handler(&Listener::onAccept, shared_from_this()));
}

void Listener::onAccept(beast::error_code ec, tcp::socket socket) {
    // Moved into a local first, so each early return below gives the slot back.
    std::shared_ptr<void> slot = std::move(slot_);
    if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
    if (outOfDescriptors(ec)) {
        // Accepting again at once would fail again at once: wait a little, and say so once
        // for the whole spell.
        if (refusedInSpell_++ == 0) logWarn("cannot accept a connection (" + ec.message() + "): waiting");
        // Given back for the length of the wait; doAccept() takes a new one afterwards.
        slot.reset();
        backoff_.expires_after(std::chrono::milliseconds(100));
        backoff_.async_wait([self = shared_from_this()](beast::error_code e) {
            if (!e) self->doAccept();
        });
        return;
    }
    if (!ec) {
        if (refusedInSpell_ > 0) {
            logInfo("accepting connections again (" + std::to_string(refusedInSpell_) + " attempts waited)");
            refusedInSpell_ = 0;
        }
        // Sends small replies at once instead of holding them to fill a packet; a failure here is
        // ignored.
        socket.set_option(tcp::no_delay(true), ec);
        std::make_shared<HttpSession>(std::move(socket), services_, std::move(slot))->run();
    }
    // Other errors concern just the one connection, so accepting goes on without a wait.
    doAccept();
}

}  // namespace brightfield::hub
