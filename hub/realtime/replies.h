#pragma once
// The frames a realtime socket sends: direct replies carrying the envelope's cid, error
// envelopes with the real server's codes, presences and presence events of rooms and statuses.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "hub/realtime/channels.h"
#include "hub/realtime/status.h"

namespace brightfield::hub::realtime {

// Insertion-ordered, so every frame lists its fields in the order written here.
using Json = nlohmann::ordered_json;

// The codes of an error envelope.
inline constexpr int kRuntimeException = 0, kUnrecognizedPayload = 1, kBadInput = 3, kRpcNotFound = 6,
                     kRpcException = 7;

// Compact JSON; invalid UTF-8 in a text becomes U+FFFD.
std::string dump(const Json& j);

// An envelope holding only the cid, when there is one.
Json withCid(const std::optional<std::string>& cid);

// {"cid":..., "error":{"code":N, "message":"..."}}
std::string errorEnvelope(const std::optional<std::string>& cid, int code, std::string_view message);

// {"user_id", "session_id", "username", "persistence": true (absent when false)}
Json presenceJson(const Presence& p);

// A channel_presence_event telling of one join or one leave, as a frame for many sockets.
std::shared_ptr<const std::string> presenceEvent(const std::string& room, const Presence& p, bool joined);

// {"user_id", "session_id", "username", "status"}
Json statusPresenceJson(const StatusPresence& p);

// A status_presence_event telling of a status set ("joins"), dropped ("leaves") or changed (both).
std::shared_ptr<const std::string> statusPresenceEvent(const StatusRegistry::Change& change);

}  // namespace brightfield::hub::realtime
