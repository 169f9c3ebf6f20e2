/*
 * Holds one JSON object in memory, read from disk at first use, and answers the getters from it. A
 * setter changes the object and then writes all of it out again. A missing key or a value of the
 * wrong type gives the caller's fallback.
 */
#include "platform/io/preferences.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/base/log.h"
#include "platform/io/device.h"

namespace platform {
namespace {
struct Store {
    nlohmann::json values = nlohmann::json::object();
    bool loaded = false;
};
Store& store() {
    static Store s;
    return s;
}
std::filesystem::path file() { return Device::dataPath() / "preferences.json"; }

nlohmann::json& values() {
    auto& s = store();
    if (!s.loaded) {
        // Set before the read, so a missing or broken file is not tried again on each call.
        s.loaded = true;
        std::ifstream in(file());
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            // With exceptions off, a syntax error gives a discarded value, which is not an object.
            auto v = nlohmann::json::parse(ss.str(), nullptr, false);
            if (v.is_object()) s.values = v;
            else log("Preferences: " + file().string() + " is not a JSON object; starting empty");
        }
    }
    return s.values;
}

void save() {
    auto path = file();
    auto tmp = path;
    // Stays in the same folder, so the rename replaces the old file in one step and a failed open
    // leaves it untouched.
    tmp += ".tmp";
    {
        // The enclosing braces close and flush the stream before the rename.
        std::ofstream out(tmp, std::ios::trunc);
        if (!out) {
            log("Preferences: cannot write " + tmp.string());
            return;
        }
        out << values().dump(2) << '\n';
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) log("Preferences: cannot replace " + path.string() + ": " + ec.message());
}
}  // namespace

std::string Preferences::getString(std::string_view key, std::string_view fallback) {
    auto& v = values();
    auto it = v.find(std::string(key));
    return it != v.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}
int Preferences::getInt(std::string_view key, int fallback) {
    auto& v = values();
    auto it = v.find(std::string(key));
    // A stored 2.5 gives the fallback here, while getFloat() also takes whole numbers.
    return it != v.end() && it->is_number_integer() ? it->get<int>() : fallback;
}
float Preferences::getFloat(std::string_view key, float fallback) {
    auto& v = values();
    auto it = v.find(std::string(key));
    return it != v.end() && it->is_number() ? it->get<float>() : fallback;
}
void Preferences::setString(std::string_view key, std::string_view value) {
    values()[std::string(key)] = std::string(value);
    save();
}
void Preferences::setInt(std::string_view key, int value) {
    values()[std::string(key)] = value;
    save();
}
void Preferences::setFloat(std::string_view key, float value) {
    values()[std::string(key)] = value;
    save();
}
bool Preferences::hasKey(std::string_view key) { return values().contains(std::string(key)); }
void Preferences::deleteKey(std::string_view key) {
    values().erase(std::string(key));
    save();
}
void Preferences::deleteAll() {
    values() = nlohmann::json::object();
    save();
}
// Only forgets the values; the next access reads the file.
void Preferences::reload() { store() = Store{}; }

}  // namespace platform
