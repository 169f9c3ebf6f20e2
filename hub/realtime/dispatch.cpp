#include "hub/realtime/dispatch.h"

#include <array>

#include "hub/core/log.h"
#include "hub/realtime/handlers.h"
#include "hub/realtime/socket_session.h"

namespace brightfield::hub::realtime {
namespace {

struct Route {
    std::string_view kind;  // the envelope's message key
    Handler handle;
    // A handler that throws: the log line names the message by `name`, the error reply says `failure`.
    std::string_view name, failure;
};

constexpr std::string_view kInternal = "Internal server error";

constexpr std::array kRoutes{
    Route{"ping", ping, "ping", kInternal},
    Route{"pong", pong, "pong", kInternal},
    Route{"channel_join", channelJoin, "channel join", kInternal},
    Route{"channel_leave", channelLeave, "channel leave", kInternal},
    Route{"channel_message_send", channelMessageSend, "channel message", kInternal},
    Route{"channel_message_update", channelMessageUpdate, "channel message update", kInternal},
    Route{"channel_message_remove", channelMessageRemove, "channel message remove", kInternal},
    Route{"rpc", rpc, "RPC", "Error calling RPC function"},
    Route{"status_follow", statusFollow, "status follow", kInternal},
    Route{"status_unfollow", statusUnfollow, "status unfollow", kInternal},
    Route{"status_update", statusUpdate, "status update", kInternal},
};

// The real server's other client messages: matches, the matchmaker and parties, which this hub
// does not offer. Each is answered the way the real server answers a message its operator has
// turned off, and the socket goes on.
constexpr std::string_view kNotOffered[] = {
    "match_create",    "match_data_send",         "match_join",           "match_leave",
    "matchmaker_add",  "matchmaker_remove",       "party_create",         "party_join",
    "party_leave",     "party_promote",           "party_accept",         "party_remove",
    "party_close",     "party_join_request_list", "party_matchmaker_add", "party_matchmaker_remove",
    "party_data_send",
};
constexpr std::string_view kNotOfferedMessage = "Requested resource was not found.";

const Route* routeOf(std::string_view kind) {
    for (const Route& r : kRoutes)
        if (r.kind == kind) return &r;
    return nullptr;
}

bool isNotOffered(std::string_view kind) {
    for (std::string_view k : kNotOffered)
        if (k == kind) return true;
    return false;
}

enum class Fault { None, Malformed, NoMessage };

// Splits an envelope into its cid and the key of its one message.
Fault readEnvelope(const Json& envelope, std::optional<std::string>& cid, std::string& kind) {
    if (envelope.is_discarded() || !envelope.is_object()) return Fault::Malformed;
    for (auto it = envelope.begin(); it != envelope.end(); ++it) {
        if (it.key() == "cid") {
            if (it->is_string()) cid = it->get<std::string>();
            else if (!it->is_null()) return Fault::Malformed;
        } else if (kind.empty()) {
            kind = it.key();
        } else {
            return Fault::Malformed;  // two messages in one envelope
        }
    }
    if (kind.empty()) return Fault::NoMessage;
    return envelope.at(kind).is_object() ? Fault::None : Fault::Malformed;
}

}  // namespace

bool dispatch(SocketSession& session, std::string_view frame) {
    Json envelope = Json::parse(frame, nullptr, false);
    std::optional<std::string> cid;
    std::string kind;
    switch (readEnvelope(envelope, cid, kind)) {
        case Fault::None:
            break;
        case Fault::Malformed:
            session.closeWith(websocket::close_code::bad_payload);
            return false;
        case Fault::NoMessage:
            session.send(errorEnvelope(cid, kUnrecognizedPayload, "Unrecognized message."));
            session.closeWith(websocket::close_code::policy_error);
            return false;
    }
    const Route* route = routeOf(kind);
    if (!route && isNotOffered(kind)) {
        session.send(errorEnvelope(cid, kUnrecognizedPayload, kNotOfferedMessage));
        return true;
    }
    if (!route) {
        // An envelope this server does not know.
        session.closeWith(websocket::close_code::bad_payload);
        return false;
    }
    // Every message counts for the socket's account; one past its rate is answered, not handled.
    if (!session.rates().socket.take(accountKey(session.claims().userId))) {
        session.send(errorEnvelope(cid, kRuntimeException, kTooManyRequests));
        return true;
    }
    const Message message{session, cid, envelope.at(kind)};
    try {
        route->handle(message);
    } catch (const std::exception& e) {
        logError("realtime " + std::string(route->name) + " failed: " + e.what());
        message.error(kRuntimeException, route->failure);
    }
    return true;
}

}  // namespace brightfield::hub::realtime
