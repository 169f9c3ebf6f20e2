#pragma once
// The partner inbox on the wire: the request payloads of the three server functions, with
// their keys in the order the game writes them, and the readers of what comes back. Every
// reader treats its input as untrusted: a wrong kind of value is reported, never indexed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io/json.h"

namespace Brightfield::Inbox {

inline constexpr const char* SendFunction = "send_hub_inbox";
inline constexpr const char* RetrieveFunction = "retrieve_hub_inbox";
inline constexpr const char* DeleteFunction = "delete_hub_inbox";

// The recipient that addresses the whole room.
inline constexpr const char* AnyRecipient = "Any";

// {"room_name", "recipient_id", "sender_id", "command", "content"}
platform::Json SendPayload(const std::string& roomName, const std::string& recipientId,
                           const std::string& senderId, const std::string& command,
                           const platform::Json& content);
// {"room_name", "owner_id"}
platform::Json LoadPayload(const std::string& roomName, const std::string& ownerId);
// {"room_name", "message_ids": [...]} in the given order.
platform::Json DeletePayload(const std::string& roomName, const std::vector<std::string>& ids);

// A message id: decimal digits only (no sign, no spaces), read as a 64-bit signed integer.
std::optional<int64_t> ParseMessageId(std::string_view id);

// One listed message of a retrieve reply, read defensively.
struct Message {
    std::string id;
    std::string command;
    std::string senderId;
    std::string recipientId;
    platform::Json content;  // an object (the empty object when absent)
};

// Reads the member `id` = `value` of a retrieve reply's "content". nullopt (and `why` set)
// when the value is not an object, or "command" or "sender_id" is not a string, or
// "content" is present and not an object.
std::optional<Message> ReadMessage(const std::string& id, const platform::Json& value, std::string& why);

}  // namespace Brightfield::Inbox
