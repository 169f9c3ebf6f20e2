#pragma once
// Announces one hub on the local network with DNS-SD (through the Avahi daemon), so tablets
// set to find their game server by themselves see it: service type _brightfield._tcp, the
// hub's port, the hub's name. Without a daemon it logs why and waits for one to start.
#include <cstdint>
#include <memory>
#include <string>

namespace brightfield::hub {

inline constexpr const char* kServiceType = "_brightfield._tcp";

class Announcer {
public:
    // Starts announcing `name` on `port` in the background; never throws.
    Announcer(std::string name, uint16_t port);
    ~Announcer();
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    struct State;  // what the daemon's callbacks work on (announcer.cpp)

private:
    std::unique_ptr<State> state_;
};

// "Brightfield hub on HOSTNAME": the name a hub announces when its settings name none.
std::string defaultHubName();

// True for addresses only this machine reaches (127.0.0.0/8, ::1, "localhost"): a hub
// listening there is not announced.
bool isLoopbackAddress(const std::string& address);

}  // namespace brightfield::hub
