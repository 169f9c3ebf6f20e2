#pragma once
// Room chat channels: who is in which room, and delivery of events to every member.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brightfield::hub {

struct Presence {
    std::string userId, sessionId, username;
    bool persistence = false;
    bool hidden = false;
};

// A connected socket that can be handed a text frame from any thread.
class ChannelMember {
public:
    virtual ~ChannelMember() = default;
    virtual void deliver(std::shared_ptr<const std::string> frame) = 0;
};

class ChannelRegistry {
public:
    struct Joined {
        bool isNew = false;            // false: the session was already a member
        std::vector<Presence> others;  // members before this join, this session excluded
        std::vector<std::shared_ptr<ChannelMember>> recipients;  // every member, this session included
    };

    Joined join(const std::string& room, const Presence& presence, std::weak_ptr<ChannelMember> member);
    // Members left behind (to tell of the leave); empty when the session was not a member.
    std::vector<std::shared_ptr<ChannelMember>> leave(const std::string& room, const std::string& sessionId,
                                                      Presence* left = nullptr);
    bool isMember(const std::string& room, const std::string& sessionId) const;
    // The session's presence in the room, when it is a member.
    std::optional<Presence> presenceOf(const std::string& room, const std::string& sessionId) const;
    std::vector<std::shared_ptr<ChannelMember>> members(const std::string& room) const;
    size_t roomCount() const;

private:
    struct Entry {
        Presence presence;
        std::weak_ptr<ChannelMember> member;
    };
    mutable std::mutex mutex_;
    std::map<std::string, std::map<std::string, Entry>> rooms_;  // room -> session id -> entry
};

// "2...ROOM"
std::string roomChannelId(const std::string& room);
// The room of a channel id of type room, or empty.
std::string roomOfChannelId(const std::string& channelId);

}  // namespace brightfield::hub
