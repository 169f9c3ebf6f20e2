#pragma once
// Online tests run the real engine (offscreen, fixed step of 1/60 s) on the small content
// pack of tests/fixtures/frame_content plus the scenes of tests/online/fixtures, with a
// fresh data folder and device id per test. A game server is either a hub started in the
// test process on an ephemeral loopback port (TestHub) or a scripted server (scripted_server.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/game_object.h"
#include "platform/io/http.h"
#include "platform/io/json.h"
#include "platform/nakama/client.h"

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A brightfield-hub process on an ephemeral loopback port with its own data folder, stopped
// (SIGTERM, then waited for) by the destructor or stop().
struct HubOptions {
    std::string serverKey = "defaultkey";
    int tokenLifetime = 60;
    int refreshLifetime = 3600;
};

class TestHub {
public:
    explicit TestHub(const std::function<void(HubOptions&)>& configure = {});
    ~TestHub();
    uint16_t port() const { return port_; }
    const HubOptions& options() const { return options_; }
    void stop();

private:
    TempFolder dir_;
    HubOptions options_;
    int pid_ = -1;
    uint16_t port_ = 0;
};

// Another player's device: a Nakama client of its own, authenticated by device id, that
// calls the inbox functions directly (blocking the test while it pumps HTTP).
class Peer {
public:
    Peer(uint16_t port, const std::string& deviceId, const std::string& serverKey = "defaultkey");
    const std::string& id() const { return userId_; }
    // The reply payload of a server function, as JSON (null when the call failed).
    platform::Json call(const std::string& function, const platform::Json& payload);
    std::string send(const std::string& room, const std::string& recipient, const std::string& command,
                     const platform::Json& content);
    platform::Json retrieve(const std::string& room);
    void remove(const std::string& room, const std::vector<std::string>& ids);
    platform::nakama::Client& client() { return *client_; }

private:
    std::unique_ptr<platform::nakama::Client> client_;
    std::string userId_;
};

class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Points the game's settings at a server on loopback.
    static void useServer(uint16_t port, const std::string& serverKey = "defaultkey", int inboxTimeout = 10);
    // Starts a hub, points the settings at it and authenticates this device there.
    static void connectToNewHub(std::unique_ptr<TestHub>& hub);
    static void frames(int n);
    // Runs frames (letting real time pass for the network) until pred holds; false after
    // `seconds` of real time.
    static bool runUntil(const std::function<bool()>& pred, double seconds = 10);
    // Runs frames for `seconds` of real time.
    static void runFor(double seconds);
    static void load(const std::string& scene);
    static std::string sceneName();
    static bool waitForScene(const std::string& scene, double seconds = 10);
    static void tap(const std::string& path);
    static platform::GameObject* find(const std::string& path, bool includeInactive = false);
    static std::string labelText(const std::string& path);
    static std::vector<std::string> effects();

    TempFolder data_;
};

// Unix time in milliseconds now.
int64_t nowMs();
