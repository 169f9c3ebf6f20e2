#pragma once
// The Lua 5.1 runtime: a pool of Lua states, each with every module of the modules folder
// loaded at start, offering the `nk` functions of the real server's Lua runtime. A call takes
// one state from the pool; a module error, an endless loop or a runaway allocation ends that
// call with an error reply and leaves the hub and the state usable.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hub/auth/tokens.h"
#include "hub/storage/objects.h"

namespace brightfield::hub {

struct RuntimeOptions {
    std::string modulesDir;
    size_t poolSize = 4;
    std::map<std::string, std::string> env;  // context.env
    std::string node = "brightfield-hub";
    std::chrono::milliseconds timeLimit{10000};
    size_t memoryLimit = 256u << 20;  // bytes per state
};

using MultiValues = std::vector<std::pair<std::string, std::vector<std::string>>>;

struct RpcContext {
    std::string userId, username;  // empty for HTTP-key calls
    int64_t sessionExpires = 0;
    SessionVars vars;
    std::string sessionId;  // realtime calls only
    std::string clientIp;
    int clientPort = 0;
    std::string lang;
    MultiValues queryParams, headers;
};

struct RpcOutcome {
    bool ok = false;
    bool hasPayload = false;
    std::string payload;  // ok: the returned text
    int code = 0;         // !ok: gRPC code
    std::string message;  // !ok
};

class Runtime {
public:
    // Loads every module into every state; throws std::runtime_error naming the failing module.
    Runtime(const RuntimeOptions& options, StorageStore& storage);
    ~Runtime();

    bool hasRpc(const std::string& lowerCaseId) const { return rpcIds_.count(lowerCaseId) > 0; }
    const std::set<std::string>& rpcIds() const { return rpcIds_; }
    RpcOutcome callRpc(const std::string& lowerCaseId, const RpcContext& context, std::string_view payload);

    struct State;

private:
    std::unique_ptr<State> acquire();
    void release(std::unique_ptr<State> state);

    RuntimeOptions options_;
    [[maybe_unused]] StorageStore& storage_;  // kept for the states made later
    std::set<std::string> rpcIds_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<State>> idle_;
};

// Text of a Lua error without the "file.lua:12: " position the interpreter puts in front.
std::string stripLuaPosition(std::string_view message);

}  // namespace brightfield::hub
