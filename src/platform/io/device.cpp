#include "platform/io/device.h"

#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/base/log.h"

namespace platform {
namespace fs = std::filesystem;
namespace {
struct State {
    fs::path data;
    std::string id;
};
State& st() {
    static State s;
    return s;
}

std::string randomId() {
    std::random_device rd;
    std::uniform_int_distribution<int> d(0, 15);
    const char* hex = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i) s += hex[d(rd)];
    return s;
}
}  // namespace

const fs::path& Device::dataPath() {
    auto& s = st();
    if (s.data.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        if (xdg && *xdg) s.data = fs::path(xdg) / "brightfield";
        else if (home && *home) s.data = fs::path(home) / ".local" / "share" / "brightfield";
        else s.data = fs::temp_directory_path() / "brightfield";
    }
    std::error_code ec;
    fs::create_directories(s.data, ec);
    return s.data;
}

void Device::setDataPath(fs::path dir) {
    st().data = std::move(dir);
    st().id.clear();  // the stored identifier belongs to the folder
}

const std::string& Device::uniqueIdentifier() {
    State& s = st();
    if (s.id.empty()) {
        fs::path file = dataPath() / "device_id";
        std::string stored;
        {
            std::ifstream in(file);
            if (in) std::getline(in, stored);
        }
        if (!stored.empty()) {
            s.id = stored;
        } else {
            s.id = randomId();
            std::ofstream out(file);
            if (out) out << s.id << '\n';
            else log("Device: cannot store the device identifier in " + file.string());
        }
    }
    return st().id;
}

void Device::setUniqueIdentifier(std::string id) { st().id = std::move(id); }

}  // namespace platform
