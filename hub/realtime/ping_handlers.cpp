// "ping" and "pong": the application-level keepalive of the realtime API.
#include "hub/realtime/handlers.h"

namespace brightfield::hub::realtime {

void ping(const Message& m) { m.reply("pong", Json::object()); }

void pong(const Message&) {}

}  // namespace brightfield::hub::realtime
