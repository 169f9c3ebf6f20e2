#pragma once
// The hub inside the game: when the settings allow it ([hub] embedded) and nothing answers
// at the game server's address, the game starts brightfield-hub on a background thread on
// the [hub] listen address, so a fresh machine plays with no other set-up. The hub's data
// (accounts, images, analytics) lives in "hub" under the game's data folder.
#include <memory>
#include <string>

#include "platform/io/settings.h"

namespace app {

class EmbeddedHub {
public:
    virtual ~EmbeddedHub() = default;
};

// True when a TCP connection to host:port opens within timeoutMs.
bool serverAnswers(const std::string& host, int port, int timeoutMs);

// The running hub, or nullptr when it is not wanted, not needed (something answers), not
// built in, or cannot start (each case logged). Keep it for the run; it stops when destroyed.
std::unique_ptr<EmbeddedHub> startEmbeddedHub(const platform::Settings& settings);

}  // namespace app
