/*
 * Builds the JSON bodies of the inbox requests and checks the messages that come back. The
 * builders always write every key, even for empty values. The readers test presence and type
 * before taking a value, and signal a rejected input through nullopt rather than an exception or a
 * half-filled result.
 */
#include "services/online/inbox_payloads.h"

#include <charconv>

namespace Brightfield::Inbox {

platform::Json SendPayload(const std::string& roomName, const std::string& recipientId,
                           const std::string& senderId, const std::string& command,
                           const platform::Json& content) {
    platform::Json payload = platform::Json::object();
    payload["room_name"] = roomName;
    payload["recipient_id"] = recipientId;
    payload["sender_id"] = senderId;
    payload["command"] = command;
    // Content that is not an object, such as null or an array, is sent as {}; ReadMessage refuses
    // a message whose content is anything else.
    payload["content"] = content.is_object() ? content : platform::Json::object();
    return payload;
}

platform::Json LoadPayload(const std::string& roomName, const std::string& ownerId) {
    platform::Json payload = platform::Json::object();
    payload["room_name"] = roomName;
    payload["owner_id"] = ownerId;
    return payload;
}

platform::Json DeletePayload(const std::string& roomName, const std::vector<std::string>& ids) {
    platform::Json payload = platform::Json::object();
    payload["room_name"] = roomName;
    // Created before the loop so that an empty id list still sends "message_ids": [].
    payload["message_ids"] = platform::Json::array();
    for (const auto& id : ids) payload["message_ids"].push_back(id);
    return payload;
}

std::optional<int64_t> ParseMessageId(std::string_view id) {
    if (id.empty()) return std::nullopt;
    // The digit check is needed because from_chars by itself accepts a leading minus sign.
    for (char c : id)
        if (c < '0' || c > '9') return std::nullopt;
    int64_t value = 0;
    auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    // Digits alone can still overflow: "9223372036854775807" is read, one more gives nullopt.
    // Leading zeros are dropped, so "007" and "7" give the same number.
    if (error != std::errc() || end != id.data() + id.size()) return std::nullopt;
    return value;
}

std::optional<Message> ReadMessage(const std::string& id, const platform::Json& value, std::string& why) {
    if (!value.is_object()) {
        why = "the message is not a JSON object";
        return std::nullopt;
    }
    auto command = value.find("command");
    if (command == value.end() || !command->is_string()) {
        why = "the message has no \"command\" text";
        return std::nullopt;
    }
    auto sender = value.find("sender_id");
    if (sender == value.end() || !sender->is_string()) {
        why = "the message has no \"sender_id\" text";
        return std::nullopt;
    }
    Message message;
    message.id = id;
    message.command = command->get<std::string>();
    message.senderId = sender->get<std::string>();
    // Unlike command and sender_id, the recipient is not checked here, so its absence is no reason
    // for rejection.
    message.recipientId = platform::getString(value, "recipient_id");
    auto content = value.find("content");
    // Only a missing key counts as absent: "content": null is present, is not an object, and is
    // rejected below.
    if (content == value.end()) {
        message.content = platform::Json::object();
    } else if (!content->is_object()) {
        why = "the message's \"content\" is not a JSON object";
        return std::nullopt;
    } else {
        message.content = *content;
    }
    return message;
}

}  // namespace Brightfield::Inbox
