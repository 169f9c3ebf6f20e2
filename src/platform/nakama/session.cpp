/*
 * Builds a session from a token pair and reads the claims out of the token text. restore() fills a
 * blank Session and hands the work to update(), so a first login and a later refresh pass the same
 * checks. update() decodes the access token first and assigns its fields only once the required
 * claims are there.
 */
#include "platform/nakama/session.h"

#include "platform/base/base64.h"
#include "platform/io/json.h"

#include <chrono>

namespace platform::nakama {
namespace {

// The claims object of a JWT "header.payload.signature", or nullopt.
std::optional<Json> jwtClaims(const std::string& token) {
    // For "a.b.c" the dots are at 1 and 3, so the middle part is substr(2, 1), "b". Fewer or more
    // than two dots is rejected.
    size_t first = token.find('.');
    if (first == std::string::npos) return std::nullopt;
    size_t second = token.find('.', first + 1);
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) return std::nullopt;
    auto bytes = base64UrlDecode(std::string_view(token).substr(first + 1, second - first - 1));
    if (!bytes) return std::nullopt;
    return parseJsonObject(*bytes);
}

// "exp" may be written as an integer or, by some encoders, as a number with a fraction.
std::optional<int64_t> expiry(const Json& claims) {
    auto it = claims.find("exp");
    if (it == claims.end()) return std::nullopt;
    if (it->is_number_integer()) return getInt64(claims, "exp");
    if (it->is_number_float()) {
        double v = it->get<double>();
        // The bounds keep the cast to int64_t defined and also reject NaN; the fraction is cut
        // off, so 1700000000.9 becomes 1700000000.
        if (v > 0 && v < 1e15) return static_cast<int64_t>(v);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Session> Session::restore(const std::string& token, const std::string& refreshToken,
                                        bool created) {
    Session s;
    s.created_ = created;
    s.refreshToken_ = refreshToken;
    if (!s.update(token, refreshToken)) return std::nullopt;
    return s;
}

bool Session::update(const std::string& token, const std::string& refreshToken) {
    auto claims = jwtClaims(token);
    if (!claims) return false;
    auto exp = expiry(*claims);
    std::string uid = getString(*claims, "uid");
    // This must stay ahead of the first assignment, so that a refused token leaves the old session
    // whole.
    if (!exp || uid.empty()) return false;
    token_ = token;
    userId_ = uid;
    username_ = getString(*claims, "usn");
    expireTime_ = *exp;
    // Vars are replaced, not merged: one missing from the new token is gone.
    vars_.clear();
    if (auto it = claims->find("vrs"); it != claims->end() && it->is_object())
        for (const auto& [key, value] : it->items())
            if (value.is_string()) vars_[key] = value.get<std::string>();
    if (!refreshToken.empty()) refreshToken_ = refreshToken;
    refreshExpireTime_ = 0;
    if (auto refreshClaims = jwtClaims(refreshToken_))
        refreshExpireTime_ = expiry(*refreshClaims).value_or(0);
    return true;
}

bool Session::isRefreshExpired(int64_t now, int64_t margin) const {
    if (refreshToken_.empty()) return true;
    // With expiry 1000 and margin 5, now 994 gives 999 and is still good; now 995 gives 1000 and
    // counts as expired.
    return refreshExpireTime_ != 0 && now + margin >= refreshExpireTime_;
}

std::string Session::toString() const {
    std::string text = "Session(UserId='" + userId_ + "', Username='" + username_ +
                       "', Created=" + (created_ ? "True" : "False") +
                       ", ExpireTime=" + std::to_string(expireTime_);
    if (!vars_.empty()) {
        text += ", Variables={";
        bool first = true;
        // The map yields keys in sorted order, so two vars print as "{a:1, b:2}".
        for (const auto& [k, v] : vars_) {
            text += (first ? "" : ", ") + k + ":" + v;
            first = false;
        }
        text += "}";
    }
    return text + ")";
}

int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace platform::nakama
