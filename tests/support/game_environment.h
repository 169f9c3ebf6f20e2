#pragma once
// What tests and benchmarks need to start a program with posix_spawn: the environment a
// headless game process runs with, this process's own with some variables replaced, and
// NULL-ended pointer arrays over owned strings.
#include <unistd.h>

#include <string>
#include <utility>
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

// This process's variables, each one that `extra` names replaced by its value there.
inline std::vector<std::string> inheritedEnvironment(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v(*e);
        bool replaced = false;
        for (const auto& x : extra) {
            const size_t name = x.find('=') + 1;  // the name and its '='
            if (v.compare(0, name, x, 0, name) == 0) replaced = true;
        }
        if (!replaced) env.push_back(std::move(v));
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
