/*
 * Implements a blocking HTTP client and a realtime socket client on Boost.Beast, with helpers for
 * the address, login header and login reply. HttpClient keeps one connection between requests and
 * opens it on demand. SocketClient must connect before it can send or receive; its handshake and
 * reads are asynchronous inside, and each call runs the io_context itself, which lets them time
 * out. No background thread exists, so socket reads progress only during a call.
 */
#include "hub/client/client.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <nlohmann/json.hpp>

#include "platform/base/base64.h"

namespace brightfield::hub::client {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// An empty stream means not connected, which is how request knows to call connect. The io_context
// is declared before the stream, so it is destroyed after it.
struct HttpClient::Impl {
    std::string host;
    uint16_t port;
    net::io_context ioc;
    std::optional<beast::tcp_stream> stream;
    beast::flat_buffer buffer;

    bool connect(std::string& error) {
        stream.emplace(ioc);
        beast::error_code ec;
        tcp::resolver resolver(ioc);
        auto results = resolver.resolve(host, std::to_string(port), ec);
        if (!ec) stream->connect(results, ec);
        if (ec) {
            error = ec.message();
            stream.reset();
            return false;
        }
        // The result is ignored on purpose of the flow here: a socket that refuses the option
        // still counts as connected.
        stream->socket().set_option(tcp::no_delay(true), ec);
        // Bytes left over from an earlier connection would otherwise be parsed as the start of the
        // next response.
        buffer.clear();
        return true;
    }
};

HttpClient::HttpClient(std::string host, uint16_t port) : impl_(std::make_unique<Impl>()) {
    impl_->host = std::move(host);
    impl_->port = port;
}

// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares that type.
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;

Reply HttpClient::request(const std::string& method, const std::string& target, const std::string& body,
                          const Headers& headers) {
    Reply reply;
    http::request<http::string_body> req{http::string_to_verb(method), target, 11};
    req.set(http::field::host, impl_->host + ":" + std::to_string(impl_->port));
    for (const auto& [name, value] : headers) req.set(name, value);
    req.body() = body;
    // Sets the Content-Length; a POST gets one even when its body is empty.
    if (!body.empty() || method == "POST") req.prepare_payload();
    // A failure on a reused connection drops it, and the second pass opens a new one. A failure on
    // a connection just opened is returned at once, so a request is tried at most twice.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool fresh = false;
        if (!impl_->stream) {
            if (!impl_->connect(reply.error)) return reply;
            fresh = true;
        }
        beast::error_code ec;
        impl_->stream->expires_after(std::chrono::seconds(30));
        http::write(*impl_->stream, req, ec);
        http::response_parser<http::string_body> parser;
        // The limit is 64 MiB; a larger response body makes the read fail.
        parser.body_limit(64u << 20);
        if (!ec) http::read(*impl_->stream, impl_->buffer, parser, ec);
        if (ec) {
            impl_->stream.reset();
            reply.error = ec.message();
            if (fresh) return reply;
            continue;  // the kept-alive connection was closed by the server: once more
        }
        auto res = parser.release();
        reply.status = int(res.result_int());
        reply.body = std::move(res.body());
        reply.contentType = std::string(res[http::field::content_type]);
        reply.headers.clear();
        for (const auto& field : res)
            reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        // Clears the error that a failed first attempt may have left.
        reply.error.clear();
        // When the response ends the connection, dropping the stream makes the next request open a
        // new one.
        if (!res.keep_alive()) impl_->stream.reset();
        return reply;
    }
    return reply;
}

std::optional<Session> sessionFromReply(const Reply& reply) {
    if (reply.status != 200) return std::nullopt;
    auto j = nlohmann::json::parse(reply.body, nullptr, false);
    if (!j.is_object() || !j.contains("token")) return std::nullopt;
    Session s;
    s.token = j.value("token", "");
    s.refreshToken = j.value("refresh_token", "");
    s.created = j.value("created", false);
    // If the first dot is missing, a + 1 wraps to 0 and the second search fails as well, so the
    // test below catches both cases.
    size_t a = s.token.find('.'), b = s.token.find('.', a + 1);
    if (a == std::string::npos || b == std::string::npos) return std::nullopt;
    // The middle part of the token holds the claims; they are only decoded here, and the signature
    // is not checked.
    auto payload = platform::base64UrlDecode(s.token.substr(a + 1, b - a - 1));
    if (!payload) return std::nullopt;
    auto claims = nlohmann::json::parse(*payload, nullptr, false);
    if (!claims.is_object()) return std::nullopt;
    s.userId = claims.value("uid", "");
    s.username = claims.value("usn", "");
    return s;
}

bool parseServerUrl(const std::string& url, ServerAddress& address) {
    const size_t scheme = url.find("://");
    const std::string rest = url.substr(scheme == std::string::npos ? 0 : scheme + 3);
    const size_t colon = rest.rfind(':');
    address.host = rest.substr(0, colon);
    if (colon == std::string::npos) return !address.host.empty();
    const std::string port = rest.substr(colon + 1);
    // At most five digits reach stoi, so its largest value is 99999, and the range check below
    // handles the rest.
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    const int number = std::stoi(port);
    if (number < 1 || number > 65535) return false;
    address.port = uint16_t(number);
    return !address.host.empty();
}

// The server key takes the user name's place in the Basic scheme, with an empty password after the
// colon.
std::string basicAuth(const std::string& serverKey) {
    return "Basic " + platform::base64Encode(serverKey + ":");
}

std::string jsonString(const std::string& text) { return nlohmann::json(text).dump(); }

// pending says a read has been started and not yet collected, and done says its handler has run.
// Both outlast a receive call that timed out.
struct SocketClient::Impl {
    net::io_context ioc;
    std::optional<websocket::stream<beast::tcp_stream>> ws;
    beast::flat_buffer buffer;
    bool pending = false, done = false, isClosed = false;
    beast::error_code readError;
    int closeCode = 0;
};

SocketClient::SocketClient() : impl_(std::make_unique<Impl>()) {}
SocketClient::~SocketClient() = default;

int SocketClient::connect(const std::string& host, uint16_t port, const std::string& target,
                          std::string* body) {
    auto& m = *impl_;
    m.ws.emplace(m.ioc);
    beast::error_code ec;
    tcp::resolver resolver(m.ioc);
    auto results = resolver.resolve(host, std::to_string(port), ec);
    if (!ec) beast::get_lowest_layer(*m.ws).connect(results, ec);
    if (ec) return 0;
    beast::get_lowest_layer(*m.ws).socket().set_option(tcp::no_delay(true),
                                                       ec);  // small frames go out at once
    // The asynchronous handshake, because only it hands back the response of a refusal.
    websocket::response_type res;
    bool finished = false;
    m.ws->async_handshake(res, host + ":" + std::to_string(port), target, [&](beast::error_code e) {
        ec = e;
        finished = true;
    });
    // restart is needed before each further run, since an io_context that has run out of work
    // stays stopped.
    m.ioc.restart();
    m.ioc.run_for(std::chrono::seconds(10));
    if (!finished || ec) {
        m.isClosed = true;
        // The handler writes to this function's locals, so it must finish before the return.
        // Closing the socket ends the handshake with an error, and run then delivers it: finished
        // turns true, but ec is not upgrade_declined, so the result is 0.
        if (!finished) {  // silent server: end the handshake, and let its handler run now
            beast::get_lowest_layer(*m.ws).close();
            m.ioc.restart();
            m.ioc.run();
        }
        if (!finished || ec != websocket::error::upgrade_declined) return 0;  // no answer was read
        if (body) *body = res.body();
        return int(res.result_int());
    }
    m.ws->text(true);
    return 101;
}

bool SocketClient::send(const std::string& text) {
    if (!impl_->ws || impl_->isClosed) return false;
    beast::error_code ec;
    impl_->ws->write(net::buffer(text), ec);
    return !ec;
}

// Starts a read only when none is pending, since the stream allows one at a time. After a timeout
// the next call goes on waiting for that same read, so no message is lost between calls.
std::optional<std::string> SocketClient::receive(std::chrono::milliseconds timeout) {
    auto& m = *impl_;
    if (!m.ws || m.isClosed) return std::nullopt;
    if (!m.pending) {
        m.pending = true;
        m.done = false;
        m.ws->async_read(m.buffer, [&m](beast::error_code ec, std::size_t) {
            m.done = true;
            m.readError = ec;
        });
    }
    m.ioc.restart();
    // Returns as soon as the read completes, because no other work is left, and otherwise after
    // the timeout.
    m.ioc.run_for(timeout);
    if (!m.done) return std::nullopt;
    m.pending = false;
    if (m.readError) {
        m.isClosed = true;
        // The code stays 0 when the connection ended without a close frame from the peer.
        m.closeCode = m.ws->reason().code;
        return std::nullopt;
    }
    std::string text = beast::buffers_to_string(m.buffer.data());
    // The next read appends to this buffer, so the message must be removed first.
    m.buffer.consume(m.buffer.size());
    return text;
}

// A close by the peer shows here only after a receive call has seen the read fail.
bool SocketClient::closed() const { return impl_->isClosed; }

int SocketClient::closeCode() const { return impl_->closeCode; }

void SocketClient::close() {
    auto& m = *impl_;
    if (!m.ws || m.isClosed) return;
    beast::error_code ec;
    // The closing handshake has to read the peer's answer, which would collide with the pending
    // read, so the TCP connection is dropped instead.
    if (m.pending) {
        beast::get_lowest_layer(*m.ws).close();
    } else {
        m.ws->close(websocket::close_code::normal, ec);
    }
    m.isClosed = true;
}

}  // namespace brightfield::hub::client
