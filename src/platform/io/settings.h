#pragma once
// The settings file (TOML): --settings FILE, else $XDG_CONFIG_HOME/brightfield/settings.toml
// (~/.config when unset), else settings.toml in the data folder, else the built-in defaults (the
// embedded hub on loopback). Missing keys keep their defaults; an unreadable file, a TOML error,
// an unknown section or key and a value of the wrong type are a SettingsError naming the file,
// the line and the key. Every key is one row of settingKeys() (settings_keys.cpp).
// Secrets (server_key, client_id, any *key*, *secret*, *password*) are never written to the log.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

struct Settings {
    struct GameServer {
        std::string protocol = "http";
        std::string host = "127.0.0.1";  // "auto": the hub found on the local network with DNS-SD
        int port = 7350;
        std::string hubName;                     // with "auto": the hub of this name, when several answer
        std::string fallbackHost = "127.0.0.1";  // with "auto": used when no single hub is found
        double discoverySeconds = 3;             // with "auto": how long the search may take
        std::string serverKey = "defaultkey";
        int inboxTimeout = 10;  // seconds a partner-inbox call may take before it fails
    } gameServer;
    struct ImageHost {
        std::string baseUrl = "http://127.0.0.1:7350";
        std::string clientId;
        double timeoutSeconds = 60;  // a hung upload fails after this long; 0: no limit
        std::string caFile;          // PEM of trusted authorities; empty: the system store
    } imageHost;
    struct Analytics {
        std::string url = "http://127.0.0.1:7350/analytics";
        double timeoutSeconds = 30;  // a post that hangs fails after this long; 0: no limit
    } analytics;
    struct Hub {
        bool embedded = true;
        // ADDRESS:PORT the embedded hub serves on; empty: 127.0.0.1 on [game_server] port.
        std::string listen;
        std::string publicUrl;       // base of its image links; empty: chosen from the address
        std::string name;            // announced on the network; empty: "Brightfield hub on HOST"
        std::string operatorKey;     // opens the embedded hub's visitor data; empty: its key file
        int keepPicturesDays = 7;    // the embedded hub removes older uploaded pictures
        int keepAnalyticsDays = 90;  // and older analytics records
    } hub;
    struct Kiosk {
        double idleSeconds = 90;  // untouched this long, a visit asks if the player is still there
        bool enabled = false;     // fullscreen, no cursor, no way out but the exit chord (--kiosk)
        std::string exitChord = "ctrl+alt+shift+q";  // the operator's keys that end a kiosk run
    } kiosk;

    // Parses TOML text; throws SettingsError naming `source` on the first fault.
    static Settings parse(const std::string& text, const std::string& source);
    // Searches as above and makes the result current(). `file` is --settings (may be empty).
    // Throws SettingsError; current() is then left as it was.
    static const Settings& load(const std::string& file);
    // The file load("") reads, or "" when there is none (the defaults hold).
    static std::string findFile();
    // The file the current settings came from, "" for the built-in defaults.
    static const std::string& currentFile();
    static const Settings& current();
    static void setCurrent(Settings s);
};

// A settings file that cannot be used: what() is "FILE:LINE: what is wrong" (no line when the
// file cannot be read at all).
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where one key's value goes in Settings, by type.
using SettingField = std::variant<int*, double*, bool*, std::string*>;

// One key of the settings file: [section] name, and where its value goes. `field` is null for
// a key the game accepts but does not read (the hub program's own).
struct SettingKey {
    std::string_view section;
    std::string_view name;
    SettingField (*field)(Settings&);
};
const std::vector<SettingKey>& settingKeys();

// server_key, client_id and any name holding "key", "secret" or "password": shown as "****".
bool isSecretSetting(std::string_view name);

}  // namespace platform
