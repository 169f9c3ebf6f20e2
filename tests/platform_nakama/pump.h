#pragma once
// Drives poll() functions the way the frame loop does until a condition holds.
#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>

namespace fake {

// Polls every `polls` entry, one round per millisecond, until done() or the time limit
// (generous: it only bounds a broken test). Returns done().
inline bool pumpUntil(std::initializer_list<std::function<void()>> polls, const std::function<bool()>& done,
                      double limitSeconds = 10.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        for (const auto& p : polls) p();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Polls for a while without a condition, to let stray traffic arrive.
inline void pumpFor(std::initializer_list<std::function<void()>> polls, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        for (const auto& p : polls) p();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace fake
