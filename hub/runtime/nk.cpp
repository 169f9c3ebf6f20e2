// The `nk` functions offered to modules, with the real server's argument and result shapes.
// Every function does its C++ work inside a guard: C++ errors become Lua errors only after
// every C++ object of the call is gone, so no Lua error ever jumps over a destructor.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "hub/core/log.h"
#include "hub/runtime/lua_json.h"
#include "hub/runtime/state.h"
#include "hub/util/clock.h"
#include "hub/util/random.h"
#include "platform/base/strings.h"

namespace brightfield::hub {
namespace {

// Text meant for the module: thrown by the argument checks and storageCall, turned into a Lua
// error by guarded.
class LuaArgError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Upvalue 1 of each nk closure is a light userdata holding its State, put there by
// openNakamaModule. So this works only inside such a closure; loadNakama keeps the module table in
// that slot instead.
Runtime::State& stateOf(lua_State* L) {
    return *static_cast<Runtime::State*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// The Lua entry point for the nk function F. F reports failure by throwing, its objects are
// destroyed as the exception unwinds, and lua_error is reached only after the catch block has
// ended.
template <int (*F)(lua_State*)>
int guarded(lua_State* L) {
    // A plain array rather than a std::string, because lua_error leaves by a jump that would skip
    // the string's destructor. A text of 1024 bytes or more is cut to 1023 and the closing zero.
    char message[1024];
    bool failed = false;
    int results = 0;
    auto& state = stateOf(L);
    // While this count is above zero, allocate in runtime.cpp grants requests past the memory
    // limit, so the limit cannot raise a Lua error in the middle of F. It must fall again on both
    // paths, hence the decrement after the catch.
    ++state.native;
    try {
        results = F(L);
    } catch (const std::exception& e) {
        std::snprintf(message, sizeof message, "%s", e.what());
        failed = true;
    }
    --state.native;
    if (failed) {
        lua_pushstring(L, message);
        return lua_error(L);
    }
    return results;
}

// Copies the bytes, embedded zeros included. The value must be a string or a number, as
// lua_tolstring gives a null pointer for other types; a number is turned into a string in its
// stack slot.
std::string stringAt(lua_State* L, int index) {
    size_t n;
    const char* s = lua_tolstring(L, index, &n);
    return std::string(s, n);
}

// Field `name` of the table at `index` (raw access, no metamethods).
int rawField(lua_State* L, int index, const char* name) {
    lua_pushstring(L, name);
    // The name now lies on top, so a relative index has moved by one: a table at -1 is found at
    // -2. The value takes the place of the name and is left for the caller to pop.
    lua_rawget(L, index < 0 ? index - 1 : index);
    return lua_type(L, -1);
}

// A missing field gives nullopt, while an empty string is kept as a value, so callers can tell the
// two apart. Numbers are refused rather than converted.
std::optional<std::string> optStringField(lua_State* L, int index, const char* name, const char* fn) {
    int t = rawField(L, index, name);
    std::optional<std::string> v;
    if (t == LUA_TSTRING) v = stringAt(L, -1);
    lua_pop(L, 1);
    if (t != LUA_TSTRING && t != LUA_TNIL)
        throw LuaArgError(std::string(fn) + ": expects " + name + " to be a string");
    return v;
}

std::string requiredStringField(lua_State* L, int index, const char* name, const char* fn) {
    auto v = optStringField(L, index, name, fn);
    if (!v || v->empty())
        throw LuaArgError(std::string(fn) + ": expects " + name + " to be a non-empty string");
    return *v;
}

// The fraction is dropped: 1.9 gives 1. A string such as "2" is refused, since the check is on the
// Lua type and not on whether the value converts.
std::optional<int> optIntField(lua_State* L, int index, const char* name, const char* fn) {
    int t = rawField(L, index, name);
    std::optional<int> v;
    if (t == LUA_TNUMBER) v = int(lua_tonumber(L, -1));
    lua_pop(L, 1);
    if (t != LUA_TNUMBER && t != LUA_TNIL)
        throw LuaArgError(std::string(fn) + ": expects " + name + " to be a number");
    return v;
}

// A missing or empty user_id means the system user. Other text must be a UUID, so a mistyped id is
// an error and does not fall back to the system user.
std::string ownerField(lua_State* L, int index, const char* fn) {
    auto user = optStringField(L, index, "user_id", fn);
    if (!user || user->empty()) return std::string(kSystemUserId);
    if (!isUuid(*user)) throw LuaArgError(std::string(fn) + ": expects user_id to be a valid UUID");
    return *user;
}

void requireList(lua_State* L, int index, const char* fn) {
    if (lua_type(L, index) != LUA_TTABLE) throw LuaArgError(std::string(fn) + ": expects a table of objects");
}

// Runs a storage call; its failure reaches the module with the real server's prefix, such as
// "failed to write storage objects: Storage write rejected - version check failed."
template <typename Call>
auto storageCall(const char* prefix, Call call) {
    try {
        return call();
    } catch (const std::exception& e) {
        throw LuaArgError(std::string(prefix) + e.what());
    }
}

void setString(lua_State* L, const char* name, std::string_view v) {
    lua_pushlstring(L, v.data(), v.size());
    lua_setfield(L, -2, name);
}

// The fields of a storage object as the module sees it, in the order they are set. Their
// names are interned once a state and kept in the registry, so that building an object pushes
// each name as a reference instead of hashing and looking up its text again.
enum ObjectField {
    // These values index both kObjectFieldNames and the state's objectFieldNames. A new field goes
    // before kObjectFieldCount, and its name at the same place in the array below.
    kCollectionField,
    kKeyField,
    kUserIdField,
    kVersionField,
    kReadField,
    kWriteField,
    kCreateTimeField,
    kUpdateTimeField,
    kValueField,
    kObjectFieldCount
};
constexpr const char* kObjectFieldNames[kObjectFieldCount] = {
    "collection",       "key",         "user_id",     "version", "permission_read",
    "permission_write", "create_time", "update_time", "value"};
// Compares counts only; names and enumerators must be kept in the same order by hand.
static_assert(sizeof(Runtime::State::objectFieldNames) / sizeof(int) == kObjectFieldCount);

// Builds object tables one after another. Objects of one listing share their collection and
// mostly their owner: a text equal to the previous object's is pushed as that same Lua string
// (kept on the stack) instead of being looked up again.
class ObjectPusher {
public:
    // Reserves two stack slots for the shared texts; the caller keeps them until it is done.
    explicit ObjectPusher(lua_State* L) : L_(L), names_(stateOf(L).objectFieldNames) {
        // nil marks a slot without a text yet. The indexes are absolute, so they stay right while
        // tables are pushed above: with one argument on the stack, the collection goes to slot 2
        // and the user to slot 3.
        lua_pushnil(L);
        lua_pushnil(L);
        collection_ = lua_gettop(L) - 1;
        user_ = collection_ + 1;
    }

    // Pushes the object's table (one stack slot).
    template <typename Object>
    void push(const Object& o) {
        lua_createtable(L_, 0, kObjectFieldCount);
        setShared(kCollectionField, collection_, o.collection);
        setString(kKeyField, o.key);
        setShared(kUserIdField, user_, o.userId);
        setString(kVersionField, o.version);
        setNumber(kReadField, o.read);
        setNumber(kWriteField, o.write);
        setNumber(kCreateTimeField, double(o.createTime));
        setNumber(kUpdateTimeField, double(o.updateTime));
        // The key is pushed before the value is decoded. When decoding fails, pushJson leaves
        // nothing behind, so the empty table lands where the value would have been and the rawset
        // below finds a key and a value either way.
        name(kValueField);
        try {
            pushJson(L_, o.value);
        } catch (const JsonError&) {
            lua_newtable(L_);
        }
        lua_rawset(L_, -3);
    }

private:
    void name(ObjectField f) { lua_rawgeti(L_, LUA_REGISTRYINDEX, names_[f]); }

    void setString(ObjectField f, std::string_view v) {
        name(f);
        lua_pushlstring(L_, v.data(), v.size());
        lua_rawset(L_, -3);
    }

    void setNumber(ObjectField f, double v) {
        name(f);
        lua_pushnumber(L_, v);
        lua_rawset(L_, -3);
    }

    void setShared(ObjectField f, int slot, std::string_view v) {
        size_t n = 0;
        const char* held = lua_type(L_, slot) == LUA_TSTRING ? lua_tolstring(L_, slot, &n) : nullptr;
        if (!held || std::string_view(held, n) != v) {
            // Reached for the first object and whenever the text changes: owners A, A, B push a
            // text for the first and third object, while the second reuses the slot. lua_replace
            // pops the new string into the slot, so the stack height stays the same.
            lua_pushlstring(L_, v.data(), v.size());
            lua_replace(L_, slot);
        }
        name(f);
        lua_pushvalue(L_, slot);
        lua_rawset(L_, -3);
    }

    lua_State* L_;
    const int* names_;
    int collection_, user_;
};

// nk.register_rpc(fn, id)
int registerRpc(lua_State* L) {
    auto& s = stateOf(L);
    if (lua_type(L, 1) != LUA_TFUNCTION)
        throw LuaArgError("register_rpc: expects a function as its first argument");
    if (lua_type(L, 2) != LUA_TSTRING)
        throw LuaArgError("register_rpc: expects an id string as its second argument");
    // Each state holds its own functions and the list of ids is taken once at start, so a function
    // registered during a call would exist in one state only.
    if (!s.loading)
        throw LuaArgError("register_rpc: functions may only be registered while the module loads");
    // Ids are kept in lower case, so "GetInbox" and "getinbox" are one id; registering it again
    // replaces the earlier function.
    std::string id = platform::lower(stringAt(L, 2));
    if (id.empty()) throw LuaArgError("register_rpc: expects a non-empty id");
    lua_getfield(L, LUA_REGISTRYINDEX, kRpcRegistry);
    lua_pushlstring(L, id.data(), id.size());
    lua_pushvalue(L, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    s.registered.insert(id);
    return 0;
}

int nkTime(lua_State* L) {
    lua_pushnumber(L, lua_Number(unixMillis()));
    return 1;
}

int jsonEncode(lua_State* L) {
    // Counts arguments instead of testing for nil: json_encode(nil) goes on to the encoder, and
    // only a call without arguments is refused here.
    if (lua_gettop(L) < 1) throw LuaArgError("json_encode: expects a value to encode");
    std::string text;
    try {
        encodeJson(L, 1, text);
    } catch (const JsonError& e) {
        throw LuaArgError(std::string("json_encode: ") + e.what());
    }
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int jsonDecode(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING) throw LuaArgError("json_decode: expects a string to decode");
    size_t n;
    const char* s = lua_tolstring(L, 1, &n);
    try {
        pushJson(L, std::string_view(s, n));
    } catch (const JsonError& e) {
        throw LuaArgError(std::string("json_decode: failed to decode JSON: ") + e.what());
    }
    return 1;
}

template <LogLevel level>
int logger(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TNUMBER)
        throw LuaArgError("logger: expects a message string");
    Log::write(level, "module: " + stringAt(L, 1));
    // Drops extra arguments so that the message itself is returned. stringAt has turned a number
    // into a string in place, so logger_info(5) returns "5".
    lua_settop(L, 1);
    return 1;
}

int uuidV4Fn(lua_State* L) {
    std::string id = uuidV4();
    lua_pushlstring(L, id.data(), id.size());
    return 1;
}

// nk.storage_write({{collection=, key=, user_id=, value=, version=, permission_read=, permission_write=}})
int storageWrite(lua_State* L) {
    auto& s = stateOf(L);
    constexpr const char* fn = "storage_write";
    requireList(L, 1, fn);
    // Entries are checked and copied before the store is called, so one bad entry at any position
    // means that nothing is written.
    std::vector<StorageWrite> writes;
    size_t n = lua_objlen(L, 1);
    for (size_t i = 1; i <= n; ++i) {
        lua_rawgeti(L, 1, int(i));
        if (!lua_istable(L, -1)) throw LuaArgError("storage_write: expects each write to be a table");
        int item = lua_gettop(L);
        StorageWrite w;
        w.collection = requiredStringField(L, item, "collection", fn);
        w.key = requiredStringField(L, item, "key", fn);
        w.userId = ownerField(L, item, fn);
        w.version = optStringField(L, item, "version", fn);
        if (auto r = optIntField(L, item, "permission_read", fn)) w.read = *r;
        if (auto r = optIntField(L, item, "permission_write", fn)) w.write = *r;
        if (w.read < 0 || w.read > 2)
            throw LuaArgError("storage_write: expects permission_read to be 0, 1 or 2");
        if (w.write < 0 || w.write > 1)
            throw LuaArgError("storage_write: expects permission_write to be 0 or 1");
        if (rawField(L, item, "value") != LUA_TTABLE)
            throw LuaArgError("storage_write: expects value to be a table");
        try {
            encodeJson(L, -1, w.value);
        } catch (const JsonError& e) {
            throw LuaArgError(std::string("storage_write: ") + e.what());
        }
        // encodeJson writes a table with whole-number keys from 1 as an array, so {1, 2} gives
        // "[1,2]" and is refused, while an empty table gives "{}" and passes.
        if (w.value.empty() || w.value[0] != '{')
            throw LuaArgError("storage_write: expects value to be a JSON object");
        lua_settop(L, item - 1);
        writes.push_back(std::move(w));
    }
    std::vector<StorageAck> acks =
        storageCall("failed to write storage objects: ", [&] { return s.storage->write(writes); });
    lua_createtable(L, int(acks.size()), 0);
    int index = 0;
    for (const auto& a : acks) {
        lua_createtable(L, 0, 4);
        setString(L, "collection", a.collection);
        setString(L, "key", a.key);
        setString(L, "user_id", a.userId);
        setString(L, "version", a.version);
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

// Shared by storage_read and storage_delete. Without withVersion a version field is not looked at,
// not even for its type. On return the stack is as high as before.
std::vector<StorageKey> readKeys(lua_State* L, const char* fn, bool withVersion) {
    requireList(L, 1, fn);
    std::vector<StorageKey> keys;
    size_t n = lua_objlen(L, 1);
    for (size_t i = 1; i <= n; ++i) {
        lua_rawgeti(L, 1, int(i));
        if (!lua_istable(L, -1)) throw LuaArgError(std::string(fn) + ": expects each key to be a table");
        int item = lua_gettop(L);
        StorageKey k;
        k.collection = requiredStringField(L, item, "collection", fn);
        k.key = requiredStringField(L, item, "key", fn);
        k.userId = ownerField(L, item, fn);
        if (withVersion) k.version = optStringField(L, item, "version", fn);
        lua_settop(L, item - 1);
        keys.push_back(std::move(k));
    }
    return keys;
}

int storageRead(lua_State* L) {
    auto& s = stateOf(L);
    std::vector<StorageObject> objects = s.storage->read(readKeys(L, "storage_read", false));
    ObjectPusher pusher(L);
    lua_createtable(L, int(objects.size()), 0);
    int index = 0;
    for (const auto& o : objects) {
        pusher.push(o);
        lua_rawseti(L, -2, ++index);
    }
    return 1;
}

// nk.storage_list(user_id or nil, collection, limit, cursor) -> objects, cursor
int storageList(lua_State* L) {
    auto& s = stateOf(L);
    std::string user;
    if (lua_type(L, 1) == LUA_TSTRING) {
        user = stringAt(L, 1);
        if (!user.empty() && !isUuid(user))
            throw LuaArgError("storage_list: expects user_id to be a valid UUID");
    } else if (!lua_isnoneornil(L, 1)) {
        throw LuaArgError("storage_list: expects user_id to be a string or nil");
    }
    if (lua_type(L, 2) != LUA_TSTRING) throw LuaArgError("storage_list: expects collection to be a string");
    std::string collection = stringAt(L, 2);
    int limit = 100;
    if (lua_type(L, 3) == LUA_TNUMBER) limit = int(lua_tonumber(L, 3));
    else if (!lua_isnoneornil(L, 3)) throw LuaArgError("storage_list: expects limit to be a number");
    if (limit < 1 || limit > 10000) throw LuaArgError("storage_list: expects limit to be 1-10000");
    std::string cursor;
    if (lua_type(L, 4) == LUA_TSTRING) cursor = stringAt(L, 4);
    else if (!lua_isnoneornil(L, 4)) throw LuaArgError("storage_list: expects cursor to be a string");
    ObjectPusher pusher(L);
    // Room for at most 128 entries is reserved up front, so a limit of 10000 over a handful of
    // objects costs little; the table grows by itself beyond that.
    lua_createtable(L, std::min(limit, 128), 0);
    int index = 0;
    std::string next = storageCall("failed to list storage objects: ", [&] {
        // Objects are pushed as the store hands them over, without a vector in between. The
        // callback relies on the result table being on top and leaves it there: push adds one
        // table and rawseti takes it off.
        return s.storage->list(user, collection, limit, cursor, [&](const StorageObjectView& o) {
            pusher.push(o);
            lua_rawseti(L, -2, ++index);
        });
    });
    // An empty string counts as true in Lua, so an empty cursor is turned into nil; a module can
    // then page with a plain test of the cursor.
    if (next.empty()) lua_pushnil(L);
    else lua_pushlstring(L, next.data(), next.size());
    return 2;
}

int storageDelete(lua_State* L) {
    auto& s = stateOf(L);
    std::vector<StorageKey> keys = readKeys(L, "storage_delete", true);
    storageCall("failed to remove storage: ", [&] { s.storage->remove(keys); });
    return 0;
}

int loadNakama(lua_State* L) {
    // The module table was built once; require() caches it in package.loaded.
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

}  // namespace

// Runs once for each state, inside the protected setup call. The registry table for RPC functions
// must exist before the first module loads, since register_rpc writes to it.
void openNakamaModule(Runtime::State& state) {
    lua_State* L = state.L;
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kRpcRegistry);
    for (int f = 0; f < kObjectFieldCount; ++f) {
        lua_pushstring(L, kObjectFieldNames[f]);
        state.objectFieldNames[f] = luaL_ref(L, LUA_REGISTRYINDEX);
    }

    struct Entry {
        const char* name;
        lua_CFunction fn;
    };
    const Entry entries[] = {
        {"register_rpc", guarded<registerRpc>},
        {"time", guarded<nkTime>},
        {"json_encode", guarded<jsonEncode>},
        {"json_decode", guarded<jsonDecode>},
        {"logger_debug", guarded<logger<LogLevel::Debug>>},
        {"logger_info", guarded<logger<LogLevel::Info>>},
        {"logger_warn", guarded<logger<LogLevel::Warn>>},
        {"logger_error", guarded<logger<LogLevel::Error>>},
        {"uuid_v4", guarded<uuidV4Fn>},
        {"storage_write", guarded<storageWrite>},
        {"storage_read", guarded<storageRead>},
        {"storage_list", guarded<storageList>},
        {"storage_delete", guarded<storageDelete>},
    };
    lua_newtable(L);
    for (const auto& e : entries) {
        // The closure keeps the bare address, so the State must stay where it is; the pool moves
        // only the unique_ptr that owns it.
        lua_pushlightuserdata(L, &state);
        lua_pushcclosure(L, e.fn, 1);
        lua_setfield(L, -2, e.name);
    }
    // package.preload.nakama = function() return nk end
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    // The stack holds the nk table, package and preload, so -3 is nk. It becomes loadNakama's
    // upvalue.
    lua_pushvalue(L, -3);
    lua_pushcclosure(L, loadNakama, 1);
    lua_setfield(L, -2, "nakama");
    lua_pop(L, 3);
}

}  // namespace brightfield::hub
