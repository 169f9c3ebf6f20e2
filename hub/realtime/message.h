#pragma once
// One message of a realtime envelope as its handler gets it: the socket it came on, the
// envelope's cid and the message's body, with the reads and replies every handler uses.
#include <optional>
#include <string>
#include <string_view>

#include "hub/realtime/replies.h"

namespace brightfield::hub {
class SocketSession;
}

namespace brightfield::hub::realtime {

struct Message {
    SocketSession& session;
    const std::optional<std::string>& cid;
    const Json& body;  // an object

    // The body's field `name` when it is a text, else "".
    std::string text(const char* name) const;
    // The body's field `name` when it is a boolean, else `fallback` (also when null or absent).
    bool flag(const char* name, bool fallback) const;

    // The direct reply {"cid":..., key: value}; the cid only when the envelope had one.
    void reply(const char* key, Json value) const;
    // The direct reply holding nothing but the cid.
    void reply() const;
    // The error envelope, with the cid.
    void error(int code, std::string_view message) const;
};

// Answers one message; a throw reaches the dispatch's error boundary.
using Handler = void (*)(const Message&);

}  // namespace brightfield::hub::realtime
