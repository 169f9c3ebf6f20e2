#pragma once
// A small loopback HTTP server answering the Nakama REST calls the client makes, with the
// status codes and error bodies of a Nakama server: device and e-mail authentication, session
// refresh, RPC (string-wrapped body; "echo" returns its payload, "whoami" the caller's user id,
// "hang" never answers), health check. Tokens are JWTs whose claims the client reads; the
// server remembers which tokens it issued instead of checking signatures.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fake {

struct RestCall {
    std::string method;
    std::string target;  // path and query
    std::string authorization;
    std::string contentType;
    std::string body;
};

class RestServer {
public:
    explicit RestServer(std::string serverKey = "defaultkey");
    ~RestServer();
    int port() const;
    std::vector<RestCall> calls() const;
    int count(const std::string& pathPrefix) const;

    // Forget every issued token, as a server restart does.
    void forgetAllTokens();
    // Forget the session tokens only; refresh tokens still work.
    void forgetSessionTokens();
    // Lifetime of the tokens issued from now on, in seconds.
    void setTokenLifetime(long seconds);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A JWT "header.claims.signature" with the given claims object (JSON text), base64url-coded.
std::string makeJwt(const std::string& claimsJson);

}  // namespace fake
