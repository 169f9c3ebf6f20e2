#pragma once
// brightfield-hub as a library: the whole server on a background thread pool, for the
// brightfield-hub program and for the game, which embeds it when nothing answers at its
// configured game server.
//
//   brightfield::hub::Hub hub;
//   uint16_t port = hub.start(options);   // throws std::runtime_error when it cannot start
//   ...
//   hub.stop();                           // also done by the destructor
//
// Options, what a hub is started with, are in hub/core/options.h, below every part of the hub.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hub/core/options.h"

namespace brightfield::hub {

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
    // What the operator should fix, found at the start (image links other devices cannot
    // open); each was logged as a warning too.
    std::vector<std::string> warnings() const;
    // The operator key when this start made it (empty when it came from the settings or an
    // earlier start): for the program to show once, never for a log.
    std::string newOperatorKey() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brightfield::hub
