// Room channels: "channel_join", "channel_leave" and "channel_message_send", with the presence
// events they cause. Only rooms (channel type 1) exist here.
#include <nlohmann/json.hpp>

#include "hub/realtime/handlers.h"
#include "hub/realtime/socket_session.h"
#include "hub/util/clock.h"
#include "hub/util/random.h"
#include "platform/base/strings.h"
#include "platform/base/utf.h"

namespace brightfield::hub::realtime {
namespace {

constexpr size_t kMaxRoomName = 64;

bool isRoomType(const Json& body) {
    auto type = body.find("type");
    return type != body.end() && ((type->is_number_integer() && type->get<int>() == 1) ||
                                  (type->is_string() && type->get<std::string>() == "ROOM"));
}

// Why a room name is refused, or nullptr when it is fine.
const char* targetFault(const std::string& target) {
    if (target.empty()) return "Invalid channel target";
    if (platform::utf8Length(target) > kMaxRoomName)
        return "Channel target is too long, at most 64 characters";
    if (platform::hasControlCharacters(target) || platform::sanitizeUtf8(target) != target)
        return "Invalid channel target";
    return nullptr;
}

}  // namespace

void channelJoin(const Message& m) {
    if (!isRoomType(m.body)) return m.error(kBadInput, "Invalid channel type");
    std::string target = m.text("target");
    if (const char* fault = targetFault(target)) return m.error(kBadInput, fault);

    SocketSession& session = m.session;
    if (!session.rooms().count(target) && session.rooms().size() >= session.maxRooms())
        return m.error(kBadInput, "Too many rooms joined on this socket");
    Presence self{session.claims().userId, session.sessionId(), session.claims().username,
                  m.flag("persistence", true), m.flag("hidden", false)};
    auto joined = session.channels().join(target, self, session.weak_from_this());
    session.rooms().insert(target);

    Json channel{{"id", roomChannelId(target)}};
    if (!joined.others.empty()) {
        Json presences = Json::array();
        for (const auto& p : joined.others) presences.push_back(presenceJson(p));
        channel["presences"] = presences;
    }
    channel["self"] = presenceJson(self);
    channel["room_name"] = target;
    m.reply("channel", std::move(channel));
    if (joined.isNew && !self.hidden) session.broadcast(joined.recipients, presenceEvent(target, self, true));
}

void channelLeave(const Message& m) {
    std::string room = roomOfChannelId(m.text("channel_id"));
    if (room.empty()) return m.error(kBadInput, "Invalid channel identifier");

    SocketSession& session = m.session;
    Presence left;
    auto rest = session.channels().leave(room, session.sessionId(), &left);
    bool wasMember = session.rooms().erase(room) > 0;
    m.reply();
    if (wasMember && !left.hidden) session.broadcast(rest, presenceEvent(room, left, false));
}

void channelMessageSend(const Message& m) {
    std::string channelId = m.text("channel_id");
    std::string room = roomOfChannelId(channelId);
    if (room.empty()) return m.error(kBadInput, "Invalid channel identifier");
    std::string content = m.text("content");
    Json parsed = Json::parse(content, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return m.error(kBadInput, "Message content must be a valid JSON object");
    SocketSession& session = m.session;
    ChannelRegistry& channels = session.channels();
    if (!session.rooms().count(room) || !channels.isMember(room, session.sessionId()))
        return m.error(kBadInput, "Must join channel before sending messages");

    const std::string& sender = session.claims().userId;
    const std::string& username = session.claims().username;
    const std::string messageId = uuidV4();
    const std::string time = rfc3339(unixSeconds());
    Json message{{"channel_id", channelId}, {"message_id", messageId}, {"code", 0},
                 {"sender_id", sender},     {"username", username},    {"content", content},
                 {"create_time", time},     {"update_time", time},     {"persistent", false},
                 {"room_name", room}};
    session.broadcast(channels.members(room),
                      std::make_shared<const std::string>(dump(Json{{"channel_message", message}})));
    m.reply("channel_message_ack", Json{{"channel_id", channelId},
                                        {"message_id", messageId},
                                        {"code", 0},
                                        {"username", username},
                                        {"create_time", time},
                                        {"update_time", time},
                                        {"persistent", false},
                                        {"room_name", room}});
}

}  // namespace brightfield::hub::realtime
