#pragma once
// A hub in the test process, on an ephemeral loopback port with its own data folder, whose
// image host the photo tests upload to; stopped by its destructor.
#include <cstdint>
#include <filesystem>
#include <string>

#include "hub/hub.h"

class PhotoHub {
public:
    explicit PhotoHub(const std::filesystem::path& dataDir) {
        brightfield::hub::Options options;
        options.port = 0;
        options.dataDir = dataDir.string();
        options.logSink = [](std::string_view) {};
        port = hub.start(options);
    }
    ~PhotoHub() { hub.stop(); }
    PhotoHub(const PhotoHub&) = delete;
    PhotoHub& operator=(const PhotoHub&) = delete;

    // "http://127.0.0.1:PORT".
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

    brightfield::hub::Hub hub;
    uint16_t port = 0;
};
