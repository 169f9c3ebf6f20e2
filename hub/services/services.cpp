/*
 * Turns the hub's options into the runtime's settings and constructs the long-lived services in
 * one go, the later ones borrowing the database and the storage built before them.
 */
#include "hub/services/services.h"

#include <filesystem>

namespace brightfield::hub {
namespace {

RuntimeOptions runtimeOptions(const Options& o, unsigned workers) {
    RuntimeOptions r;
    r.modulesDir = o.modulesDir.empty() ? defaultModulesDir() : o.modulesDir;
    // One state more than there are workers.
    r.poolSize = workers + 1;
    r.env["inbox_max_age"] = std::to_string(o.inboxMaxAge);
    // Applied after the built-in entry, so a configured `inbox_max_age` replaces it.
    for (const auto& [name, value] : o.runtimeEnv) r.env[name] = value;
    r.timeLimit = std::chrono::milliseconds(o.runtimeTimeLimitMs);
    r.memoryLimit = o.runtimeMemoryLimit;
    return r;
}

}  // namespace

// Members are built in the order the struct declares them, whatever the order here, and destroyed
// in reverse. `db` must stay ahead of its users and `storage` ahead of `runtime`, which keeps a
// reference to it. A module that fails to load makes this constructor throw.
Services::Services(const Options& o, const std::string& url, unsigned workers)
    : options(o),
      publicUrl(url),
      operatorKey(loadOrCreateOperatorKey(o.dataDir, o.operatorKey)),
      db((std::filesystem::path(o.dataDir) / "hub.sqlite").string()),
      storage(db),
      accounts(db),
      tokens(loadOrCreateSecret(o.dataDir), o.tokenLifetime, o.refreshLifetime),
      runtime(runtimeOptions(o, workers), storage),
      channelMessages(db),
      userSockets(size_t(o.maxSocketsPerUser)),
      images(db, ImageHostOptions{url, o.imageClientIds, o.maxImageBytes, o.maxPixels}),
      analytics(db),
      rates(o.rates) {}

}  // namespace brightfield::hub
