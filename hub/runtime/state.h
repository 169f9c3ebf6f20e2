#pragma once
// One Lua state of the runtime's pool (internal to the runtime).
#include <lua.hpp>

#include <chrono>
#include <set>
#include <string>

#include "hub/runtime/runtime.h"

namespace brightfield::hub {

struct Runtime::State {
    lua_State* L = nullptr;
    size_t used = 0;
    size_t limit = 0;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    bool loading = false;  // register_rpc is allowed only while modules load
    int native = 0;        // > 0 while an nk function runs C++ code: see the allocator
    StorageStore* storage = nullptr;
    std::set<std::string> registered;  // rpc ids registered in this state

    State(size_t memoryLimit, StorageStore& store);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

// Installs require("nakama") in the state.
void openNakamaModule(Runtime::State& state);

// Registry table holding the registered functions by id.
inline constexpr const char* kRpcRegistry = "brightfield.rpc";

}  // namespace brightfield::hub
