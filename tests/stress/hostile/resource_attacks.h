#pragma once
// The hostile player's attacks on the hub's resources: pictures whose few kilobytes declare
// millions of pixels, replies it asks for and never reads, connections it opens and never
// speaks on. The tests (resource_bounds_test.cpp) measure the hub process while these hold.
#include <chrono>
#include <cstddef>
#include <string>

#include "hostile.h"

namespace hostile {

// A PNG declaring width x height pixels of one-bit grey, every one black: a few kilobytes
// that decode to width * height * 4 bytes.
std::string pictureBomb(int width, int height);
// A PNG of random colours: as large as its pixels, since nothing in it compresses.
std::string noisePicture(int width, int height, unsigned seed = 1);
// POST /3/image.xml with the picture, as the game uploads it.
client::Reply uploadPicture(const Address& address, const std::string& picture);

// A TCP connection that sends `bytes` (perhaps none) and then reads nothing, its receive
// buffer as small as the system allows; closed by the destructor.
class SilentConnection {
public:
    SilentConnection(const Address& address, const std::string& bytes);
    ~SilentConnection();
    SilentConnection(const SilentConnection&) = delete;
    SilentConnection& operator=(const SilentConnection&) = delete;
    bool connected() const { return connected_; }
    // Reads whatever arrives until the server ends the connection or `timeout` passes; the
    // bytes read, and whether the server had ended it.
    size_t drain(std::chrono::milliseconds timeout, bool& ended);

private:
    int fd_ = -1;
    bool connected_ = false;
};

}  // namespace hostile
