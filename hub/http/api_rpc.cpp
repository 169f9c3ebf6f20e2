// POST /v2/rpc/{id}: a registered runtime function, called with the caller's session (or the
// HTTP key), its payload string-wrapped by default or raw with ?unwrap.
#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

#include "hub/core/api_error.h"
#include "hub/http/api.h"
#include "hub/net/rate_limit.h"
#include "hub/runtime/lua_json.h"
#include "hub/services/services.h"
#include "platform/base/strings.h"

namespace brightfield::hub::api {

// Settles the caller first, then the rate, the id, the payload and the function, and answers at
// the first step that fails. A call refused for its credentials therefore takes no token from a
// bucket.
Response rpc(Services& s, const Request& req, const Target& target, std::string_view rawId,
             const ClientInfo& client) {
    RpcContext context;
    context.clientIp = client.ip;
    context.clientPort = client.port;

    std::string_view auth = req[http::field::authorization];
    // An Authorization header decides alone: when it is not a valid bearer token, http_key is not
    // tried in its place.
    if (!auth.empty()) {
        constexpr std::string_view bearer = "Bearer ";
        auto claims = auth.substr(0, bearer.size()) == bearer ? verifySession(s, auth.substr(bearer.size()))
                                                              : std::nullopt;
        if (!claims) return rpcErrorResponse(req, grpc::Unauthenticated, "Auth token invalid");
        // Set only for a session; an empty userId marks a call with the HTTP key further down.
        context.userId = claims->userId;
        context.username = claims->username;
        context.sessionExpires = claims->expires;
        context.vars = claims->vars;
    } else if (const std::string* key = target.first("http_key")) {
        const std::string& expected = s.options.httpKey;
        // An empty setting turns calls by key off; without this test an empty http_key would match
        // it.
        if (expected.empty() || key->size() != expected.size() ||
            CRYPTO_memcmp(key->data(), expected.data(), expected.size()) != 0)
            return rpcErrorResponse(req, grpc::Unauthenticated, "HTTP key invalid");
    } else {
        return rpcErrorResponse(req, grpc::Unauthenticated, "Auth token or HTTP key required");
    }

    // Sessions count by account; calls with the HTTP key (server to server) by address.
    if (!s.rates.rpc.take(context.userId.empty() ? addressKey(client.ip) : accountKey(context.userId)))
        return rpcTooManyRequests(req);

    // The function is looked up in lower case, so /v2/rpc/GetItem calls "getitem".
    const std::string id = platform::lower(rawId);
    if (id.empty()) return rpcErrorResponse(req, grpc::InvalidArgument, "RPC ID must be set");

    const bool unwrap = target.has("unwrap");
    std::string payload;
    // A GET takes its payload from the query as it stands; unwrap then matters only for the reply.
    if (req.method() == http::verb::get) {
        if (const std::string* p = target.first("payload")) payload = *p;
    } else if (unwrap) {
        payload = req.body();
    } else {
        // The last argument turns exceptions off, so bad JSON comes back as a discarded value. The
        // body "{\"a\":1}", a JSON string, gives the payload {"a":1}, while the bare object is
        // refused.
        auto j = nlohmann::json::parse(req.body(), nullptr, false);
        if (j.is_discarded())
            return rpcErrorResponse(req, grpc::InvalidArgument, "The request body must be a JSON string");
        if (!j.is_string())
            return rpcErrorResponse(req, grpc::InvalidArgument,
                                    "The request body must be a JSON string holding the payload");
        payload = j.get<std::string>();
    }

    if (!s.runtime.hasRpc(id)) return rpcErrorResponse(req, grpc::NotFound, "RPC function not found");

    // The key is kept from the module, as are the authorization and cookie headers below.
    for (const auto& [name, values] : target.query)
        if (name != "http_key") context.queryParams.push_back({name, values});
    for (const auto& field : req) {
        std::string name = platform::lower(field.name_string());
        if (name == "authorization" || name == "cookie") continue;
        context.headers.push_back({name, {std::string(field.value())}});
    }

    RpcOutcome outcome = s.runtime.callRpc(id, context, payload);
    if (!outcome.ok) return rpcErrorResponse(req, outcome.code, outcome.message);
    // With unwrap the payload is the reply body itself. Otherwise it is escaped into a string:
    // {"a":1} goes out as {"payload":"{\"a\":1}"}.
    if (unwrap) return jsonResponse(req, 200, std::move(outcome.payload));
    std::string reply = "{\"payload\":";
    appendJsonString(reply, outcome.payload);
    reply += '}';
    return jsonResponse(req, 200, std::move(reply));
}

}  // namespace brightfield::hub::api
