#pragma once
// A hostile player: it speaks to a game server as a player would (device authentication, the
// partner inbox's functions, the realtime socket, the image host) and sends every hostile
// variant it knows of every command. Each group of attacks checks what must hold afterwards:
// nothing of another player is read or deleted, nobody speaks as someone else, refusals are
// refusals of the request (never an internal error), and the server keeps answering.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/client/client.h"

namespace hostile {

using Json = nlohmann::json;
namespace client = brightfield::hub::client;

using Address = client::ServerAddress;

// What one run of attacks found: every check made, and those that failed.
struct Findings {
    int probes = 0;
    std::vector<std::string> violations;
    // Records one check; `what` names it when it failed.
    bool check(bool ok, const std::string& what);
};

// One player with its own device account and keep-alive connection.
class Peer {
public:
    Peer(const Address& address, std::string deviceId);

    bool authenticate();
    const std::string& id() const { return session_.userId; }
    const std::string& token() const { return session_.token; }
    const std::string& refreshToken() const { return session_.refreshToken; }

    // An RPC with this body as the raw payload (unwrap mode) and any authorization header
    // (empty: this peer's session).
    client::Reply rpcRaw(const std::string& function, const std::string& payload,
                         const std::string& authorization = {}, const std::string& query = "?unwrap");
    // The call as the game makes it (payload string-wrapped); the reply payload parsed, or
    // nullopt when the call was refused.
    std::optional<Json> rpc(const std::string& function, const Json& payload);
    client::Reply http(const std::string& method, const std::string& target, const std::string& body = {},
                       const client::Headers& headers = {});

    // The game's own calls.
    std::string send(const std::string& room, const std::string& to, const std::string& command,
                     const Json& content = Json::object());
    Json retrieve(const std::string& room);                // the "content" object ({} when refused)
    int remove(const std::string& room, const Json& ids);  // "deleted", -1 when refused

    const Address& address() const { return address_; }

private:
    Address address_;
    std::string deviceId_;
    client::HttpClient http_;
    client::Session session_;
};

// Bytes written to a fresh TCP connection, then up to `limit` bytes of whatever comes back
// within the time-out (the connection's write side is closed after the bytes).
std::string rawExchange(const Address& address, const std::string& bytes, std::chrono::milliseconds timeout,
                        size_t limit = 1 << 16);

// True when GET /healthcheck answers 200.
bool healthy(const Address& address);

struct Group {
    const char* name;
    void (*run)(const Address& address, Findings& findings);
};
// The attacks on the server alone, in order.
const std::vector<Group>& serverGroups();

// Hostile traffic in the room where real games are playing, until `stop` is set:
// announcements with bad records (only while `announce` is set, so that the games can first
// find each other in their lists), handshake commands and turns from a player that never
// announced itself, deletes of the games' messages, garbage payloads and realtime noise.
// Checks that it can neither read nor delete what is not its own.
struct Disturbance {
    std::string room;
    std::atomic<bool> stop{false};
    std::atomic<bool> announce{true};
    std::atomic<int> rounds{0};
};
void disturbRoom(const Address& address, Disturbance& disturbance, Findings& findings);

// A flood of a room until `stop` is set: `accounts` accounts of one client each send messages
// of 4 KB to "Any" back to back; counts what the server stored, refused with 429, and failed.
struct Flood {
    std::string room;
    int accounts = 8;
    std::atomic<bool> stop{false};
    std::atomic<int> stored{0}, refused{0}, failed{0};
};
void floodRoom(const Address& address, Flood& flood, Findings& findings);

}  // namespace hostile
