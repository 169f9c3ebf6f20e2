/*
 * Runs one WebSocket connection as a chain of asynchronous steps: resolve, TCP connect, TLS
 * handshake if asked for, WebSocket handshake, then a read loop beside a one-at-a-time write
 * queue. Each handler starts the next step or ends the link through finish(), which emits the
 * Closed event. The state flags carry no lock, so start(), send() and close() must run on the
 * io_context's thread. Pending handlers hold a shared_ptr to the link, which keeps it alive until
 * they have run.
 */
#include "platform/nakama/beast_config.h"  // first: before any Boost header

#include "platform/nakama/socket_link.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <deque>
#include <optional>
#include <type_traits>

namespace platform::nakama {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

using Sink = std::function<void(SocketEvent)>;

// Zero or negative seconds become 1 ms, so a timeout of 0 expires almost at once instead of
// meaning no limit; 2.5 gives 2500 ms.
std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(s > 0 ? s : 0.001));
}

Error networkError(const std::string& what, const beast::error_code& ec) {
    Error e;
    e.kind = ec == beast::error::timeout ? Error::Kind::Timeout : Error::Kind::Network;
    e.message = what + ": " + ec.message();
    return e;
}

// Tls picks the stream type at compile time. A link must be owned by a shared_ptr, since its
// handlers call shared_from_this().
template <bool Tls>
class Link final : public SocketLink, public std::enable_shared_from_this<Link<Tls>> {
    using Ws = std::conditional_t<Tls, websocket::stream<beast::ssl_stream<beast::tcp_stream>>,
                                  websocket::stream<beast::tcp_stream>>;

public:
    Link(asio::io_context& ioc, LinkConfig config, Sink sink, std::shared_ptr<ssl::context> ctx,
         std::string setupError)
        : config_(std::move(config)),
          sink_(std::move(sink)),
          ctx_(std::move(ctx)),
          setupError_(std::move(setupError)),
          resolver_(ioc) {
        if constexpr (Tls) ws_.emplace(ioc, *ctx_);
        else ws_.emplace(ioc);
    }

    uint64_t generation() const override { return config_.generation; }

    void start() override {
        // A certificate problem found while the link was built is reported here, so the owner gets
        // it as a Closed event like other failures.
        if (!setupError_.empty()) {
            finish(Error{Error::Kind::Network, 0, 0, setupError_});
            return;
        }
        resolver_.async_resolve(
            config_.host, std::to_string(config_.port),
            [self = this->shared_from_this()](beast::error_code ec, tcp::resolver::results_type r) {
                self->onResolve(ec, std::move(r));
            });
    }

    void send(std::string text) override {
        if (finished_ || closing_) return;
        outbox_.push_back(std::move(text));
        // Only an open link with no write under way starts one here; otherwise onHandshake() or
        // onWrite() picks the text up.
        if (open_ && !writing_) doWrite();
    }

    void close(double timeoutSeconds) override {
        if (closing_ || finished_) return;
        closing_ = true;
        if (writing_) outbox_.resize(1);  // the frame being written stays alive until its handler runs
        else outbox_.clear();
        // Before the handshake is done, closing the resolver and the TCP socket makes the pending
        // step complete, and its handler sees closing_ and reports Closed.
        if (!open_) {
            resolver_.cancel();
            beast::get_lowest_layer(*ws_).close();
            return;
        }
        websocket::stream_base::timeout t;
        // In Beast this limit also bounds the closing handshake, so a silent server cannot hold
        // the link open.
        t.handshake_timeout = seconds(timeoutSeconds);
        t.idle_timeout = websocket::stream_base::none();
        t.keep_alive_pings = false;
        ws_->set_option(t);
        ws_->async_close(websocket::close_code::normal, [self = this->shared_from_this()](beast::error_code) {
            // the read loop ends with the close and reports it
        });
    }

private:
    void finish(Error error) {
        // Later calls are ignored, so the sink gets at most one Closed event.
        if (finished_) return;
        finished_ = true;
        open_ = false;
        SocketEvent e;
        e.type = SocketEvent::Type::Closed;
        e.generation = config_.generation;
        e.error = std::move(error);
        sink_(std::move(e));
    }

    Error closedWhileOpening() const { return Error{Error::Kind::Closed, 0, 0, "socket closed"}; }

    void onResolve(beast::error_code ec, tcp::resolver::results_type results) {
        // closing_ is tested before ec because close() may come after the lookup succeeded but
        // before this handler ran; going on would open an unwanted connection.
        if (closing_) return finish(closedWhileOpening());
        if (ec) return finish(networkError("cannot resolve " + config_.host, ec));
        // The full connectTimeout is granted anew to each step: here, for TLS and for the
        // WebSocket handshake. The lookup before it has no timer.
        beast::get_lowest_layer(*ws_).expires_after(seconds(config_.connectTimeout));
        beast::get_lowest_layer(*ws_).async_connect(
            results, [self = this->shared_from_this()](beast::error_code ec, const tcp::endpoint&) {
                self->onConnect(ec);
            });
    }

    void onConnect(beast::error_code ec) {
        if (closing_) return finish(closedWhileOpening());
        if (ec) return finish(networkError("cannot connect to " + config_.host, ec));
        if constexpr (Tls) {
            auto& stream = ws_->next_layer();
            // The name travels in the client's first TLS message, so it must be set before the
            // handshake; a server with several host names picks its certificate by it.
            if (!SSL_set_tlsext_host_name(stream.native_handle(), config_.host.c_str()))
                return finish(Error{Error::Kind::Network, 0, 0, "cannot set the TLS server name"});
            if (config_.verifyPeer) {
                stream.set_verify_mode(ssl::verify_peer);
                // Chain verification alone would accept a trusted certificate issued for another
                // host; this callback also matches the name.
                stream.set_verify_callback(ssl::host_name_verification(config_.host));
            } else {
                stream.set_verify_mode(ssl::verify_none);
            }
            beast::get_lowest_layer(*ws_).expires_after(seconds(config_.connectTimeout));
            stream.async_handshake(ssl::stream_base::client, [self = this->shared_from_this()](
                                                                 beast::error_code ec) { self->onTls(ec); });
        } else {
            webSocketHandshake();
        }
    }

    void onTls(beast::error_code ec) {
        if (closing_) return finish(closedWhileOpening());
        if (ec) return finish(networkError("TLS handshake failed", ec));
        webSocketHandshake();
    }

    void webSocketHandshake() {
        // The WebSocket stream keeps its own timers from here on; a TCP deadline left running
        // could cut the connection after it has opened.
        beast::get_lowest_layer(*ws_).expires_never();
        websocket::stream_base::timeout t;
        t.handshake_timeout = seconds(config_.connectTimeout);
        // With pings on, Beast pings a quiet peer after half this time, 30 s, so an idle but
        // healthy connection stays up; 60 s of silence fails the read.
        t.idle_timeout = std::chrono::seconds(60);
        t.keep_alive_pings = true;
        ws_->set_option(t);
        ws_->set_option(websocket::stream_base::decorator(
            [](websocket::request_type& req) { req.set(http::field::user_agent, "Brightfield"); }));
        ws_->read_message_max(1 << 20);
        // A host containing a colon is an IPv6 address and needs brackets to set it apart from the
        // port: ::1 with port 7350 becomes [::1]:7350.
        std::string hostHeader =
            config_.host.find(':') != std::string::npos ? "[" + config_.host + "]" : config_.host;
        hostHeader += ":" + std::to_string(config_.port);
        ws_->async_handshake(
            response_, hostHeader, config_.target,
            [self = this->shared_from_this()](beast::error_code ec) { self->onHandshake(ec); });
    }

    void onHandshake(beast::error_code ec) {
        if (closing_) return finish(closedWhileOpening());
        // The server answered with an ordinary HTTP response instead of upgrading. Its status and
        // up to 200 bytes of its body go into the error.
        if (ec == websocket::error::upgrade_declined) {
            Error e{Error::Kind::Network, 0, static_cast<int>(response_.result_int()), "handshake refused"};
            std::string body = response_.body().substr(0, 200);
            while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
            if (!body.empty()) e.message += ": " + body;
            return finish(std::move(e));
        }
        if (ec) return finish(networkError("WebSocket handshake failed", ec));
        open_ = true;
        SocketEvent e;
        e.type = SocketEvent::Type::Opened;
        e.generation = config_.generation;
        sink_(std::move(e));
        doRead();
        // Sends text queued while connecting; onWrite() then works through the rest.
        if (!outbox_.empty()) doWrite();
    }

    void doRead() {
        ws_->async_read(
            buffer_, [self = this->shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (ec) {
            if (ec == websocket::error::closed) {
                const auto& reason = ws_->reason();
                Error e{Error::Kind::Closed, static_cast<int>(reason.code), 0,
                        closing_ ? "socket closed" : "closed by the server"};
                // Only a close from the other side gets the details, such as "closed by the server
                // (code 1009, too big)".
                if (!closing_) {
                    e.message += " (code " + std::to_string(reason.code);
                    if (!reason.reason.empty())
                        e.message += ", " + std::string(reason.reason.data(), reason.reason.size());
                    e.message += ")";
                }
                return finish(std::move(e));
            }
            if (closing_) return finish(closedWhileOpening());
            Error e = networkError("connection lost", ec);
            // Even a timeout is reported as Closed once the connection had opened; the message
            // keeps the cause.
            e.kind = Error::Kind::Closed;
            return finish(std::move(e));
        }
        SocketEvent e;
        e.type = SocketEvent::Type::Message;
        e.generation = config_.generation;
        e.text = beast::buffers_to_string(buffer_.data());
        // async_read appends to the buffer, so without this the next message would begin with the
        // text of this one.
        buffer_.consume(buffer_.size());
        sink_(std::move(e));
        doRead();
    }

    void doWrite() {
        writing_ = true;
        ws_->text(true);
        // Beast allows one write at a time, which writing_ enforces. The buffer points into the
        // front element, so that string must stay in outbox_ until onWrite(); push_back on a deque
        // does not move it.
        ws_->async_write(
            asio::buffer(outbox_.front()),
            [self = this->shared_from_this()](beast::error_code ec, size_t) { self->onWrite(ec); });
    }

    void onWrite(beast::error_code ec) {
        writing_ = false;
        if (!outbox_.empty()) outbox_.pop_front();
        if (ec) return;  // the read loop reports the broken connection
        if (!outbox_.empty() && !closing_) doWrite();
    }

    LinkConfig config_;
    Sink sink_;
    std::shared_ptr<ssl::context> ctx_;
    std::string setupError_;
    tcp::resolver resolver_;
    std::optional<Ws> ws_;
    websocket::response_type response_;
    beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;
    bool open_ = false;
    bool writing_ = false;
    bool closing_ = false;
    bool finished_ = false;
};

}  // namespace

// A failure to load certificates neither throws nor returns null: it is stored in the link and
// surfaces when start() runs.
std::shared_ptr<SocketLink> makeSocketLink(asio::io_context& ioc, LinkConfig config,
                                           std::function<void(SocketEvent)> sink) {
    if (!config.tls)
        return std::make_shared<Link<false>>(ioc, std::move(config), std::move(sink), nullptr, std::string());
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
    std::string setupError;
    beast::error_code ec;
    ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1,
                     ec);
    // A given CA file replaces the system store and is not added to it.
    if (!config.caFile.empty()) {
        ctx->load_verify_file(config.caFile, ec);
        if (ec) setupError = "cannot read the CA file " + config.caFile + ": " + ec.message();
    } else {
        ctx->set_default_verify_paths(ec);
        if (ec) setupError = "cannot load the system certificates: " + ec.message();
    }
    return std::make_shared<Link<true>>(ioc, std::move(config), std::move(sink), std::move(ctx),
                                        std::move(setupError));
}

}  // namespace platform::nakama
