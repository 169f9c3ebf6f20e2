/*
 * Reads body fields so that a missing or mistyped one yields a default instead of a throw, and
 * sends replies through SocketSession::send, whose frames are not dropped when the queue is full.
 */
#include "hub/realtime/message.h"

#include "hub/realtime/socket_session.h"

namespace brightfield::hub::realtime {

std::string Message::text(const char* name) const {
    auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool Message::flag(const char* name, bool fallback) const {
    auto it = body.find(name);
    if (it == body.end() || it->is_null()) return fallback;
    // No conversion is made: 1 or "true" gives the fallback too.
    return it->is_boolean() ? it->get<bool>() : fallback;
}

void Message::reply(const char* key, Json value) const {
    Json j = withCid(cid);
    j[key] = std::move(value);
    session.send(dump(j));
}

void Message::reply() const { session.send(dump(withCid(cid))); }

void Message::error(int code, std::string_view message) const {
    session.send(errorEnvelope(cid, code, message));
}

}  // namespace brightfield::hub::realtime
