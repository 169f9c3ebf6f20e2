/*
 * Drives one simulated device against the server and gathers what its calls cost. Requests go
 * through timed, which measures them and files the outcome in the current Stats; rpc adds the
 * session token and unwraps the reply for send, retrieve and remove. authenticate must succeed
 * first, since the token and id() come from its session. Stats is borrowed and updated without a
 * lock, so it must outlive its use here and not be shared between threads running at once.
 */
#include "hub/load/player.h"

#include <algorithm>

#include "hub/util/random.h"

namespace brightfield::hub::load {

void Stats::merge(const Stats& o) {
    renewed += o.renewed;
    for (const auto& [k, v] : o.latencies) latencies[k].insert(latencies[k].end(), v.begin(), v.end());
    for (const auto& [k, v] : o.errors) errors[k] += v;
    for (const auto& [k, v] : o.delivered) delivered[k] += v;
    for (const auto& [k, v] : o.lost) lost[k] += v;
    // The cap of 20 holds across merges too, so the samples kept depend on the order in which the
    // parts are merged.
    for (const auto& s : o.errorSamples)
        if (errorSamples.size() < 20) errorSamples.push_back(s);
}

int Stats::errorCount() const {
    int n = 0;
    for (const auto& [k, v] : errors) n += v;
    return n;
}

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    // With 40 values, p = 95 gives index 38. p = 100 would give 40, one past the end, so it is
    // held to 39.
    size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())));
    // Puts only the wanted element in its sorted place, which is cheaper than sorting everything.
    std::nth_element(v.begin(), v.begin() + long(i), v.end());
    return v[i];
}

Player::Player(const Server& server, Stats& stats)
    : server_(server),
      http_(server.host, server.port),
      stats_(&stats),
      device_("load-" + randomAlphanumeric(20)) {}

// On failure the previous session_ stays in place, so id() keeps its old value.
bool Player::authenticate() {
    auto r = timed("authenticate", "POST", "/v2/account/authenticate/device?create=true",
                   Json{{"id", device_}}.dump(), {{"Authorization", client::basicAuth(server_.serverKey)}});
    auto s = client::sessionFromReply(r);
    if (!s) return false;
    session_ = *s;
    return true;
}

std::string Player::send(const std::string& room, const std::string& to, const std::string& command,
                         const Json& content) {
    Json p{{"room_name", room},
           {"recipient_id", to},
           {"sender_id", id()},
           {"command", command},
           {"content", content}};
    Json reply = rpc("send_hub_inbox", p);
    return reply.is_object() && reply.value("success", false) ? reply.value("message_id", "") : "";
}

Json Player::retrieve(const std::string& room) {
    Json reply = rpc("retrieve_hub_inbox", {{"room_name", room}, {"owner_id", id()}});
    // A failed call also yields an empty object, so the caller can't tell it from an inbox without
    // messages.
    return reply.is_object() && reply.contains("content") ? reply["content"] : Json::object();
}

void Player::remove(const std::string& room, const std::vector<std::string>& ids) {
    rpc("delete_hub_inbox", {{"room_name", room}, {"message_ids", ids}});
}

Json Player::rpc(const std::string& name, const Json& payload) {
    auto r = timed(name, "POST", "/v2/rpc/" + name, client::jsonString(payload.dump()),
                   {{"Authorization", "Bearer " + session_.token}, {"Content-Type", "application/json"}},
                   /*sessionMayExpire=*/true);
    if (r.status == 401 && authenticate()) {  // an expired session: authenticate again, as the game does
        // This retry leaves sessionMayExpire false: a second 401 counts as an error and is not
        // tried again. The headers are built anew because session_ now holds the new token.
        r = timed(name, "POST", "/v2/rpc/" + name, client::jsonString(payload.dump()),
                  {{"Authorization", "Bearer " + session_.token}, {"Content-Type", "application/json"}});
    }
    if (r.status != 200) return nullptr;
    auto wrapped = Json::parse(r.body, nullptr, false);
    // Indexing adds a null when "payload" is missing, so the string test covers that case as well.
    if (!wrapped.is_object() || !wrapped["payload"].is_string()) return nullptr;
    lastBytes_ = r.body.size();
    // Parsing without exceptions gives a discarded value for malformed text, which fails the
    // callers' is_object() checks.
    return Json::parse(wrapped["payload"].get<std::string>(), nullptr, false);
}

client::Reply Player::timed(const std::string& name, const std::string& method, const std::string& target,
                            const std::string& body, const client::Headers& headers, bool sessionMayExpire) {
    auto start = Clock::now();
    auto r = http_.request(method, target, body, headers);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    Stats& stats = *stats_;
    if (r.status == 200) {
        stats.latencies[name].push_back(ms);
    } else if (r.status == 401 && sessionMayExpire) {
        stats.renewed++;  // the session outlived its token: the caller authenticates again
    } else {
        // Status 0 stands for a request that got no HTTP reply, so its sample carries the
        // transport error instead of a body.
        stats.errors[name]++;
        if (stats.errorSamples.size() < 20)
            stats.errorSamples.push_back(name + ": " +
                                         (r.status ? std::to_string(r.status) + " " + r.body.substr(0, 200)
                                                   : "transport: " + r.error));
    }
    return r;
}

}  // namespace brightfield::hub::load
