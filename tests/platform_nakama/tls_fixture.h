#pragma once
// TLS pieces for tests: a self-signed certificate made at run time, and a wss:// server that
// answers {"cid":..,"ping":{}} with {"cid":..,"pong":{}}.
#include <memory>
#include <string>
#include <vector>

namespace fake {

struct Certificate {
    std::string certPem;
    std::string keyPem;
};

// Subject alternative names such as "IP:127.0.0.1", "DNS:localhost".
Certificate makeSelfSignedCertificate(const std::string& altNames);

class TlsPingServer {
public:
    explicit TlsPingServer(const Certificate& cert);
    ~TlsPingServer();
    int port() const;
    int handshakesDone() const;  // WebSocket handshakes completed

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fake
