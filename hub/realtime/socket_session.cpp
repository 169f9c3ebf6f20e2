#include "hub/realtime/socket_session.h"

#include <nlohmann/json.hpp>

#include "hub/api_error.h"
#include "hub/log.h"
#include "hub/services.h"
#include "hub/util/text.h"

namespace brightfield::hub {
namespace {

using Json = nlohmann::ordered_json;

// Realtime error codes.
constexpr int kRuntimeException = 0, kUnrecognizedPayload = 1, kBadInput = 3, kRpcNotFound = 6,
              kRpcException = 7;
constexpr size_t kMaxQueuedFrames = 1024;
constexpr size_t kMaxRoomName = 64;

std::string dump(const Json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

Json presenceJson(const Presence& p) {
    Json j{{"user_id", p.userId}, {"session_id", p.sessionId}, {"username", p.username}};
    if (p.persistence) j["persistence"] = true;
    return j;
}

Json withCid(const std::optional<std::string>& cid) {
    Json j = Json::object();
    if (cid) j["cid"] = *cid;
    return j;
}

std::string errorEnvelope(const std::optional<std::string>& cid, int code, std::string_view message) {
    Json j = withCid(cid);
    j["error"] = Json{{"code", code}, {"message", message}};
    return dump(j);
}

std::string presenceEvent(const std::string& room, const Presence& p, bool joined) {
    Json event{{"channel_id", roomChannelId(room)}};
    event[joined ? "joins" : "leaves"] = Json::array({presenceJson(p)});
    event["room_name"] = room;
    return dump(Json{{"channel_presence_event", event}});
}

bool optionalBool(const Json& j, const char* name, bool fallback) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return fallback;
    return it->is_boolean() ? it->get<bool>() : fallback;
}

std::string stringField(const Json& j, const char* name) {
    auto it = j.find(name);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

SocketSession::SocketSession(tcp::socket&& socket, Services& services, TokenClaims claims, ClientInfo client,
                             std::string lang)
    : ws_(std::move(socket)),
      services_(services),
      claims_(std::move(claims)),
      client_(std::move(client)),
      lang_(std::move(lang)),
      sessionId_(uuidV4()) {}

SocketSession::~SocketSession() = default;

void SocketSession::start(Request request) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "brightfield-hub"); }));
    ws_.read_message_max(kMaxMessageBytes);
    ws_.text(true);
    ws_.async_accept(request, beast::bind_front_handler(&SocketSession::onAccept, shared_from_this()));
}

void SocketSession::onAccept(beast::error_code ec) {
    if (ec) return;
    open_ = true;
    doRead();
}

void SocketSession::doRead() {
    ws_.async_read(buffer_, beast::bind_front_handler(&SocketSession::onRead, shared_from_this()));
}

void SocketSession::onRead(beast::error_code ec, std::size_t) {
    if (ec) {
        // Closed by the peer, too big (Beast has already sent close 1009), or a transport error.
        open_ = false;
        leaveAll();
        return;
    }
    if (!ws_.got_text()) {
        closeWith(websocket::close_code::unknown_data);
        return;
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (handle(text)) doRead();
}

void SocketSession::closeWith(websocket::close_code code) {
    if (closing_) return;
    closing_ = true;
    leaveAll();
    ws_.async_close(code, [self = shared_from_this()](beast::error_code) { self->open_ = false; });
}

void SocketSession::leaveAll() {
    for (const auto& room : rooms_) {
        Presence left;
        auto rest = services_.channels.leave(room, sessionId_, &left);
        if (left.hidden) continue;
        auto frame = std::make_shared<const std::string>(presenceEvent(room, left, false));
        for (auto& m : rest) m->deliver(frame);
    }
    rooms_.clear();
}

bool SocketSession::handle(std::string_view text) {
    Json envelope = Json::parse(text, nullptr, false);
    if (envelope.is_discarded() || !envelope.is_object()) {
        closeWith(websocket::close_code::bad_payload);
        return false;
    }
    std::optional<std::string> cid;
    std::string kind;
    for (auto it = envelope.begin(); it != envelope.end(); ++it) {
        if (it.key() == "cid") {
            if (it->is_string()) cid = it->get<std::string>();
            else if (!it->is_null()) {
                closeWith(websocket::close_code::bad_payload);
                return false;
            }
        } else if (kind.empty()) {
            kind = it.key();
        } else {
            closeWith(websocket::close_code::bad_payload);  // two messages in one envelope
            return false;
        }
    }
    if (kind.empty()) {
        send(errorEnvelope(cid, kUnrecognizedPayload, "Unrecognized message."));
        closeWith(websocket::close_code::policy_error);
        return false;
    }
    const Json& body = envelope[kind];
    if (!body.is_object()) {
        closeWith(websocket::close_code::bad_payload);
        return false;
    }

    if (kind == "ping") {
        Json reply = withCid(cid);
        reply["pong"] = Json::object();
        send(dump(reply));
        return true;
    }
    if (kind == "pong") return true;

    if (kind == "channel_join") {
        auto type = body.find("type");
        bool room = type != body.end() && ((type->is_number_integer() && type->get<int>() == 1) ||
                                           (type->is_string() && type->get<std::string>() == "ROOM"));
        if (!room) {
            send(errorEnvelope(cid, kBadInput, "Invalid channel type"));
            return true;
        }
        std::string target = stringField(body, "target");
        if (target.empty()) {
            send(errorEnvelope(cid, kBadInput, "Invalid channel target"));
            return true;
        }
        if (utf8Length(target) > kMaxRoomName) {
            send(errorEnvelope(cid, kBadInput, "Channel target is too long, at most 64 characters"));
            return true;
        }
        if (hasControlCharacters(target) || sanitizeUtf8(target) != target) {
            send(errorEnvelope(cid, kBadInput, "Invalid channel target"));
            return true;
        }
        Presence self{claims_.userId, sessionId_, claims_.username, optionalBool(body, "persistence", true),
                      optionalBool(body, "hidden", false)};
        auto joined = services_.channels.join(target, self, weak_from_this());
        rooms_.insert(target);
        Json channel{{"id", roomChannelId(target)}};
        if (!joined.others.empty()) {
            Json presences = Json::array();
            for (const auto& p : joined.others) presences.push_back(presenceJson(p));
            channel["presences"] = presences;
        }
        channel["self"] = presenceJson(self);
        channel["room_name"] = target;
        Json reply = withCid(cid);
        reply["channel"] = channel;
        send(dump(reply));
        if (joined.isNew && !self.hidden) {
            auto frame = std::make_shared<const std::string>(presenceEvent(target, self, true));
            for (auto& m : joined.recipients) {
                if (m.get() == this) send(frame);
                else m->deliver(frame);
            }
        }
        return true;
    }

    if (kind == "channel_leave") {
        std::string room = roomOfChannelId(stringField(body, "channel_id"));
        if (room.empty()) {
            send(errorEnvelope(cid, kBadInput, "Invalid channel identifier"));
            return true;
        }
        Presence left;
        auto rest = services_.channels.leave(room, sessionId_, &left);
        bool wasMember = rooms_.erase(room) > 0;
        send(dump(withCid(cid)));
        if (wasMember && !left.hidden) {
            auto frame = std::make_shared<const std::string>(presenceEvent(room, left, false));
            for (auto& m : rest) m->deliver(frame);
        }
        return true;
    }

    if (kind == "channel_message_send") {
        std::string channelId = stringField(body, "channel_id");
        std::string room = roomOfChannelId(channelId);
        if (room.empty()) {
            send(errorEnvelope(cid, kBadInput, "Invalid channel identifier"));
            return true;
        }
        std::string content = stringField(body, "content");
        Json parsed = Json::parse(content, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            send(errorEnvelope(cid, kBadInput, "Message content must be a valid JSON object"));
            return true;
        }
        if (!rooms_.count(room) || !services_.channels.isMember(room, sessionId_)) {
            send(errorEnvelope(cid, kBadInput, "Must join channel before sending messages"));
            return true;
        }
        const std::string messageId = uuidV4();
        const std::string time = rfc3339(unixSeconds());
        Json message{{"channel_id", channelId}, {"message_id", messageId}, {"code", 0},
                     {"sender_id", claims_.userId}, {"username", claims_.username}, {"content", content},
                     {"create_time", time}, {"update_time", time}, {"persistent", false}, {"room_name", room}};
        auto frame = std::make_shared<const std::string>(dump(Json{{"channel_message", message}}));
        for (auto& m : services_.channels.members(room)) {
            if (m.get() == this) send(frame);
            else m->deliver(frame);
        }
        Json ack{{"channel_id", channelId}, {"message_id", messageId}, {"code", 0},
                 {"username", claims_.username}, {"create_time", time}, {"update_time", time},
                 {"persistent", false}, {"room_name", room}};
        Json reply = withCid(cid);
        reply["channel_message_ack"] = ack;
        send(dump(reply));
        return true;
    }

    if (kind == "rpc") {
        std::string id = stringField(body, "id");
        if (id.empty()) {
            send(errorEnvelope(cid, kBadInput, "RPC ID must be set"));
            return true;
        }
        std::string lower = toLower(id);
        if (!services_.runtime.hasRpc(lower)) {
            send(errorEnvelope(cid, kRpcNotFound, "RPC function not found"));
            return true;
        }
        RpcContext context;
        context.userId = claims_.userId;
        context.username = claims_.username;
        context.sessionExpires = claims_.expires;
        context.vars = claims_.vars;
        context.sessionId = sessionId_;
        context.clientIp = client_.ip;
        context.clientPort = client_.port;
        context.lang = lang_;
        RpcOutcome outcome;
        try {
            outcome = services_.runtime.callRpc(lower, context, stringField(body, "payload"));
        } catch (const std::exception& e) {
            logError(std::string("realtime RPC failed: ") + e.what());
            send(errorEnvelope(cid, kRuntimeException, "Error calling RPC function"));
            return true;
        }
        if (!outcome.ok) {
            send(errorEnvelope(cid, kRpcException, outcome.message));
            return true;
        }
        Json rpc{{"id", id}};
        if (outcome.hasPayload) rpc["payload"] = outcome.payload;
        Json reply = withCid(cid);
        reply["rpc"] = rpc;
        send(dump(reply));
        return true;
    }

    // An envelope this server does not know.
    closeWith(websocket::close_code::bad_payload);
    return false;
}

void SocketSession::deliver(std::shared_ptr<const std::string> frame) {
    net::post(ws_.get_executor(), [self = shared_from_this(), frame = std::move(frame)]() mutable {
        self->send(std::move(frame));
    });
}

void SocketSession::send(std::string text) { send(std::make_shared<const std::string>(std::move(text))); }

void SocketSession::send(std::shared_ptr<const std::string> frame) {
    if (!open_ || closing_) return;
    if (queue_.size() >= kMaxQueuedFrames) {
        logWarn("closing a realtime socket that does not read its messages");
        closeWith(websocket::close_code::policy_error);
        return;
    }
    queue_.push_back(std::move(frame));
    if (queue_.size() == 1) doWrite();
}

void SocketSession::doWrite() {
    ws_.async_write(net::buffer(*queue_.front()), beast::bind_front_handler(&SocketSession::onWrite, shared_from_this()));
}

void SocketSession::onWrite(beast::error_code ec, std::size_t) {
    if (ec) {
        queue_.clear();
        return;
    }
    queue_.pop_front();
    if (!queue_.empty() && !closing_) doWrite();
}

}  // namespace brightfield::hub
