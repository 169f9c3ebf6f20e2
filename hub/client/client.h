#pragma once
// A small blocking client of the hub's protocols (HTTP keep-alive and the realtime socket),
// used by the load tool and the tests. It speaks to any Nakama-compatible server.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brightfield::hub::client {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A server speaking the Nakama API: where it listens and the server key it authenticates with.
struct ServerAddress {
    std::string host = "127.0.0.1";
    uint16_t port = 7350;
    std::string serverKey = "defaultkey";
    std::string hostPort() const { return host + ":" + std::to_string(port); }
};

// "http://HOST:PORT" (the scheme may be left out, and without a port `address` keeps its own)
// into `address`; false when the host is empty or the port is no number from 1 to 65535.
bool parseServerUrl(const std::string& url, ServerAddress& address);

struct Reply {
    int status = 0;  // 0: the request failed in transport
    std::string body;
    std::string contentType;
    std::string error;  // transport error text
    Headers headers;    // every response header, names as sent
};

class HttpClient {
public:
    HttpClient(std::string host, uint16_t port);
    ~HttpClient();
    HttpClient(HttpClient&&) noexcept;

    // One request on the kept-alive connection; reconnects once when the connection went away.
    Reply request(const std::string& method, const std::string& target, const std::string& body = {},
                  const Headers& headers = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct Session {
    std::string token, refreshToken, userId, username;
    bool created = false;
};

// Reads uid and usn from a token's claims.
std::optional<Session> sessionFromReply(const Reply& reply);
std::string basicAuth(const std::string& serverKey);
std::string jsonString(const std::string& text);  // a JSON string literal

class SocketClient {
public:
    SocketClient();
    ~SocketClient();

    // Performs the handshake; returns the HTTP status of a refused handshake, 101 on success,
    // 0 on a transport failure. `body` receives the refusal's body.
    int connect(const std::string& host, uint16_t port, const std::string& target,
                std::string* body = nullptr);
    bool send(const std::string& text);
    // The next text frame, or nullopt after `timeout` (the read stays pending) or when closed.
    std::optional<std::string> receive(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
    bool closed() const;
    int closeCode() const;  // the peer's close code once closed
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brightfield::hub::client
