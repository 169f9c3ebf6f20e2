#pragma once
// One Lua state of the runtime's pool (internal to the runtime).
#include <lua.hpp>

#include <chrono>
#include <set>
#include <string>

#include "hub/runtime/runtime.h"

namespace brightfield::hub {

// Small blocks a state freed, kept for its next allocations of the same size class (up to a
// bound), so that the many small strings and tables of a call rarely reach malloc and free. A
// state is used by one thread at a time, so the cache needs no lock.
class BlockCache {
public:
    static constexpr size_t kGranule = 16;
    static constexpr size_t kLargest = 1024;  // larger blocks go to malloc and free directly
    static constexpr size_t kKeepBytes = 2u << 20;

    BlockCache() = default;
    ~BlockCache() { clear(); }
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // The bytes a block holding `n` (1 to kLargest) bytes is made with.
    static size_t blockSize(size_t n) { return (n + kGranule - 1) / kGranule * kGranule; }
    void* take(size_t n);
    void give(void* block, size_t n);
    void clear();

private:
    struct Free {
        Free* next;
    };
    Free* heads_[kLargest / kGranule] = {};
    size_t kept_ = 0;
};

struct Runtime::State {
    lua_State* L = nullptr;
    BlockCache blocks;  // emptied after the destructor has closed L
    size_t used = 0;
    size_t limit = 0;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    bool loading = false;  // register_rpc is allowed only while modules load
    int native = 0;        // > 0 while an nk function runs C++ code: see the allocator
    StorageStore* storage = nullptr;
    std::set<std::string> registered;  // rpc ids registered in this state
    int objectFieldNames[9] = {};      // registry references: see openNakamaModule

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
