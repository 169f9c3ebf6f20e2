#pragma once
// Session and refresh tokens: HS256 JWTs with the claims uid, usn, vrs (absent when empty), exp.
// The signing keys are derived from the data folder's secret and a per-start nonce, so a restart
// invalidates every token, as on the real server.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace brightfield::hub {

using SessionVars = std::map<std::string, std::string>;

struct TokenClaims {
    std::string userId, username;
    SessionVars vars;
    int64_t expires = 0;  // unix seconds
};

class TokenService {
public:
    TokenService(std::string_view secret, int tokenLifetimeSeconds, int refreshLifetimeSeconds);

    std::string issueToken(const std::string& userId, const std::string& username,
                           const SessionVars& vars) const;
    std::string issueRefreshToken(const std::string& userId, const std::string& username,
                                  const SessionVars& vars) const;
    std::optional<TokenClaims> verifyToken(std::string_view token) const;
    std::optional<TokenClaims> verifyRefreshToken(std::string_view token) const;

private:
    std::string sign(const std::string& key, const TokenClaims& claims) const;
    std::optional<TokenClaims> verify(const std::string& key, std::string_view token) const;

    std::string tokenKey_, refreshKey_;
    int tokenLifetime_, refreshLifetime_;
};

// Reads DIR/token.secret, or creates it (random, owner-only permissions). Throws on failure.
std::string loadOrCreateSecret(const std::filesystem::path& dataDir);

}  // namespace brightfield::hub
