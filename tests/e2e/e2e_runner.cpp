// End-to-end visits: the game program plays a driver script against a fresh hub on an
// ephemeral loopback port (its own data folders and settings file), then the analytics
// records the hub stored are read back over HTTP and checked field by field.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "../support/child_process.h"
#include "../support/device_login.h"
#include "../support/log_file.h"
#include "../support/stored_analytics.h"
#include "hub/client/client.h"
#include "hub/hub.h"
#include "platform/io/device.h"

namespace fs = std::filesystem;

namespace {

using Record = testsupport::AnalyticsRecord;

constexpr const char* kDeviceId = "e2e-tablet";
constexpr const char* kServerKey = "e2ekey1234";

struct Visit {
    int exitCode = -1;
    std::string log;
    std::string tag;                // the tablet's tag, from the key in its data folder
    std::vector<Record> analytics;  // every stored record, oldest first
};

class E2E : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("bf_e2e_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "game");
        brightfield::hub::Options options;
        options.port = 0;
        options.dataDir = (dir / "hub").string();
        options.serverKey = kServerKey;
        options.logSink = [this](std::string_view line) {
            std::lock_guard lock(hubLogMutex);
            hubLog += std::string(line) + "\n";
        };
        port = hub.start(options);
        std::ofstream settings(dir / "settings.toml");
        settings << "[game_server]\nprotocol = \"http\"\nhost = \"127.0.0.1\"\nport = " << port
                 << "\nserver_key = \"" << kServerKey << "\"\n"
                 << "[image_host]\nbase_url = \"http://127.0.0.1:" << port << "\"\n"
                 << "[analytics]\nurl = \"http://127.0.0.1:" << port << "/analytics\"\n"
                 << "[hub]\nembedded = false\n";
    }
    void TearDown() override {
        hub.stop();
        if (!HasFailure()) fs::remove_all(dir);
    }

    Visit play(const std::string& script, size_t expectedRecords,
               const std::vector<std::string>& extraEnv = {}) {
        Visit visit;
        fs::path logFile = dir / "game.log";
        std::vector<std::string> args = {BF_GAME_PROGRAM, "--headless",
                                         "--script",      std::string(BF_E2E_DIR) + "/" + script,
                                         "--settings",    (dir / "settings.toml").string(),
                                         "--data-dir",    (dir / "game").string(),
                                         "--device-id",   kDeviceId,
                                         "--camera",      "synthetic",
                                         "--shots",       (dir / "shots").string(),
                                         "--log",         logFile.string(),
                                         "--seconds",     "240"};
        testsupport::ChildProcess game;
        // In the run's folder: a script's pictures (shot NAME) land there.
        if (!game.start(std::move(args), testsupport::headlessGameEnvironment(extraEnv), dir)) return visit;
        visit.exitCode = game.wait(300);  // 128 + N for signal N
        if (visit.exitCode == -1) ADD_FAILURE() << "the game did not end in time";
        visit.log = testsupport::readLogFile(logFile);
        visit.tag = platform::Device::tagIn(dir / "game", kDeviceId);
        // A post may still be on its way when the program ends.
        for (int i = 0; i < 50; ++i) {
            visit.analytics = storedAnalytics();
            if (visit.analytics.size() >= expectedRecords) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return visit;
    }

    // Adds a [kiosk] section to the run's settings.
    void setIdleSeconds(double seconds) {
        std::ofstream(dir / "settings.toml", std::ios::app) << "[kiosk]\nidle_seconds = " << seconds << "\n";
    }

    std::vector<Record> storedAnalytics() {
        testsupport::StoredAnalytics stored =
            testsupport::storedAnalytics(port, testsupport::operatorKeyIn(dir / "hub"));
        EXPECT_TRUE(stored.fetched) << stored.error;
        EXPECT_TRUE(stored.wellFormed);
        return stored.records;
    }

    static bool logged(const Visit& v, const std::string& text) {
        return v.log.find(text) != std::string::npos;
    }

    // The commands of the messages another device finds in a room's inbox.
    std::vector<std::string> inboxCommands(const std::string& room) {
        namespace client = brightfield::hub::client;
        client::HttpClient http("127.0.0.1", port);
        auto session = client::sessionFromReply(
            http.request("POST", "/v2/account/authenticate/device", R"({"id":"e2e-inbox-checker"})",
                         {{"Authorization", client::basicAuth("e2ekey1234")}}));
        EXPECT_TRUE(session);
        if (!session) return {};
        nlohmann::json payload{{"room_name", room}, {"owner_id", session->userId}};
        client::Reply reply = http.request("POST", "/v2/rpc/retrieve_hub_inbox?unwrap", payload.dump(),
                                           {{"Authorization", "Bearer " + session->token}});
        EXPECT_EQ(reply.status, 200) << reply.body;
        auto listed = nlohmann::json::parse(reply.body, nullptr, false);
        std::vector<std::string> commands;
        if (listed.is_object() && listed.contains("content") && listed["content"].is_object())
            for (const auto& [id, message] : listed["content"].items())
                commands.push_back(message.value("command", ""));
        return commands;
    }

    brightfield::hub::Hub hub;
    std::mutex hubLogMutex;
    std::string hubLog;
    fs::path dir;
    uint16_t port = 0;
};

// The fields every record of one visit shares. The id ends in the tablet's tag, never in its
// device id.
void expectVisitFields(const Record& r, const std::string& language, const std::string& tag) {
    ASSERT_EQ(tag.size(), 32u);
    EXPECT_EQ(r.at("id").substr(r.at("id").size() - 33), "|" + tag);
    EXPECT_EQ(r.at("id").size(), std::string("yyyy-MM-dd HH:mm:ss.fff|").size() + 32);
    EXPECT_EQ(r.at("id").find(kDeviceId), std::string::npos) << r.at("id");
    EXPECT_EQ(r.at("language"), language);
    EXPECT_EQ(r.at("flag"), "flag_star");          // Item2
    EXPECT_EQ(r.at("sport"), "sport_volleyball");  // Item3
    EXPECT_EQ(r.at("age"), "1");                   // Item1
    EXPECT_EQ(r.at("multiplayer"), "0");
}

// The visit ids the game logged as it started each visit, in order: each ends in the
// tablet's tag.
std::vector<std::string> visitIds(const Visit& v) {
    std::vector<std::string> ids;
    std::istringstream lines(v.log);
    const size_t idSize = std::string("yyyy-MM-dd HH:mm:ss.fff|").size() + v.tag.size();
    for (std::string line; std::getline(lines, line);)
        if (!v.tag.empty() && line.size() == idSize && line.ends_with("|" + v.tag)) ids.push_back(line);
    return ids;
}

// The longest duration among the records of one visit (-1 when it has none).
double longestDuration(const std::vector<Record>& records, const std::string& id) {
    double longest = -1;
    for (const auto& r : records)
        if (r.at("id") == id) longest = std::max(longest, std::stod(r.at("duration")));
    return longest;
}

bool isPng(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    return in && std::string(head, sizeof head) == "\x89PNG\r\n\x1a\n";
}

// The last "Score N" line of the log: the mean score the rating screen sent.
std::string lastScore(const std::string& log) {
    size_t at = log.rfind("\nScore ");
    if (at == std::string::npos) return "";
    size_t end = log.find('\n', at + 1);
    return log.substr(at + 7, end - at - 7);
}

// One visit, four sends: the avatar picture's upload, the dialogue's start, the rating's
// confirmation and the second avatar screen. They may arrive in any order.
void expectVisitRecords(const Visit& v, const std::string& language) {
    ASSERT_EQ(v.analytics.size(), 4u);
    for (const auto& r : v.analytics) {
        expectVisitFields(r, language, v.tag);
        EXPECT_EQ(r.at("id"), v.analytics[0].at("id"));
        // The avatar link, once its upload has finished (a send may come before it).
        if (!r.at("avatar").empty()) {
            EXPECT_EQ(r.at("avatar").find("http://127.0.0.1:"), 0u) << r.at("avatar");
        }
        EXPECT_GE(std::stod(r.at("duration")), 0.0);
    }
    auto count = [&](const Record& want) {
        return std::count_if(v.analytics.begin(), v.analytics.end(), [&](const Record& r) {
            for (const auto& [k, value] : want)
                if (r.at(k) != value) return false;
            return true;
        });
    };
    // Before any story: the avatar upload.
    EXPECT_EQ(count({{"scenarios", "0"}, {"singleplayer", "0"}, {"rating", "0"}, {"score", "0"}}), 1);
    // The story (index 0) has started.
    EXPECT_EQ(count({{"scenarios", "1"}, {"singleplayer", "1"}, {"rating", "0"}, {"score", "0"}}), 1);
    // Rated four stars, with the answers' mean score; sent by the rating and the last screen.
    std::string score = lastScore(v.log);
    ASSERT_FALSE(score.empty());
    EXPECT_EQ(count({{"scenarios", "1"}, {"singleplayer", "1"}, {"rating", "4"}, {"score", score}}), 2);
    // The avatar picture's own send carries its link; so does the last one.
    const std::string& avatar = v.analytics.back().at("avatar");
    const size_t idAt = avatar.rfind("/i/");
    ASSERT_NE(idAt, std::string::npos) << avatar;
    // The log names that picture by its host and first letters only: its link opens it.
    const std::string id = avatar.substr(idAt + 3, avatar.find('.', idAt) - idAt - 3);
    ASSERT_GE(id.size(), 16u) << avatar;
    EXPECT_NE(v.log.find("URL: " + avatar.substr(0, idAt + 3) + id.substr(0, 4) + "...\n"), std::string::npos)
        << v.log;
    EXPECT_EQ(v.log.find(id.substr(0, 6)), std::string::npos) << v.log;
    // The latest record has the longest duration.
    double longest = 0;
    for (const auto& r : v.analytics) longest = std::max(longest, std::stod(r.at("duration")));
    EXPECT_EQ(std::stod(v.analytics.back().at("duration")), longest);
}

}  // namespace

// A whole visit; its analytics id signs nobody in.
TEST_F(E2E, SoloVisitInEnglish) {
    Visit v = play("solo_visit.txt", 4);
    ASSERT_EQ(v.exitCode, 0) << v.log;
    EXPECT_TRUE(logged(v, "New user: True, "));
    EXPECT_TRUE(logged(v, "Register Request Succeed"));
    EXPECT_FALSE(logged(v, "eyJ"));  // no session token in the log
    EXPECT_TRUE(logged(v, "|" + v.tag));
    EXPECT_FALSE(logged(v, kDeviceId));
    expectVisitRecords(v, "en");
    ASSERT_FALSE(v.analytics.empty());

    // What the export holds after the id's "|": the tablet's tag. The tablet's own device id
    // opens its account; the tag opens none.
    const std::string& id = v.analytics[0].at("id");
    const std::string exported = id.substr(id.find('|') + 1);
    EXPECT_EQ(exported, v.tag);
    EXPECT_EQ(testsupport::deviceLoginStatus(port, kServerKey, kDeviceId), 200);
    EXPECT_NE(testsupport::deviceLoginStatus(port, kServerKey, exported), 200);
    EXPECT_NE(testsupport::deviceLoginStatus(port, kServerKey, id), 200);
    // Nothing the hub stored of the visit names the device id.
    EXPECT_EQ(testsupport::storedAnalytics(port, testsupport::operatorKeyIn(dir / "hub")).csv.find(kDeviceId),
              std::string::npos);
}

TEST_F(E2E, SoloVisitInArabic) {
    Visit v = play("solo_visit_arabic.txt", 4);
    ASSERT_EQ(v.exitCode, 0) << v.log;
    EXPECT_TRUE(logged(v, "New user: True, "));
    EXPECT_TRUE(logged(v, "|" + v.tag));
    expectVisitRecords(v, "ar");
}

// The driver's drag scrolls the picture screen's face list, which snaps to a face.
TEST_F(E2E, ADragScrollsTheFaceList) {
    Visit v = play("face_list_drag.txt", 0);
    ASSERT_EQ(v.exitCode, 0) << v.log;
    EXPECT_LT(v.log.find("PictureScreen: face 2 chosen"), v.log.find("PictureScreen: face 0 chosen"));
}

TEST_F(E2E, IdleOnTheAvatarScreenAsksKeepsTheVisitOnATapThenEndsIt) {
    setIdleSeconds(5);
    Visit v = play("idle_avatar_visit.txt", 1);
    ASSERT_EQ(v.exitCode, 0) << v.log;
    EXPECT_TRUE(isPng(dir / "idle-prompt.png"));
    // The start screen, untouched for 30 s, and the next visit's first screen never asked.
    EXPECT_FALSE(logged(v, "Idle: are you still there? (Splash)"));
    EXPECT_FALSE(logged(v, "Idle: are you still there? (Language)"));
    // Two visits: the first, kept by the tap through the first prompt, and the next one.
    std::vector<std::string> ids = visitIds(v);
    ASSERT_EQ(ids.size(), 2u) << v.log;
    size_t kept = v.log.find("Idle: the player is still there");
    size_t asked = v.log.find("Idle: are you still there? (Avatar)", kept);
    size_t ended = v.log.find("Idle: the visit ends");
    ASSERT_NE(asked, std::string::npos);
    EXPECT_LT(kept, asked);
    EXPECT_LT(asked, ended);
    EXPECT_LT(ended, v.log.find(ids[1]));
    // The hub holds the first visit's record as it ended: at least 30 s on the start screen,
    // the idle time twice, the 3 s before the tap and the whole second countdown.
    EXPECT_GE(longestDuration(v.analytics, ids[0]), 30 + 5 + 3 + 5 + 10) << v.log;
}

TEST_F(E2E, IdleInTheLobbyRemovesTheOwnInfoAndEndsTheVisit) {
    setIdleSeconds(15);
    Visit v = play("idle_lobby_visit.txt", 2);
    ASSERT_EQ(v.exitCode, 0) << v.log;
    EXPECT_TRUE(isPng(dir / "idle-prompt-lobby.png"));
    std::vector<std::string> ids = visitIds(v);
    ASSERT_EQ(ids.size(), 2u) << v.log;
    EXPECT_LT(v.log.find("Idle: the visit ends"), v.log.find("HUB Message Deleted"));
    // The record the end sent: the lobby was left untouched for the idle time and the countdown.
    EXPECT_GE(longestDuration(v.analytics, ids[0]), 15 + 10) << v.log;
    // Nobody finds the player who left in the story's room.
    std::vector<std::string> commands = inboxCommands("PillsBeforeFinal");
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "Info"), 0);
}
