#pragma once
// What tests and benchmarks need to start a headless game process with posix_spawn: the
// environment it runs with, and NULL-ended pointer arrays over owned strings.
#include <unistd.h>

#include <string>
#include <vector>

namespace testsupport {

// SDL's dummy video and audio drivers, then this process's variables except its locale and
// SDL settings (a game run must not pick up the developer's language or display), then
// `extra`.
inline std::vector<std::string> headlessGameEnvironment(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    for (char** e = environ; *e; ++e) {
        std::string v(*e);
        if (v.rfind("LANG=", 0) == 0 || v.rfind("LC_", 0) == 0 || v.rfind("SDL_", 0) == 0) continue;
        env.push_back(std::move(v));
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// A NULL-ended array of pointers into `texts`, which must outlive it and stay unchanged.
inline std::vector<char*> spawnPointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace testsupport
