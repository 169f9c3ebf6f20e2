#pragma once
// The chat messages of room channels joined with persistence, kept as the real server keeps its
// channel history: each message once, by its id, with its sender, content and times, so that
// the sender can update or remove it later.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hub/storage/database.h"

namespace brightfield::hub {

struct ChannelMessage {
    std::string id, room, senderId, username, content;
    int64_t createTime = 0;  // unix seconds
};

class ChannelMessages {
public:
    explicit ChannelMessages(Database& db) : db_(db) {}

    void add(const ChannelMessage& message);
    // The sender's message `id` gets the new content, username and update time; returns its
    // creation time, or nothing when the sender has no message of that id.
    std::optional<int64_t> update(std::string_view id, std::string_view senderId, std::string_view username,
                                  std::string_view content, int64_t updateTime);
    // Removes the sender's message `id`; returns its creation time, or nothing when the sender
    // has no message of that id.
    std::optional<int64_t> remove(std::string_view id, std::string_view senderId);
    // Removes up to `limit` messages created before `createdBefore` (unix seconds); returns how many.
    size_t removeCreatedBefore(int64_t createdBefore, int limit);

private:
    Database& db_;
};

}  // namespace brightfield::hub
