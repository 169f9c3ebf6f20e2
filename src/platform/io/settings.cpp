/*
 * Reads TOML text into a Settings object, checking it strictly against the list from
 * settingKeys(), and keeps one current copy for the process. load() picks the file, parse() fills
 * a fresh object and throws SettingsError at the first problem, and only a complete result
 * replaces the current one. References from current() stay valid and see later changes.
 */
#include "platform/io/settings.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <toml++/toml.h>

#include "platform/base/log.h"
#include "platform/io/device.h"

namespace platform {
namespace {
namespace fs = std::filesystem;

Settings& cur() {
    static Settings s;
    return s;
}
std::string& curFile() {
    static std::string f;
    return f;
}

// Gives messages such as "settings.toml:12: ...", with the line where the node begins.
[[noreturn]] void fail(const std::string& source, const toml::node& at, const std::string& what) {
    throw SettingsError(source + ":" + std::to_string(at.source().begin.line) + ": " + what);
}

// The pointer leads into the list from settingKeys(), so that list has to outlive the call.
const SettingKey* findKey(std::string_view section, std::string_view name) {
    for (const auto& k : settingKeys())
        if (k.section == section && k.name == name) return &k;
    return nullptr;
}

// Lets parse() tell a wrong section from a wrong key within a known one.
bool knownSection(std::string_view section) {
    for (const auto& k : settingKeys())
        if (k.section == section) return true;
    return false;
}

// Stores `node` in `field` when its type fits; a whole number is a number of seconds too.
bool store(const toml::node& node, const SettingField& field) {
    // Takes whole numbers only: 3.0 is refused, and so is 3000000000, which would not fit an int.
    if (auto p = std::get_if<int*>(&field)) {
        auto v = node.value_exact<int64_t>();
        if (!v || *v < INT_MIN || *v > INT_MAX) return false;
        **p = static_cast<int>(*v);
    } else if (auto p = std::get_if<double*>(&field)) {
        if (!node.is_floating_point() && !node.is_integer()) return false;
        **p = *node.value<double>();
    } else if (auto p = std::get_if<bool*>(&field)) {
        if (!node.is_boolean()) return false;
        **p = *node.value<bool>();
    } else {
        if (!node.is_string()) return false;
        *std::get<std::string*>(field) = *node.value<std::string>();
    }
    return true;
}

const char* typeName(const SettingField& field) {
    // The numbers follow the order of the alternatives in SettingField; a change of order there
    // needs one here.
    switch (field.index()) {
        case 0:
            return "a whole number";
        case 1:
            return "a number";
        case 2:
            return "true or false";
        default:
            return "a quoted text";
    }
}

}  // namespace

// Matches parts of names, so it leans towards secret: "keyboard" counts because it contains "key".
// Case matters.
bool isSecretSetting(std::string_view name) {
    return name == "server_key" || name == "client_id" || name.find("key") != std::string_view::npos ||
           name.find("secret") != std::string_view::npos || name.find("password") != std::string_view::npos;
}

Settings Settings::parse(const std::string& text, const std::string& source) {
    Settings s;
    toml::table t;
    try {
        t = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        // Puts the parser's error into the same form as fail().
        throw SettingsError(source + ":" + std::to_string(e.source().begin.line) + ": " +
                            std::string(e.description()));
    }
    for (const auto& [sectionKey, sectionNode] : t) {
        const std::string section(sectionKey.str());
        const auto* table = sectionNode.as_table();
        if (!table) fail(source, sectionNode, "unknown key " + section + " outside a [section]");
        if (!knownSection(section)) fail(source, sectionNode, "unknown section [" + section + "]");
        for (const auto& [nameKey, node] : *table) {
            const std::string name(nameKey.str());
            const SettingKey* key = findKey(section, name);
            if (!key) fail(source, node, "unknown key [" + section + "] " + name);
            // A key without a field is known but has nowhere to go: any value is accepted and
            // skipped.
            if (!key->field) continue;
            // Points into `s`, so store() writes straight into the object being built.
            SettingField field = key->field(s);
            if (!store(node, field))
                fail(source, node, "[" + section + "] " + name + " must be " + typeName(field));
        }
    }
    // Settings the text does not mention keep their defaults.
    return s;
}

std::string Settings::findFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    fs::path config;
    // A variable set to an empty value counts as unset. When XDG_CONFIG_HOME is set, ~/.config is
    // not looked at, even if the file is missing there.
    if (xdg && *xdg) config = fs::path(xdg);
    else if (home && *home) config = fs::path(home) / ".config";
    std::error_code ec;
    if (!config.empty() && fs::exists(config / "brightfield" / "settings.toml", ec))
        return (config / "brightfield" / "settings.toml").string();
    fs::path data = Device::dataPath() / "settings.toml";
    if (fs::exists(data, ec)) return data.string();
    // Empty means no file was found, which load() answers with the defaults.
    return {};
}

const Settings& Settings::load(const std::string& file) {
    std::string path = file.empty() ? findFile() : file;
    if (path.empty()) {
        cur() = Settings{};
        curFile().clear();
        return cur();
    }
    std::error_code ec;
    // Only a missing file that was named by the caller is an error.
    if (!fs::exists(path, ec)) throw SettingsError(path + ": cannot read the settings file: no such file");
    std::ifstream in(path, std::ios::binary);
    // Opening a directory can succeed on Linux, so that is checked separately.
    if (!in || fs::is_directory(path, ec)) throw SettingsError(path + ": cannot read the settings file");
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw SettingsError(path + ": cannot read the settings file");
    // parse() throws before the assignment, so a bad file leaves the current settings and file
    // name as they were.
    cur() = parse(ss.str(), path);
    curFile() = path;
    log("Settings from " + path);
    return cur();
}

const Settings& Settings::current() { return cur(); }
const std::string& Settings::currentFile() { return curFile(); }
// Leaves currentFile() unchanged.
void Settings::setCurrent(Settings s) { cur() = std::move(s); }

}  // namespace platform
