/*
 * Works out the base URL for image links and whether other devices can use it. networkAddress
 * finds a non-loopback IPv4 address, preferring the interface that carries the default route; its
 * result is meant to be passed to choosePublicUrl as routeAddress. choosePublicUrl itself queries
 * no interfaces, so its answer depends on its arguments alone.
 */
#include "hub/public_url.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <fstream>
#include <sstream>

namespace brightfield::hub {
namespace {

// The interface named by the first default route of /proc/net/route; empty when none.
std::string defaultRouteInterface() {
    // When the file cannot be opened the reads fail and the result is empty, which makes
    // networkAddress use its first address.
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // the heading
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refs, use, metric, mask;
        if (!(fields >> name >> destination >> gateway >> flags >> refs >> use >> metric >> mask)) continue;
        // Destination and mask are in hexadecimal; both being zero matches every address, which is
        // what a default route is.
        if (destination == "00000000" && mask == "00000000") return name;
    }
    return {};
}

std::string withoutTrailingSlashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string hostOfUrl(const std::string& url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    if (start < url.size() && url[start] == '[') {
        size_t end = url.find(']', start);
        return end == std::string::npos ? url.substr(start + 1) : url.substr(start + 1, end - start - 1);
    }
    size_t end = url.find_first_of(":/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

bool isLoopbackAddress(const std::string& address) {
    if (address == "localhost" || address == "::1") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return false;
}

std::string networkAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    const std::string routed = defaultRouteInterface();
    std::string first, onRoute;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // The null test must come first, since an interface may have no address and sa_family is
        // read through that pointer.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
            (i->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN];
        auto* in = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) || isLoopbackAddress(text)) continue;
        if (first.empty()) first = text;
        if (onRoute.empty() && !routed.empty() && routed == i->ifa_name) onRoute = text;
    }
    // The names and addresses belong to this list, so it is freed only after the chosen ones were
    // copied into strings.
    freeifaddrs(list);
    return onRoute.empty() ? first : onRoute;
}

PublicUrl choosePublicUrl(const std::string& configured, const std::string& listenAddress, uint16_t port,
                          const std::string& routeAddress, bool devicesExpected) {
    PublicUrl chosen;
    const bool everywhere = listenAddress == "0.0.0.0" || listenAddress == "::" || listenAddress.empty();
    const bool beyondLoopback = everywhere || !isLoopbackAddress(listenAddress);
    if (!configured.empty()) {
        chosen.url = withoutTrailingSlashes(configured);
    } else {
        std::string host = listenAddress;
        // A wildcard address cannot be opened as a link. Without a route address the loopback
        // stands in, and the check below then adds the warning.
        if (everywhere) host = routeAddress.empty() ? "127.0.0.1" : routeAddress;
        if (host.find(':') != std::string::npos) host = "[" + host + "]";
        chosen.url = "http://" + host + ":" + std::to_string(port);
    }
    // Tests the final URL, so a configured loopback URL is caught too. A hub on loopback with no
    // devices expected gets no warning.
    if ((beyondLoopback || devicesExpected) && isLoopbackAddress(hostOfUrl(chosen.url)))
        chosen.warning = "WARNING: image links start with " + chosen.url +
                         ", which phones and other tablets cannot open; set [hub] public_url (for "
                         "example http://192.168.1.20:" +
                         std::to_string(port) + ") or listen on this machine's network address";
    return chosen;
}

}  // namespace brightfield::hub
