/*
 * Issues and checks signed tokens, and keeps the secret their keys come from. The constructor
 * derives one key for session tokens and one for refresh tokens; the issue methods pass theirs to
 * sign, and the verify methods pass the same one to verify. A token is therefore accepted only by
 * the service object that issued it and only as the kind it was issued as. loadOrCreateSecret
 * stands apart and returns a text that can serve as the constructor's secret.
 */
#include "hub/auth/tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "hub/util/clock.h"
#include "hub/util/random.h"
#include "platform/base/base64.h"
#include "platform/base/hex.h"

namespace brightfield::hub {
namespace {

std::string hmacSha256(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // HMAC sets length to the digest's real size, 32 bytes for SHA-256; the buffer has room for
    // the largest digest.
    HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &length);
    return std::string(reinterpret_cast<const char*>(out), length);
}

const std::string& headerPart() {
    static const std::string h = platform::base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
    return h;
}

}  // namespace

TokenService::TokenService(std::string_view secret, int tokenLifetimeSeconds, int refreshLifetimeSeconds)
    : tokenLifetime_(tokenLifetimeSeconds), refreshLifetime_(refreshLifetimeSeconds) {
    // The nonce lives only in this constructor, so two services built from the same secret still
    // have different keys. The differing labels keep a refresh token from passing as a session
    // token, and the reverse.
    std::string nonce = randomBytes(32);
    tokenKey_ = hmacSha256(secret, "session token\n" + nonce);
    refreshKey_ = hmacSha256(secret, "refresh token\n" + nonce);
}

std::string TokenService::sign(const std::string& key, const TokenClaims& c) const {
    // The ordered type writes the claims in the order they are set here.
    nlohmann::ordered_json payload;
    payload["uid"] = c.userId;
    payload["usn"] = c.username;
    if (!c.vars.empty()) payload["vrs"] = c.vars;
    payload["exp"] = c.expires;
    // The signature covers the encoded text of header and payload, dot included. Invalid UTF-8 in
    // a name or variable is replaced, where the default handler would make dump throw.
    std::string signingInput =
        headerPart() + "." +
        platform::base64UrlEncode(payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return signingInput + "." + platform::base64UrlEncode(hmacSha256(key, signingInput));
}

std::string TokenService::issueToken(const std::string& userId, const std::string& username,
                                     const SessionVars& vars) const {
    return sign(tokenKey_, {userId, username, vars, unixSeconds() + tokenLifetime_});
}

std::string TokenService::issueRefreshToken(const std::string& userId, const std::string& username,
                                            const SessionVars& vars) const {
    return sign(refreshKey_, {userId, username, vars, unixSeconds() + refreshLifetime_});
}

// Checks the shape and signature first, and parses the JSON only after the signature matches. Each
// failed check gives nullopt, so the caller can't tell an expired token from a malformed one.
std::optional<TokenClaims> TokenService::verify(const std::string& key, std::string_view token) const {
    size_t a = token.find('.');
    if (a == std::string_view::npos) return std::nullopt;
    size_t b = token.find('.', a + 1);
    // Exactly two dots are allowed. In "aa.bbb.cc", a is 2 and b is 6, so the signed input is
    // "aa.bbb" and the payload is the 3 characters from index 3.
    if (b == std::string_view::npos || token.find('.', b + 1) != std::string_view::npos) return std::nullopt;
    std::string_view signingInput = token.substr(0, b);
    auto signature = platform::base64UrlDecode(token.substr(b + 1));
    if (!signature) return std::nullopt;
    std::string expected = hmacSha256(key, signingInput);
    // The sizes must agree before the compare, which reads expected.size() bytes from both.
    if (signature->size() != expected.size() ||
        CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0)
        return std::nullopt;
    auto header = platform::base64UrlDecode(token.substr(0, a));
    auto payload = platform::base64UrlDecode(token.substr(a + 1, b - a - 1));
    if (!header || !payload) return std::nullopt;
    auto h = nlohmann::json::parse(*header, nullptr, false);
    if (!h.is_object() || h.value("alg", "") != "HS256") return std::nullopt;
    auto p = nlohmann::json::parse(*payload, nullptr, false);
    if (!p.is_object()) return std::nullopt;
    TokenClaims c;
    auto uid = p.find("uid");
    auto usn = p.find("usn");
    auto exp = p.find("exp");
    if (uid == p.end() || !uid->is_string() || usn == p.end() || !usn->is_string() || exp == p.end() ||
        !exp->is_number_integer())
        return std::nullopt;
    c.userId = uid->get<std::string>();
    c.username = usn->get<std::string>();
    c.expires = exp->get<int64_t>();
    // The vrs claim is optional, as sign leaves it out when empty; entries that are not strings
    // are skipped.
    if (auto vrs = p.find("vrs"); vrs != p.end() && vrs->is_object())
        for (const auto& [k, v] : vrs->items())
            if (v.is_string()) c.vars[k] = v.get<std::string>();
    // A token is already invalid in the second its exp names.
    if (c.expires <= unixSeconds()) return std::nullopt;
    return c;
}

std::optional<TokenClaims> TokenService::verifyToken(std::string_view token) const {
    return verify(tokenKey_, token);
}

std::optional<TokenClaims> TokenService::verifyRefreshToken(std::string_view token) const {
    return verify(refreshKey_, token);
}

// Returns the file's first line when it has at least 32 characters, and otherwise makes a new
// secret of 64 hex digits and replaces the file.
std::string loadOrCreateSecret(const std::filesystem::path& dataDir) {
    const auto path = dataDir / "token.secret";
    {
        std::ifstream in(path);
        std::string line;
        if (in && std::getline(in, line) && line.size() >= 32) return line;
    }
    std::string secret = platform::hexEncode(randomBytes(32));
    // Writing under a second name leaves the existing file in place until the rename; both names
    // are in one folder, so the rename stays on one file system.
    const auto temp = dataDir / "token.secret.new";
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write the token secret in " + dataDir.string());
        ::chmod(temp.c_str(), S_IRUSR | S_IWUSR);
        out << secret << "\n";
        // Flushing here brings a failed write to light before the rename, instead of losing it
        // when the stream closes.
        if (!out.flush()) throw std::runtime_error("cannot write the token secret in " + dataDir.string());
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec)
        throw std::runtime_error("cannot store the token secret in " + dataDir.string() + ": " +
                                 ec.message());
    return secret;
}

}  // namespace brightfield::hub
