/*
 * Builds the JSON of replies and events and turns it into text through dump. Direct replies start
 * from withCid, while events carry no cid and are serialized once into a shared immutable string,
 * so that one frame can sit in many sockets' queues without being copied.
 */
#include "hub/realtime/replies.h"

namespace brightfield::hub::realtime {

// The library's default error handler throws on invalid UTF-8; replace keeps one bad text from
// failing the whole frame.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

Json withCid(const std::optional<std::string>& cid) {
    Json j = Json::object();
    // Whether a cid was given decides, not its content.
    if (cid) j["cid"] = *cid;
    return j;
}

std::string errorEnvelope(const std::optional<std::string>& cid, int code, std::string_view message) {
    Json j = withCid(cid);
    j["error"] = Json{{"code", code}, {"message", message}};
    return dump(j);
}

Json presenceJson(const Presence& p) {
    Json j{{"user_id", p.userId}, {"session_id", p.sessionId}, {"username", p.username}};
    if (p.persistence) j["persistence"] = true;
    return j;
}

std::shared_ptr<const std::string> presenceEvent(const std::string& room, const Presence& p, bool joined) {
    Json event{{"channel_id", roomChannelId(room)}};
    event[joined ? "joins" : "leaves"] = Json::array({presenceJson(p)});
    event["room_name"] = room;
    return std::make_shared<const std::string>(dump(Json{{"channel_presence_event", event}}));
}

Json statusPresenceJson(const StatusPresence& p) {
    return Json{
        {"user_id", p.userId}, {"session_id", p.sessionId}, {"username", p.username}, {"status", p.status}};
}

std::shared_ptr<const std::string> statusPresenceEvent(const StatusRegistry::Change& change) {
    Json event = Json::object();
    // The two are tested separately, so a change that has both puts joins and leaves into one
    // event.
    if (change.joined) event["joins"] = Json::array({statusPresenceJson(*change.joined)});
    if (change.left) event["leaves"] = Json::array({statusPresenceJson(*change.left)});
    return std::make_shared<const std::string>(dump(Json{{"status_presence_event", event}}));
}

}  // namespace brightfield::hub::realtime
