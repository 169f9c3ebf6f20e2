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
#include <sstream>
#include <thread>

#include "../support/child_process.h"
#include "../support/device_login.h"
#include "../support/stored_analytics.h"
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
        if (!game.start(std::move(args), testsupport::headlessGameEnvironment(extraEnv))) return visit;
        visit.exitCode = game.wait(300);  // 128 + N for signal N
        if (visit.exitCode == -1) ADD_FAILURE() << "the game did not end in time";
        std::ifstream in(logFile);
        std::stringstream s;
        s << in.rdbuf();
        visit.log = s.str();
        visit.tag = platform::Device::tagIn(dir / "game", kDeviceId);
        // A post may still be on its way when the program ends.
        for (int i = 0; i < 50; ++i) {
            visit.analytics = storedAnalytics();
            if (visit.analytics.size() >= expectedRecords) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return visit;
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
    EXPECT_NE(v.analytics.back().at("avatar").find("/i/"), std::string::npos);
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
