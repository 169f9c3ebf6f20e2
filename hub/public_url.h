#pragma once
// The base of the image links a hub hands out: the configured public URL, else the address
// it serves on, so that the phones and tablets that are meant to open the links can reach it.
// Listening on all addresses (0.0.0.0, ::), the address of the interface of the default route
// is named, never a loopback one; a link that only this machine can open while other devices
// are expected comes with a warning saying what to set.
#include <cstdint>
#include <string>

namespace brightfield::hub {

struct PublicUrl {
    std::string url;      // without a trailing "/"
    std::string warning;  // empty: other devices can open the links (or none are expected)
};

// True for addresses only this machine reaches (127.0.0.0/8, ::1, "localhost"): links there
// open on no phone, and a hub listening there is not announced.
bool isLoopbackAddress(const std::string& address);

// `configured`: the public_url setting (may be empty). `routeAddress`: the IPv4 address of the
// interface of the default route (networkAddress()), empty when there is none. `devicesExpected`:
// other devices will open the links even if the hub listens on loopback (a kiosk).
PublicUrl choosePublicUrl(const std::string& configured, const std::string& listenAddress, uint16_t port,
                          const std::string& routeAddress, bool devicesExpected = false);

// The IPv4 address of the interface the default route leaves by; else the first IPv4 address
// of an interface that is up and not the loopback; empty when there is none.
std::string networkAddress();

}  // namespace brightfield::hub
