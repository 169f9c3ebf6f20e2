#pragma once
// A small HTTP/1.1 server on a loopback port for tests, plain or TLS. Each connection is
// served on its own thread, one request per connection. Stopped (and every thread joined) by
// its destructor.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_tls.h"

namespace testsupport {

struct ServerRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

struct ServerReply {
    ServerReply(int status_ = 200, std::string body_ = {},
                std::vector<std::pair<std::string, std::string>> headers_ = {}, bool chunked_ = false,
                int delayMs_ = 0)
        : status(status_),
          body(std::move(body_)),
          headers(std::move(headers_)),
          chunked(chunked_),
          delayMs(delayMs_) {}
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool chunked = false;  // send the body chunked, without a length
    int delayMs = 0;       // wait before answering (cut short when the server stops)
    // When set, a reply without a length that does not end: the body, then this many bytes of
    // filler written as fast as the client reads them, or until it hangs up.
    size_t streamBytes = 0;
};

// A reply that streams `bytes` of filler after its headers (no length, no end in sight).
ServerReply endlessReply(size_t bytes);

class TestHttpServer {
public:
    using Handler = std::function<ServerReply(const ServerRequest&)>;

    explicit TestHttpServer(Handler handler, std::optional<TlsIdentity> tls = std::nullopt);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" + path (https for a TLS server); host may be replaced.
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;
    int requests() const { return requests_; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    uint16_t port_ = 0;
    bool tls_ = false;
    std::atomic<int> requests_{0};
};

// A port on which nothing listens (bound, then closed).
uint16_t unusedPort();

}  // namespace testsupport
