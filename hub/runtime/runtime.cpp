/*
 * Runs RPC functions written in Lua on a pool of Lua states, each with its own memory account and
 * its own copy of the modules. The constructor prepares the states one by one: libraries, the
 * nakama module, then the Lua files, whose register_rpc calls supply the ids. callRpc borrows a
 * state, waiting while none is idle, builds the context, runs the function under a deadline and
 * turns its result or error into an RpcOutcome. The idle list is shared under a mutex; a borrowed
 * state is used by one thread until it is released.
 */
#include "hub/runtime/runtime.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "hub/core/api_error.h"
#include "hub/core/log.h"
#include "hub/runtime/lua_json.h"
#include "hub/runtime/state.h"

namespace brightfield::hub {
namespace {

// 8 MiB, or 8,388,608 bytes, compared with what a state still uses after a call.
constexpr size_t kCollectAbove = 8u << 20;

// Every block is a malloc block; one of at most BlockCache::kLargest bytes is made with
// BlockCache::blockSize bytes, so that the cache can hand it out again for any size of its class.
void* allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* s = static_cast<Runtime::State*>(ud);
    constexpr size_t small = BlockCache::kLargest;
    if (nsize == 0) {
        if (ptr) {
            s->used -= osize;
            if (osize <= small) s->blocks.give(ptr, osize);
            else std::free(ptr);
        }
        return nullptr;
    }
    // Past the limit Lua raises "not enough memory" at once. Inside an nk function, whose C++
    // objects must not be jumped over, the allocation is granted and the next one made by Lua
    // code itself fails instead.
    if (nsize > osize && s->used + (nsize - osize) > s->limit && s->native == 0) return nullptr;
    // With a limit of 1000 and 900 in use, growing a block from 100 to 250 bytes asks for 150
    // more, makes 1050 and is refused. The limit does not stop a block from shrinking.
    void* p;
    if (!ptr) {
        osize = 0;
        p = nsize <= small ? s->blocks.take(nsize) : std::malloc(nsize);
    } else if (osize <= small && nsize <= small &&
               BlockCache::blockSize(osize) == BlockCache::blockSize(nsize)) {
        // Same class, so the block already has room for the new size and only the accounting
        // changes.
        p = ptr;
    } else {
        // Cached and plain blocks both come from malloc, so realloc takes either. A small result
        // gets the full size of its class, because give will later file it under that class.
        p = std::realloc(ptr, nsize <= small ? BlockCache::blockSize(nsize) : nsize);
    }
    // Counts the sizes Lua asked for, not the rounded blocks. On failure nothing changes, because
    // the old block still exists at its old size.
    if (p) s->used = s->used - osize + nsize;
    return p;
}

// Checked every few thousand instructions: a call past its deadline is ended with an error.
void deadlineHook(lua_State* L, lua_Debug*) {
    // The hook receives no pointer of our own, so the State is found through the registry entry
    // that setupState made.
    lua_getfield(L, LUA_REGISTRYINDEX, "brightfield.state");
    auto* s = static_cast<Runtime::State*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (s && std::chrono::steady_clock::now() > s->deadline) luaL_error(L, "execution time limit exceeded");
}

// Standard libraries minus file, process and native-code access.
int openLibraries(lua_State* L) {
    const luaL_Reg libs[] = {{"", luaopen_base},
                             {LUA_LOADLIBNAME, luaopen_package},
                             {LUA_TABLIBNAME, luaopen_table},
                             {LUA_STRLIBNAME, luaopen_string},
                             {LUA_MATHLIBNAME, luaopen_math},
                             {LUA_OSLIBNAME, luaopen_os}};
    for (const auto& lib : libs) {
        lua_pushcfunction(L, lib.func);
        lua_pushstring(L, lib.name);
        lua_call(L, 1, 0);
    }
    for (const char* name : {"dofile", "loadfile"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_getglobal(L, "os");
    for (const char* name : {"execute", "exit", "getenv", "remove", "rename", "tmpname", "setlocale"}) {
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
    lua_getglobal(L, "package");
    lua_pushstring(L, "");
    lua_setfield(L, -2, "cpath");
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
    // Keep only the preload and Lua-file searchers.
    lua_getfield(L, -1, "loaders");
    // The last two standard searchers look for C libraries. Clearing 4 before 3 leaves no gap in
    // the list, and require stops at the first nil entry.
    lua_pushnil(L);
    lua_rawseti(L, -2, 4);
    lua_pushnil(L);
    lua_rawseti(L, -2, 3);
    lua_pop(L, 2);
    return 0;
}

struct SetupArgs {
    Runtime::State* state;
    const std::string* path;
};

// Runs protected, so a Lua error during setup comes back to the constructor as a result code
// instead of reaching Lua's panic function, which ends the process.
int setupState(lua_State* L) {
    auto* args = static_cast<SetupArgs*>(lua_touserdata(L, 1));
    openLibraries(L);
    lua_getglobal(L, "package");
    lua_pushstring(L, args->path->c_str());
    lua_setfield(L, -2, "path");
    lua_pop(L, 1);
    lua_pushlightuserdata(L, args->state);
    lua_setfield(L, LUA_REGISTRYINDEX, "brightfield.state");
    openNakamaModule(*args->state);
    return 0;
}

// Leaves the stack as it is: lua_tolstring would change a number in place and could allocate
// outside a protected call. Numbers come out with six decimals, so 5 gives "5.000000".
std::string errorText(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TSTRING: {
            size_t n;
            const char* s = lua_tolstring(L, index, &n);
            return std::string(s, n);
        }
        case LUA_TNUMBER:
            return std::to_string(lua_tonumber(L, index));
        case LUA_TNIL:
            return "nil";
        default:
            return std::string("(error object is a ") + lua_typename(L, lua_type(L, index)) + " value)";
    }
}

std::vector<std::string> moduleNames(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".lua")
            names.push_back(entry.path().stem().string());
    if (ec) throw std::runtime_error("cannot read the modules folder " + dir + ": " + ec.message());
    // The order in which a directory is listed is unspecified; sorting makes the states load the
    // modules in the same order.
    std::sort(names.begin(), names.end());
    return names;
}

void setField(lua_State* L, const char* name, std::string_view value) {
    lua_pushlstring(L, value.data(), value.size());
    lua_setfield(L, -2, name);
}

// Each name maps to a list, even with a single value, so a module reads headers[name][1].
void pushMultiValues(lua_State* L, const MultiValues& values) {
    lua_createtable(L, 0, int(values.size()));
    for (const auto& [name, list] : values) {
        lua_pushlstring(L, name.data(), name.size());
        lua_createtable(L, int(list.size()), 0);
        int i = 0;
        for (const auto& v : list) {
            lua_pushlstring(L, v.data(), v.size());
            lua_rawseti(L, -2, ++i);
        }
        lua_rawset(L, -3);
    }
}

struct CallArgs {
    const RuntimeOptions* options;
    const RpcContext* context;
};

// Builds the context table (protected, since it allocates).
int pushContext(lua_State* L) {
    auto* args = static_cast<CallArgs*>(lua_touserdata(L, 1));
    lua_pop(L, 1);
    const RpcContext& c = *args->context;
    lua_createtable(L, 0, 16);
    lua_createtable(L, 0, int(args->options->env.size()));
    for (const auto& [k, v] : args->options->env) setField(L, k.c_str(), v);
    lua_setfield(L, -2, "env");
    setField(L, "execution_mode", "rpc");
    setField(L, "node", args->options->node);
    // A call without a user gets none of these fields, so the module sees nil for user_id; vars is
    // also left out when empty.
    if (!c.userId.empty()) {
        setField(L, "user_id", c.userId);
        setField(L, "username", c.username);
        lua_pushnumber(L, lua_Number(c.sessionExpires));
        lua_setfield(L, -2, "user_session_exp");
        if (!c.vars.empty()) {
            lua_createtable(L, 0, int(c.vars.size()));
            for (const auto& [k, v] : c.vars) setField(L, k.c_str(), v);
            lua_setfield(L, -2, "vars");
        }
    }
    if (!c.sessionId.empty()) setField(L, "session_id", c.sessionId);
    if (!c.lang.empty()) setField(L, "lang", c.lang);
    setField(L, "client_ip", c.clientIp);
    lua_pushnumber(L, c.clientPort);
    lua_setfield(L, -2, "client_port");
    pushMultiValues(L, c.queryParams);
    lua_setfield(L, -2, "query_params");
    pushMultiValues(L, c.headers);
    lua_setfield(L, -2, "headers");
    return 1;
}

}  // namespace

// Needs n from 1 to kLargest: n - 1 would wrap at 0, which allocate rules out by handling zero
// sizes first. Sizes 1 to kGranule share class 0, the next kGranule sizes class 1.
void* BlockCache::take(size_t n) {
    const size_t c = (n - 1) / kGranule;
    if (Free* f = heads_[c]) {
        heads_[c] = f->next;
        kept_ -= blockSize(n);
        return f;
    }
    return std::malloc(blockSize(n));
}

void BlockCache::give(void* block, size_t n) {
    const size_t size = blockSize(n);
    if (kept_ + size > kKeepBytes) {
        std::free(block);
        return;
    }
    const size_t c = (n - 1) / kGranule;
    // The link is written into the free block itself, so the list needs no memory of its own; the
    // block given last is taken first.
    auto* f = static_cast<Free*>(block);
    f->next = heads_[c];
    heads_[c] = f;
    kept_ += size;
}

void BlockCache::clear() {
    for (auto& head : heads_)
        while (Free* f = head) {
            head = f->next;
            std::free(f);
        }
    kept_ = 0;
}

Runtime::State::State(size_t memoryLimit, StorageStore& store) : limit(memoryLimit), storage(&store) {
    // Lua calls allocate with this State while lua_newstate runs, so limit and the other members
    // must be set before the body. Null comes back when the first allocations fail, for example
    // under a very small limit.
    L = lua_newstate(allocate, this);
    if (!L) throw std::runtime_error("cannot create a Lua state");
}

Runtime::State::~State() {
    // lua_close frees its blocks through allocate, which needs the cache and the counter; members
    // are destroyed only after this body.
    if (L) lua_close(L);
}

// "/mods/inbox.lua:12: no gift" becomes "no gift", and a chunk named [string "x"] is handled
// alike. One leading position is removed; other texts come back unchanged.
std::string stripLuaPosition(std::string_view message) {
    static const std::regex position(R"(^(?:[^\n]*?\.lua|\[string "[^"]*"\]):\d+: )");
    std::match_results<std::string_view::const_iterator> m;
    if (std::regex_search(message.begin(), message.end(), m, position))
        return std::string(message.substr(m.length(0)));
    return std::string(message);
}

Runtime::Runtime(const RuntimeOptions& options, StorageStore& storage)
    : options_(options), storage_(storage) {
    const std::string path = (std::filesystem::path(options.modulesDir) / "?.lua").string();
    const std::vector<std::string> modules = moduleNames(options.modulesDir);
    if (modules.empty()) logWarn("no Lua modules in " + options.modulesDir);
    // A pool size of 0 still gives one state, as acquire would otherwise wait for ever.
    const size_t count = std::max<size_t>(1, options.poolSize);
    for (size_t i = 0; i < count; ++i) {
        auto state = std::make_unique<State>(options.memoryLimit, storage);
        lua_State* L = state->L;
        SetupArgs args{state.get(), &path};
        if (lua_cpcall(L, setupState, &args) != 0)
            throw std::runtime_error("cannot prepare the Lua runtime: " + errorText(L, -1));
        state->loading = true;
        for (const auto& name : modules) {
            // require keeps results in package.loaded, so a module that an earlier one pulled in
            // does not run again here.
            lua_getglobal(L, "require");
            lua_pushstring(L, name.c_str());
            state->deadline = std::chrono::steady_clock::now() + options.timeLimit;
            lua_sethook(L, deadlineHook, LUA_MASKCOUNT, 10000);
            int rc = lua_pcall(L, 1, 0, 0);
            lua_sethook(L, nullptr, 0, 0);
            if (rc != 0)
                throw std::runtime_error("cannot load the Lua module " + name + ": " + errorText(L, -1));
        }
        state->loading = false;
        lua_settop(L, 0);
        if (i == 0) {
            // The states load the same files in the same order, so the ids of the first stand for
            // the pool.
            rpcIds_ = state->registered;
            for (const auto& id : rpcIds_) logInfo("registered RPC function \"" + id + "\"");
        }
        idle_.push_back(std::move(state));
    }
}

Runtime::~Runtime() = default;

namespace {
// The state this thread used last: taken again when it is idle, so that a state's memory is
// mostly allocated and freed by one thread (malloc then keeps it in that thread's arena
// instead of locking another thread's).
thread_local const void* lastState = nullptr;
}  // namespace

std::unique_ptr<Runtime::State> Runtime::acquire() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !idle_.empty(); });
    // lastState is compared and never dereferenced, so it need not point at a living state.
    // Without a match the state at the back is taken.
    auto mine = std::find_if(idle_.begin(), idle_.end(), [](const auto& s) { return s.get() == lastState; });
    if (mine != idle_.end()) std::iter_swap(mine, idle_.end() - 1);
    auto s = std::move(idle_.back());
    idle_.pop_back();
    lastState = s.get();
    return s;
}

void Runtime::release(std::unique_ptr<State> state) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(state));
    }
    available_.notify_one();
}

RpcOutcome Runtime::callRpc(const std::string& id, const RpcContext& context, std::string_view payload) {
    RpcOutcome out;
    if (!hasRpc(id)) {
        out.code = grpc::NotFound;
        out.message = "RPC function not found";
        return out;
    }
    // Gives the state back on every way out, exceptions included. The stack is cleared first,
    // since values on it cannot be collected; release comes last, because another thread may use
    // the state from then on.
    struct Return {
        Runtime& rt;
        std::unique_ptr<State> s;
        ~Return() {
            lua_settop(s->L, 0);
            // A call that built something big (a long inbox listing) leaves garbage behind;
            // collect it now rather than keep the state large.
            if (s->used > kCollectAbove) {
                lua_gc(s->L, LUA_GCCOLLECT, 0);
                malloc_trim(0);  // and give the freed pages back instead of keeping them per thread
            }
            rt.release(std::move(s));
        }
    } held{*this, acquire()};
    lua_State* L = held.s->L;
    lua_settop(L, 0);

    // After these four calls only the function is on the stack. pushContext adds the context and
    // the push below it the payload, the two arguments of the second lua_pcall.
    lua_getfield(L, LUA_REGISTRYINDEX, kRpcRegistry);
    lua_pushlstring(L, id.data(), id.size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    CallArgs args{&options_, &context};
    lua_pushcfunction(L, pushContext);
    lua_pushlightuserdata(L, &args);
    if (lua_pcall(L, 1, 1, 0) != 0) {
        out.code = grpc::Internal;
        out.message = "Runtime function could not be prepared: " + errorText(L, -1);
        return out;
    }
    lua_pushlstring(L, payload.data(), payload.size());

    // The clock starts only here, so waiting for a state and building the context do not count.
    held.s->deadline = std::chrono::steady_clock::now() + options_.timeLimit;
    lua_sethook(L, deadlineHook, LUA_MASKCOUNT, 10000);
    // One result is asked for: further ones are dropped, and a function that returns nothing
    // yields nil, a success without a payload. A returned number is not converted and counts as
    // invalid data.
    int rc = lua_pcall(L, 2, 1, 0);
    lua_sethook(L, nullptr, 0, 0);

    if (rc == 0) {
        if (lua_type(L, -1) == LUA_TSTRING) {
            size_t n;
            const char* s = lua_tolstring(L, -1, &n);
            out.ok = true;
            out.hasPayload = true;
            out.payload.assign(s, n);
        } else if (lua_isnil(L, -1)) {
            out.ok = true;
        } else {
            out.code = grpc::Internal;
            out.message =
                "Runtime function returned invalid data - only allowed one return value of type String/Byte.";
        }
        return out;
    }

    // error("text") | error({"text", code}) | anything else
    if (lua_type(L, -1) == LUA_TTABLE) {
        // error({"no gift", 5}) gives the message "no gift" and code 5. Lua adds a position to
        // text errors only, so nothing is stripped here.
        lua_rawgeti(L, -1, 1);
        out.message = lua_type(L, -1) == LUA_TSTRING ? errorText(L, -1) : "runtime error";
        lua_pop(L, 1);
        lua_rawgeti(L, -1, 2);
        int code = lua_type(L, -1) == LUA_TNUMBER ? int(lua_tonumber(L, -1)) : grpc::Internal;
        lua_pop(L, 1);
        // gRPC error codes run from 1 to 16 and 0 means OK, so 0, 17 or a missing code becomes
        // Internal.
        out.code = code >= 1 && code <= 16 ? code : grpc::Internal;
    } else {
        out.message = stripLuaPosition(errorText(L, -1));
        out.code = grpc::Internal;
        if (rc == LUA_ERRMEM) out.message = "not enough memory";
    }
    // Codes other than Internal come from a module's own error table here, so they are passed on
    // without a log line.
    if (out.code == grpc::Internal) logWarn("RPC \"" + id + "\" failed: " + out.message);
    return out;
}

}  // namespace brightfield::hub
