#pragma once
// brightfield-hub as a library: the whole server on a background thread pool, for the
// brightfield-hub program and for the game, which embeds it when nothing answers at its
// configured game server.
//
//   brightfield::hub::Hub hub;
//   uint16_t port = hub.start(options);   // throws std::runtime_error when it cannot start
//   ...
//   hub.stop();                           // also done by the destructor
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brightfield::hub {

struct Options {
    std::string listenAddress = "127.0.0.1";
    uint16_t port = 7350;                        // 0: any free port (see Hub::port)
    std::string dataDir = "hub-data";            // the database and the token secret
    std::string modulesDir;                      // empty: the installed module folder
    std::string publicUrl;                       // base of image links; empty: http://ADDRESS:PORT, with
                                                 // the machine's network address when listening on all
    std::string serverKey = "defaultkey";        // checked on authentication
    std::string httpKey = "defaulthttpkey";      // RPC calls without a session (?http_key=)
    std::vector<std::string> imageClientIds;     // accepted "Client-ID"s; empty: not checked
    int tokenLifetime = 60;                      // seconds
    int refreshLifetime = 3600;                  // seconds
    int inboxMaxAge = 7200;                      // seconds a partner-inbox message is kept
    int inboxSweepSeconds = 60;                  // how often every room is purged of older ones
    size_t maxImageBytes = 10u << 20;
    unsigned threads = 0;                        // 0: one per processor, at most 8
    int runtimeTimeLimitMs = 10000;              // one RPC call's Lua time
    size_t runtimeMemoryLimit = 256u << 20;      // bytes per Lua state
    // Receives every log line; empty: stderr. Lines never carry keys, tokens or passwords.
    std::function<void(std::string_view)> logSink;
};

class Hub {
public:
    Hub();
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    // Opens the data folder, loads the modules, binds and starts serving; returns the bound port.
    uint16_t start(const Options& options);
    // Closes every connection and waits for the worker threads. Safe to call twice.
    void stop();
    bool running() const;
    uint16_t port() const;
    std::string publicUrl() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The module folder a hub uses when Options::modulesDir is empty.
std::string defaultModulesDir();

}  // namespace brightfield::hub
