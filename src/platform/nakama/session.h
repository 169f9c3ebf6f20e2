#pragma once
// A Nakama session: the token pair from an authentication or a refresh, with what the token's
// claims say (user id "uid", username "usn", vars "vrs", expiry "exp" in unix seconds).
// The signature is the server's business; the client only reads the claims.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace platform::nakama {

class Session {
public:
    // nullopt when the token is not a JWT whose claims hold at least "uid" and "exp".
    // A refresh token that cannot be read leaves refreshExpireTime() at 0 (unknown).
    static std::optional<Session> restore(const std::string& token, const std::string& refreshToken,
                                          bool created = false);

    const std::string& token() const { return token_; }
    const std::string& refreshToken() const { return refreshToken_; }
    bool created() const { return created_; }  // this authentication created the account
    const std::string& userId() const { return userId_; }
    const std::string& username() const { return username_; }
    const std::map<std::string, std::string>& vars() const { return vars_; }
    int64_t expireTime() const { return expireTime_; }                // unix seconds
    int64_t refreshExpireTime() const { return refreshExpireTime_; }  // 0: unknown

    // The token is expired, or will be within `margin` seconds, at unix time `now`.
    bool isExpired(int64_t now, int64_t margin = 0) const { return now + margin >= expireTime_; }
    // The same for the refresh token: true when there is none, false when its expiry cannot
    // be read (then only the server can tell).
    bool isRefreshExpired(int64_t now, int64_t margin = 0) const;

    // New tokens from a refresh: claims are read again; the created flag stays. False (and
    // nothing changed) when the new token cannot be read. An empty refresh token keeps the
    // old one.
    bool update(const std::string& token, const std::string& refreshToken);

    // One line for logs: user id, username, created flag, expiry. Never the tokens.
    std::string toString() const;

private:
    std::string token_, refreshToken_;
    bool created_ = false;
    std::string userId_, username_;
    std::map<std::string, std::string> vars_;
    int64_t expireTime_ = 0;
    int64_t refreshExpireTime_ = 0;
};

// Unix time in seconds from the system clock.
int64_t unixNow();

}  // namespace platform::nakama
