// Room channels: "channel_join", "channel_leave", "channel_message_send", "channel_message_update"
// and "channel_message_remove", with the presence events they cause. Only rooms (channel type 1)
// exist here. A socket that joined with persistence has its messages kept in the channel
// history, where only their sender may update or remove them.
#include <nlohmann/json.hpp>

#include "hub/core/log.h"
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

namespace {

// A message's time as the real server writes it.
std::string timeText(int64_t seconds) { return rfc3339(seconds); }

// The room of the body's channel and the sender's presence in it, or an error reply naming
// what was wrong (`action`: "sending", "updating", "removing").
struct Target {
    std::string channelId, room;
    Presence self;
};
std::optional<Target> targetOf(const Message& m, const char* action, bool withContent) {
    Target t{m.text("channel_id"), {}, {}};
    t.room = roomOfChannelId(t.channelId);
    if (t.room.empty()) {
        m.error(kBadInput, "Invalid channel identifier");
        return std::nullopt;
    }
    if (withContent) {
        Json parsed = Json::parse(m.text("content"), nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            m.error(kBadInput, "Message content must be a valid JSON object");
            return std::nullopt;
        }
    }
    SocketSession& session = m.session;
    auto self = session.rooms().count(t.room) ? session.channels().presenceOf(t.room, session.sessionId())
                                              : std::nullopt;
    if (!self) {
        m.error(kBadInput, std::string("Must join channel before ") + action + " messages");
        return std::nullopt;
    }
    t.self = *self;
    return t;
}

// Hands the channel_message to every member of the room, this socket included, then acks it.
// `createTime`: when the message was first sent (from the history when it is kept there).
void deliver(const Message& m, const Target& t, const std::string& messageId, int code,
             const std::string& content, int64_t createTime, int64_t updateTime) {
    SocketSession& session = m.session;
    const std::string& sender = session.claims().userId;
    const std::string& username = session.claims().username;
    const std::string created = timeText(createTime), updated = timeText(updateTime);
    Json message{{"channel_id", t.channelId}, {"message_id", messageId}, {"code", code},
                 {"sender_id", sender},       {"username", username},    {"content", content},
                 {"create_time", created},    {"update_time", updated},  {"persistent", t.self.persistence},
                 {"room_name", t.room}};
    session.broadcast(session.channels().members(t.room),
                      std::make_shared<const std::string>(dump(Json{{"channel_message", message}})));
    m.reply("channel_message_ack",
            Json{{"channel_id", t.channelId},
                 {"message_id", messageId},
                 {"code", code},
                 {"username", username},
                 {"create_time", updated},  // the real server's ack: the time of this change
                 {"update_time", updated},
                 {"persistent", t.self.persistence},
                 {"room_name", t.room}});
}

constexpr int kChat = 0, kChatUpdate = 1, kChatRemove = 2;  // the message codes

}  // namespace

void channelMessageSend(const Message& m) {
    auto t = targetOf(m, "sending", true);
    if (!t) return;
    SocketSession& session = m.session;
    const std::string messageId = uuidV4();
    const std::string content = m.text("content");
    const int64_t now = unixSeconds();
    if (t->self.persistence) {
        try {
            session.history().add(
                {messageId, t->room, session.claims().userId, session.claims().username, content, now});
        } catch (const std::exception& e) {
            logError(std::string("realtime channel message not stored: ") + e.what());
            return m.error(kRuntimeException, "Could not persist message to channel history");
        }
    }
    deliver(m, *t, messageId, kChat, content, now, now);
}

namespace {

// "channel_message_update" (`update`, with new content) or "channel_message_remove": the
// sender's change of an earlier message. In a room joined with persistence the message must be
// the sender's own in the history, where it is changed first.
void changeMessage(const Message& m, bool update) {
    const std::string messageId = m.text("message_id");
    if (!isUuid(messageId)) return m.error(kBadInput, "Invalid message identifier");
    auto t = targetOf(m, update ? "updating" : "removing", update);
    if (!t) return;
    const TokenClaims& self = m.session.claims();
    ChannelMessages& history = m.session.history();
    const std::string content = update ? m.text("content") : "{}";
    const int64_t now = unixSeconds();
    int64_t created = now;
    if (t->self.persistence) {
        auto stored = update ? history.update(messageId, self.userId, self.username, content, now)
                             : history.remove(messageId, self.userId);
        if (!stored)
            return m.error(kBadInput, std::string("Could not find message to ") +
                                          (update ? "update" : "remove") + " in channel history");
        created = *stored;
    }
    deliver(m, *t, messageId, update ? kChatUpdate : kChatRemove, content, created, now);
}

}  // namespace

void channelMessageUpdate(const Message& m) { changeMessage(m, true); }

void channelMessageRemove(const Message& m) { changeMessage(m, false); }

}  // namespace brightfield::hub::realtime
