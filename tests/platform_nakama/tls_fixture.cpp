/*
 * Makes a short-lived P-256 certificate in memory and runs a TLS WebSocket server that answers
 * JSON messages with a pong. The server's constructor loads the certificate, listens on a loopback
 * port picked by the system and starts one thread for the io_context. On that thread a connection
 * passes through accept, TLS handshake and WebSocket handshake, then alternates between one read
 * and one write. The calling thread learns the port from the acceptor and the progress from an
 * atomic counter.
 */
#include "platform/nakama/beast_config.h"  // first: before any Boost header

#include "tls_fixture.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <utility>  // before Asio, whose awaitable.hpp needs std::exchange

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace fake {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// BIO_get_mem_data gives a pointer into the BIO's own buffer, so the text is copied here to
// outlive the BIO.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(n));
}

}  // namespace

Certificate makeSelfSignedCertificate(const std::string& altNames) {
    PkeyPtr key(EVP_EC_gen("P-256"));
    if (!key) throw std::runtime_error("EC key generation failed");
    X509Ptr cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from an hour ago to a day from now, so a peer whose clock runs slightly behind still
    // accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("test server"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    // The alternative names go through OpenSSL's extension parser, so text it cannot read gives
    // null and throws. CA:TRUE lets a client load this certificate as its own trust root.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, altNames},
                              std::pair{NID_basic_constraints, std::string("critical,CA:TRUE")}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        if (!ext) throw std::runtime_error("bad certificate extension");
        X509_add_ext(cert.get(), ext, -1);
        // X509_add_ext stored a copy, so this one is still ours to free.
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    if (!X509_sign(cert.get(), key.get(), EVP_sha256()))
        throw std::runtime_error("certificate signing failed");
    BioPtr certBio(BIO_new(BIO_s_mem())), keyBio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(certBio.get(), cert.get());
    PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return {bioText(certBio.get()), bioText(keyBio.get())};
}

struct TlsPingServer::Impl {
    using Ws = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

    // One client connection. Its pending callbacks own it through shared_ptr, so it goes away once
    // a callback returns without starting another operation.
    struct Session : std::enable_shared_from_this<Session> {
        Session(Impl& server, tcp::socket socket) : server(server), ws(std::move(socket), server.ctx) {}
        Impl& server;
        Ws ws;
        beast::flat_buffer buffer;
        // async_write does not copy the bytes, so the reply has to live here until the write
        // completes.
        std::string out;

        void start() {
            ws.next_layer().async_handshake(ssl::stream_base::server,
                                            [self = shared_from_this()](beast::error_code ec) {
                                                if (ec) return;
                                                self->ws.async_accept([self](beast::error_code ec) {
                                                    if (ec) return;
                                                    ++self->server.handshakes;
                                                    self->read();
                                                });
                                            });
        }
        void read() {
            buffer.clear();
            ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, size_t) {
                if (ec) return;
                // With exceptions turned off, bad JSON becomes a discarded value that is not an
                // object, and the reply is a bare pong. {"cid":"7","ping":{}} gives
                // {"cid":"7","pong":{}}.
                auto m = nlohmann::json::parse(beast::buffers_to_string(self->buffer.data()), nullptr, false);
                nlohmann::json reply{{"pong", nlohmann::json::object()}};
                if (m.is_object() && m.contains("cid")) reply["cid"] = m["cid"];
                self->out = reply.dump();
                self->ws.text(true);
                self->ws.async_write(asio::buffer(self->out), [self](beast::error_code ec, size_t) {
                    if (!ec) self->read();
                });
            });
        }
    };

    explicit Impl(const Certificate& cert) {
        ctx.use_certificate_chain(asio::buffer(cert.certPem));
        ctx.use_private_key(asio::buffer(cert.keyPem), ssl::context::pem);
        tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        acceptor.open(endpoint.protocol());
        acceptor.bind(endpoint);
        acceptor.listen();
        // The first accept must be queued before the thread starts, since run() returns at once
        // when it has no work.
        accept();
        thread = std::thread([this] { ioc.run(); });
    }
    ~Impl() {
        // A pending accept would keep run() going, so it is stopped first; the join then ends use
        // of the members before they are destroyed.
        ioc.stop();
        thread.join();
    }
    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            std::make_shared<Session>(*this, std::move(socket))->start();
            accept();
        });
    }

    asio::io_context ioc;
    ssl::context ctx{ssl::context::tls_server};
    tcp::acceptor acceptor{ioc};
    std::atomic<int> handshakes{0};
    std::thread thread;
};

TlsPingServer::TlsPingServer(const Certificate& cert) : impl_(std::make_unique<Impl>(cert)) {}
TlsPingServer::~TlsPingServer() = default;
// The bind asked for port 0, so the real number comes from the socket.
int TlsPingServer::port() const { return impl_->acceptor.local_endpoint().port(); }
int TlsPingServer::handshakesDone() const { return impl_->handshakes; }

}  // namespace fake
