#pragma once
// What several fuzz targets share: a scratch folder of this process, the headless engine with
// a small content pack, and a hub's services (database, Lua runtime with the inbox module) or
// a whole hub serving on a loopback port. Each is made on first use and kept for the run, with
// its log lines silenced, so one input costs only its own work.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace brightfield::hub {
struct Services;
}

namespace bf_fuzz {

// The game's log silenced and its history dropped (a long run would keep every line).
void quietGameLog();

// A folder of this process, removed at exit.
const std::filesystem::path& scratchDir();
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// The engine, started headless with the fixed step (drawing only when asked); its resources are
// the scratch folder's content/ (which targets may write into) and the dialogue and frame
// fixture packs.
void ensureEngine();
std::filesystem::path scratchContent();

// The services of a hub whose data folder is in the scratch folder, with the inbox module.
brightfield::hub::Services& hubServices();

// A hub serving on an ephemeral loopback port (own data folder), with one device account.
struct LiveHub {
    uint16_t port = 0;
    std::string token;  // a session of the account
    std::string userId;
};
const LiveHub& liveHub();

}  // namespace bf_fuzz
