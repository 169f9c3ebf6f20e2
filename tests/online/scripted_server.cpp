/*
 * Plays the server side of device authentication and RPC calls for tests. Authentication packs a
 * user id derived from the device id into a token, and an RPC reads that id back from its bearer
 * token, so no session table is needed. An accepted RPC is recorded under the mutex before a copy
 * of the script answers it. ScriptedInbox supplies such a script and shares its state with it, so
 * a test can queue replies or make functions hang while the server runs.
 */
#include "scripted_server.h"

#include <chrono>
#include <deque>
#include <map>
#include <set>

#include "platform/base/base64.h"

namespace {

// The third part is a constant, not computed from the claims; userOf reads only the middle part.
std::string jwt(const platform::Json& claims) {
    return platform::base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." +
           platform::base64UrlEncode(claims.dump()) + ".c2ln";
}

// The "uid" claim of a bearer token.
std::string userOf(const std::string& authorization) {
    const std::string prefix = "Bearer ";
    if (authorization.rfind(prefix, 0) != 0) return {};
    std::string token = authorization.substr(prefix.size());
    auto first = token.find('.');
    // Without a first dot, npos + 1 wraps to 0 and this search is still valid; the check below
    // rejects the token before substr uses either position. For "a.bc.d" the dots are at 1 and 4,
    // so substr(2, 2) yields "bc".
    auto second = token.find('.', first + 1);
    if (first == std::string::npos || second == std::string::npos) return {};
    auto payload = platform::base64UrlDecode(token.substr(first + 1, second - first - 1));
    auto claims = platform::parseJsonObject(payload.value_or(""));
    return claims ? platform::getString(*claims, "uid") : std::string();
}

int64_t unixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string ScriptedUserId(const std::string& deviceId) {
    // A stable UUID-shaped id per device.
    size_t h = std::hash<std::string>{}(deviceId);
    char text[40];
    // The masks hold the two fields to 8 and 12 hex digits, so the text is 36 characters long and
    // fits the buffer. A 64-bit hash of 0x1122334455667788 gives
    // 55667788-0000-4000-8000-223344556677. std::hash need not repeat between program runs, so ids
    // are comparable only within one.
    std::snprintf(text, sizeof text, "%08zx-0000-4000-8000-%012zx", h & 0xffffffffu,
                  (h >> 8) & 0xffffffffffffu);
    return text;
}

ScriptedServer::ScriptedServer(Script script, long tokenLifetime)
    : script_(std::move(script)), tokenLifetime_(tokenLifetime) {
    // Created last, because the handler captures this and uses the mutex, the script and the call
    // list.
    http_ = std::make_unique<testsupport::TestHttpServer>(
        [this](const testsupport::ServerRequest& r) { return handle(r); });
}

// Destroys the HTTP server while the members its handler reaches are still alive.
ScriptedServer::~ScriptedServer() { http_.reset(); }

uint16_t ScriptedServer::port() const { return http_->port(); }

void ScriptedServer::setScript(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

std::vector<ScriptedCall> ScriptedServer::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<ScriptedCall> ScriptedServer::calls(const std::string& function) const {
    std::vector<ScriptedCall> out;
    // calls() locks and returns a copy, so the filter runs unlocked; taking mutex_ here as well
    // would lock it twice.
    for (auto& c : calls())
        if (c.function == function) out.push_back(c);
    return out;
}

int ScriptedServer::count(const std::string& function) const {
    return static_cast<int>(calls(function).size());
}

testsupport::ServerReply ScriptedServer::handle(const testsupport::ServerRequest& request) {
    const std::string json = "application/json";
    std::string path = request.target.substr(0, request.target.find('?'));
    if (path == "/v2/account/authenticate/device" && request.method == "POST") {
        auto body = platform::parseJsonObject(request.body);
        std::string device = body ? platform::getString(*body, "id") : std::string();
        if (device.size() < 10 || device.size() > 128)
            return {400,
                    R"({"code":3,"message":"Device ID invalid, must be 10-128 bytes."})",
                    {{"Content-Type", json}}};
        std::string uid = ScriptedUserId(device);
        int64_t exp = unixSeconds() + tokenLifetime_;
        platform::Json claims = {{"uid", uid}, {"usn", "user" + uid.substr(0, 4)}, {"exp", exp}};
        platform::Json refresh = {{"uid", uid}, {"usn", "user" + uid.substr(0, 4)}, {"exp", exp + 3600}};
        platform::Json reply = {{"created", true}, {"token", jwt(claims)}, {"refresh_token", jwt(refresh)}};
        return {200, reply.dump(), {{"Content-Type", json}}};
    }
    if (path.rfind("/v2/rpc/", 0) == 0 && request.method == "POST") {
        auto it = request.headers.find("authorization");
        std::string uid = it == request.headers.end() ? std::string() : userOf(it->second);
        if (uid.empty())
            return {401,
                    R"({"error":"Auth token invalid","message":"Auth token invalid","code":16})",
                    {{"Content-Type", json}}};
        auto wrapped = platform::parseJson(request.body);
        // The body has to be a JSON string whose text is the payload, which is parsed a second
        // time below. Text that is not JSON leaves a null payload, while payloadText keeps it as
        // sent.
        if (!wrapped || !wrapped->is_string())
            return {400,
                    R"({"error":"Unable to parse payload","message":"Unable to parse payload","code":3})",
                    {{"Content-Type", json}}};
        ScriptedCall call;
        call.function = path.substr(8);
        call.payloadText = wrapped->get<std::string>();
        call.payload = platform::parseJson(call.payloadText).value_or(platform::Json());
        call.userId = uid;
        Script script;
        {
            // Recording comes before the script runs, so a call left unanswered still counts. The
            // script is copied here and called after the lock is released, which lets it use
            // calls() or setScript() without a deadlock.
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
            script = script_;
        }
        std::optional<std::string> reply = script ? script(call) : std::optional<std::string>("");
        if (!reply) return {200, "", {}, false, 120000};  // never in a test's time
        return {200, platform::Json{{"payload", *reply}}.dump(), {{"Content-Type", json}}};
    }
    return {404, R"({"code":5,"message":"Not Found"})", {{"Content-Type", json}}};
}

struct ScriptedInbox::State {
    std::mutex mutex;
    std::deque<std::string> retrieves;
    std::set<std::string> hanging;
    int64_t nextId;
};

ScriptedInbox::ScriptedInbox(int64_t firstMessageId) : state_(std::make_shared<State>()) {
    state_->nextId = firstMessageId;
}

ScriptedServer::Script ScriptedInbox::script() {
    // The closure holds its own reference to the state, so it stays valid after the ScriptedInbox
    // is gone.
    auto state = state_;
    return [state](const ScriptedCall& call) -> std::optional<std::string> {
        std::lock_guard lock(state->mutex);
        // Checked before the queue, so a hanging retrieve does not use up a queued reply.
        if (state->hanging.count(call.function)) return std::nullopt;
        if (call.function == "retrieve_hub_inbox") {
            if (state->retrieves.empty()) return R"({"success":true,"timestamp":1,"content":{}})";
            std::string reply = state->retrieves.front();
            state->retrieves.pop_front();
            return reply;
        }
        if (call.function == "send_hub_inbox")
            return platform::Json{{"success", true}, {"message_id", std::to_string(state->nextId++)}}.dump();
        if (call.function == "delete_hub_inbox") return R"({"success":true})";
        return "{}";
    };
}

void ScriptedInbox::queueRetrieve(platform::Json reply) { queueRetrieveText(reply.dump()); }

void ScriptedInbox::queueRetrieveText(std::string replyText) {
    std::lock_guard lock(state_->mutex);
    state_->retrieves.push_back(std::move(replyText));
}

void ScriptedInbox::hang(const std::string& function, bool hang) {
    std::lock_guard lock(state_->mutex);
    if (hang) state_->hanging.insert(function);
    else state_->hanging.erase(function);
}

int64_t ScriptedInbox::lastMessageId() const {
    std::lock_guard lock(state_->mutex);
    // Before the first send this is one less than the first message id.
    return state_->nextId - 1;
}

platform::Json RetrieveReply(const std::vector<std::pair<std::string, platform::Json>>& messages) {
    // Starting from an object makes an empty list serialize as {} instead of null. A repeated id
    // keeps its last message.
    platform::Json content = platform::Json::object();
    for (auto& [id, message] : messages) content[id] = message;
    return {{"success", true}, {"timestamp", 1}, {"content", content}};
}

platform::Json InboxMessage(const std::string& command, const std::string& sender,
                            const std::string& recipient, platform::Json content) {
    return {{"command", command},
            {"sender_id", sender},
            {"recipient_id", recipient},
            {"content", std::move(content)}};
}
