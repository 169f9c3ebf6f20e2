// Authentication endpoints: device, e-mail and session refresh, guarded by the server key.
#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

#include "hub/core/api_error.h"
#include "hub/http/api.h"
#include "hub/net/rate_limit.h"
#include "hub/services/services.h"
#include "platform/base/base64.h"

namespace brightfield::hub::api {
namespace {

using Json = nlohmann::json;

// Compares the user part of the Basic credentials with the server key and ignores the password
// part. It throws on any mismatch, so a caller that gets past it may go on.
void checkServerKey(const Services& s, const Request& req) {
    std::string_view auth = req[http::field::authorization];
    if (auth.empty()) throw ApiError(grpc::Unauthenticated, "Server key required");
    constexpr std::string_view basic = "Basic ";
    if (auth.substr(0, basic.size()) != basic) throw ApiError(grpc::Unauthenticated, "Server key invalid");
    auto decoded = platform::base64Decode(auth.substr(basic.size()), platform::Base64Padding::Optional);
    if (!decoded) throw ApiError(grpc::Unauthenticated, "Server key invalid");
    // Without a colon find() gives npos and substr() takes the whole text, so "abc" and "abc:"
    // both name the user "abc".
    std::string_view user = std::string_view(*decoded).substr(0, decoded->find(':'));
    const std::string& key = s.options.serverKey;
    // The sizes must match first, because CRYPTO_memcmp reads key.size() bytes from both sides.
    // Its running time does not tell where the two differ.
    if (user.size() != key.size() || CRYPTO_memcmp(user.data(), key.data(), key.size()) != 0)
        throw ApiError(grpc::Unauthenticated, "Server key invalid");
}

Json parseBody(const Request& req) {
    const std::string& body = req.body();
    // An empty or blank body counts as {}, so a request without fields is judged by its missing
    // fields and not as bad JSON.
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) return Json::object();
    Json j;
    try {
        j = Json::parse(body);
    } catch (const Json::parse_error& e) {
        throw ApiError(grpc::InvalidArgument, e.what());
    }
    if (!j.is_object()) throw ApiError(grpc::InvalidArgument, "The request body must be a JSON object");
    return j;
}

std::optional<std::string> optionalString(const Json& body, const char* name) {
    auto it = body.find(name);
    // Absent and null mean the same; another type, such as a number, is an error and is not
    // converted.
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (!it->is_string())
        throw ApiError(grpc::InvalidArgument, std::string("Invalid value for string field ") + name);
    return it->get<std::string>();
}

// Gives an empty map when "vars" is absent or null. One value that is not a string, as in {"a":1},
// fails the whole request.
SessionVars parseVars(const Json& body) {
    SessionVars vars;
    auto it = body.find("vars");
    if (it == body.end() || it->is_null()) return vars;
    if (!it->is_object()) throw ApiError(grpc::InvalidArgument, "Invalid value for map field vars");
    for (const auto& [k, v] : it->items()) {
        if (!v.is_string()) throw ApiError(grpc::InvalidArgument, "Invalid value for map field vars");
        vars[k] = v.get<std::string>();
    }
    return vars;
}

// Go's strconv.ParseBool, as the real gateway reads ?create=.
bool parseCreate(const Target& target) {
    const std::string* v = target.first("create");
    // Without the parameter an account may be created. A spelling in neither list, such as "yes",
    // is an error and not false.
    if (!v) return true;
    for (const char* t : {"1", "t", "T", "TRUE", "true", "True"})
        if (*v == t) return true;
    for (const char* f : {"0", "f", "F", "FALSE", "false", "False"})
        if (*v == f) return false;
    throw ApiError(grpc::InvalidArgument, "Invalid value for bool field create: " + *v);
}

std::string username(const Target& target) {
    const std::string* v = target.first("username");
    return v ? *v : std::string();
}

// Puts the same vars in both tokens, which lets refreshSession() carry them on from the refresh
// token alone.
Response sessionResponse(Services& s, const Request& req, const Account& a, const SessionVars& vars) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // Written only for a new account; for an existing one the field is left out.
    if (a.created) j["created"] = true;
    j["token"] = s.tokens.issueToken(a.userId, a.username, vars);
    j["refresh_token"] = s.tokens.issueRefreshToken(a.userId, a.username, vars);
    // The replace handler writes U+FFFD for invalid UTF-8, where the default one would throw.
    return jsonResponse(req, 200, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

// The key, the body and the query are all checked before the accounts are asked, so a malformed
// request creates no account.
Response authenticateDevice(Services& s, const Request& req, const Target& target) {
    checkServerKey(s, req);
    Json body = parseBody(req);
    auto id = optionalString(body, "id");
    SessionVars vars = parseVars(body);
    Account a = s.accounts.authenticateDevice(id, parseCreate(target), username(target));
    return sessionResponse(s, req, a, vars);
}

Response authenticateEmail(Services& s, const Request& req, const Target& target) {
    checkServerKey(s, req);
    Json body = parseBody(req);
    // A missing e-mail or password goes on as an empty string, and judging it is left to the
    // accounts; the device id above stays optional instead.
    std::string email = optionalString(body, "email").value_or("");
    std::string password = optionalString(body, "password").value_or("");
    SessionVars vars = parseVars(body);
    Account a = s.accounts.authenticateEmail(email, password, parseCreate(target), username(target));
    return sessionResponse(s, req, a, vars);
}

Response refreshSession(Services& s, const Request& req, const ClientInfo& client) {
    checkServerKey(s, req);
    Json body = parseBody(req);
    std::string token = optionalString(body, "token").value_or("");
    // Verified ahead of the rate check because the result picks the bucket. The errors for a
    // missing or bad token are thrown only after it, so failed refreshes use up tokens too.
    auto claims = token.empty() ? std::nullopt : s.tokens.verifyRefreshToken(token);
    // A refresh counts for its account; one without a good token for its address.
    if (!s.rates.authentication.take(claims ? accountKey(claims->userId) : addressKey(client.ip)))
        return tooManyRequests(req);
    if (token.empty()) throw ApiError(grpc::InvalidArgument, "Refresh token is required.");
    if (!claims) throw ApiError(grpc::Unauthenticated, "Refresh token invalid or expired.");
    // The new tokens take their id and name from the account as it is now, not from the old
    // claims.
    auto account = s.accounts.find(claims->userId);
    if (!account) throw ApiError(grpc::NotFound, "User account not found.");
    SessionVars vars = parseVars(body);
    // Vars in the body replace the old ones as a whole: with a and b in the token, {"a":"2"} drops
    // b. An empty map counts as none given and keeps the old ones.
    if (vars.empty()) vars = claims->vars;
    return sessionResponse(s, req, *account, vars);
}

std::optional<TokenClaims> verifySession(Services& s, std::string_view token) {
    return s.tokens.verifyToken(token);
}

}  // namespace brightfield::hub::api
