#pragma once
// The hub inside the game: when the settings allow it ([hub] embedded) and nothing answers
// at the game server's address, the game starts brightfield-hub on a background thread on
// the [hub] listen address (else loopback on the [game_server] port), so a fresh machine plays
// with no other set-up. The hub's data (accounts, images, analytics) lives in "hub" under the
// game's data folder.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/io/settings.h"

namespace app {

class EmbeddedHub {
public:
    virtual ~EmbeddedHub() = default;
    virtual int port() const = 0;
    virtual std::string publicUrl() const = 0;  // the base of its image links
    // What the operator should fix (image links phones cannot open), as logged at the start.
    virtual std::vector<std::string> warnings() const = 0;
};

struct EmbeddedHubAddress {
    std::string address;
    int port = 0;
};

// Where the embedded hub serves: [hub] listen when it is set, else 127.0.0.1 on the
// [game_server] port; nullopt (and a log line) when [hub] listen cannot be read.
std::optional<EmbeddedHubAddress> embeddedHubAddress(const platform::Settings& settings);

// True when a TCP connection to host:port opens within timeoutMs.
bool serverAnswers(const std::string& host, int port, int timeoutMs);

// The running hub, or nullptr when it is not wanted, not needed (something answers), not
// built in, or cannot start (each case logged). Keep it for the run; it stops when destroyed.
std::unique_ptr<EmbeddedHub> startEmbeddedHub(const platform::Settings& settings);

}  // namespace app
