#pragma once
// One simulated tablet of the load tool: a device session on one server (authenticated as a
// tablet does, renewed when its token expires) calling the partner inbox RPCs with the
// string-wrapped payloads the game sends; and the latencies and errors its calls gather.
#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hub/client/client.h"

namespace brightfield::hub::load {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

using Server = client::ServerAddress;

// Latencies and errors of each operation, gathered per thread and merged at the end.
struct Stats {
    std::map<std::string, std::vector<double>> latencies;  // ms
    std::map<std::string, int> errors;
    std::map<std::string, int> delivered, lost;  // awaited messages, by command
    std::vector<std::string> errorSamples;
    int renewed = 0;  // calls refused with an expired session, then made again after authenticating
    void merge(const Stats& o);
    int errorCount() const;
};

// The p-th percentile (0 to 100) of `v`, which it reorders; 0 for none.
double percentile(std::vector<double>& v, double p);

class Player {
public:
    Player(const Server& server, Stats& stats);

    // The same device every time, as a tablet keeps its id: a session that expired is renewed
    // for the same account, so the partner's messages still reach this player.
    bool authenticate();
    const std::string& id() const { return session_.userId; }

    // The message id of a stored message, empty when the send failed.
    std::string send(const std::string& room, const std::string& to, const std::string& command,
                     const Json& content = Json::object());
    Json retrieve(const std::string& room);  // the listed messages by id
    void remove(const std::string& room, const std::vector<std::string>& ids);
    size_t lastReplyBytes() const { return lastBytes_; }
    // Where the following calls record their latencies and errors.
    void recordInto(Stats& stats) { stats_ = &stats; }

private:
    Json rpc(const std::string& name, const Json& payload);
    client::Reply timed(const std::string& name, const std::string& method, const std::string& target,
                        const std::string& body, const client::Headers& headers,
                        bool sessionMayExpire = false);

    Server server_;
    client::HttpClient http_;
    Stats* stats_;
    std::string device_;
    client::Session session_;
    size_t lastBytes_ = 0;
};

}  // namespace brightfield::hub::load
