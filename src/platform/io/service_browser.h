#pragma once
// Finds the services of one DNS-SD type on the local network through the Avahi daemon, for a
// bounded time: each with its instance name and an IPv4 address and port to reach it.
#include <string>
#include <vector>

namespace platform {

struct FoundService {
    std::string name;
    std::string address;
    int port = 0;
};

struct BrowseResult {
    bool ok = false;                     // false: no answer from the Avahi daemon (error says why)
    std::string error;                   // what went wrong, for the log
    std::vector<FoundService> services;  // one per name, in the order they were found
};

// Browses for `type` (like "_brightfield._tcp") until the daemon has said what it knows and
// every service is resolved, or `seconds` have passed.
BrowseResult browseServices(const std::string& type, double seconds);

}  // namespace platform
