#pragma once
// The Nakama REST endpoints the game and the official clients use.
#include <string_view>

#include "hub/net/types.h"

namespace brightfield::hub {
struct Services;
}

namespace brightfield::hub::api {

Response authenticateDevice(Services& s, const Request& req, const Target& target);
Response authenticateEmail(Services& s, const Request& req, const Target& target);
Response refreshSession(Services& s, const Request& req, const ClientInfo& client);
Response rpc(Services& s, const Request& req, const Target& target, std::string_view id,
             const ClientInfo& client);

// The bearer token of a realtime handshake or RPC, checked; nullopt when invalid or expired.
std::optional<TokenClaims> verifySession(Services& s, std::string_view token);

}  // namespace brightfield::hub::api
