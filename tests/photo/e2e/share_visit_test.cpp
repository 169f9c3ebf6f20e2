// The avatar picture's way home, end to end: the game program plays a driver script against
// a hub on an ephemeral loopback port. The QR code on the share screen (read from a shot of
// the screen) holds the link the hub returned for the avatar upload (as the hub stored it in
// the visit's analytics record), that link serves the uploaded picture, the game's log never
// shows a picture's link whole, and the saved file has the specified name and the captured size.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "../../support/child_process.h"
#include "../../support/log_file.h"
#include "../../support/stored_analytics.h"
#include "hub/client/client.h"
#include "hub/hub.h"
#include "platform/io/http.h"
#include "platform/io/qr.h"
#include "platform/io/texture.h"
#include "share_link.h"
#include "test_http_server.h"
#include "visit_log.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kClientId = "0f1e2d3c4b5a697";

using e2e::logged;
using e2e::pictureId;
using e2e::picturesShownWhole;
using e2e::readText;

class ShareVisit : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("bf_photo_e2e_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "game");
        fs::create_directories(dir / "out");
        brightfield::hub::Options options;
        options.port = 0;
        options.dataDir = (dir / "hub").string();
        options.imageClientIds = {kClientId};
        options.logSink = [](std::string_view) {};
        port = hub.start(options);
        useImageHost("http://127.0.0.1:" + std::to_string(port));
        useScripts({"photo_share_visit.txt"});
    }
    // The settings file, with the image host at `baseUrl`.
    void useImageHost(const std::string& baseUrl) {
        std::ofstream settings(dir / "settings.toml");
        settings << "[game_server]\nprotocol = \"http\"\nhost = \"127.0.0.1\"\nport = " << port << "\n"
                 << "[image_host]\nbase_url = \"" << baseUrl << "\"\nclient_id = \"" << kClientId
                 << "\"\ntimeout_seconds = 30\n"
                 << "[analytics]\nurl = \"http://127.0.0.1:" << port << "/analytics\"\n"
                 << "[hub]\nembedded = false\n";
    }
    // The scripts played one after the other in one run, each with its output folder filled in
    // (the first's "out", the next ones' "out2", "out3", ...).
    void useScripts(const std::vector<std::string>& names) {
        std::string script;
        for (size_t i = 0; i < names.size(); ++i) {
            const fs::path out = dir / (i == 0 ? std::string("out") : "out" + std::to_string(i + 1));
            fs::create_directories(out);
            script += std::regex_replace(readText(std::string(BF_E2E_DIR) + "/" + names[i]),
                                         std::regex("@OUT@"), out.string());
        }
        std::ofstream(dir / "script.txt") << script;
    }
    void TearDown() override {
        hub.stop();
        // Kept for a look at the screenshots when asked (BF_E2E_KEEP) or when something failed.
        if (!HasFailure() && !std::getenv("BF_E2E_KEEP")) fs::remove_all(dir);
        else std::printf("share visit files kept in %s\n", dir.c_str());
    }

    // Runs the game on the script; its exit code (128 + N for signal N; -1 when it could not run
    // or ran too long).
    int play() {
        std::vector<std::string> args = {BF_GAME_PROGRAM, "--headless",
                                         "--script",      (dir / "script.txt").string(),
                                         "--settings",    (dir / "settings.toml").string(),
                                         "--data-dir",    (dir / "game").string(),
                                         "--device-id",   "photo-e2e-tablet",
                                         "--camera",      "synthetic",
                                         "--log",         (dir / "game.log").string(),
                                         "--shots",       (dir / "shots").string(),
                                         "--seconds",     "600"};
        testsupport::ChildProcess game;
        if (!game.start(std::move(args), testsupport::headlessGameEnvironment({"LANG=C.UTF-8"}))) return -1;
        return game.wait(300);
    }

    // The avatar links in the analytics records the hub stored, each once, in the order stored.
    std::vector<std::string> storedAvatarLinks() {
        const testsupport::StoredAnalytics stored =
            testsupport::storedAnalytics(port, testsupport::operatorKeyIn(dir / "hub"));
        EXPECT_TRUE(stored.fetched) << stored.error;
        std::vector<std::string> links;
        for (const auto& record : stored.records) {
            auto avatar = record.find("avatar");
            if (avatar == record.end() || avatar->second.empty()) continue;
            if (std::find(links.begin(), links.end(), avatar->second) == links.end())
                links.push_back(avatar->second);
        }
        return links;
    }

    platform::HttpResponse get(const std::string& url) {
        platform::HttpRequest request;
        request.url = url;
        request.timeoutSeconds = 10;
        platform::HttpHandle handle = platform::Http::send(request);
        while (!handle.done()) platform::Http::poll(10);
        return handle.response();
    }

    brightfield::hub::Hub hub;
    fs::path dir;
    uint16_t port = 0;
};

TEST_F(ShareVisit, TheQrCodeHoldsTheUploadedLinkAndTheSavedFileOpens) {
    const int exitCode = play();
    const std::string log = testsupport::readLogFile(dir / "game.log");
    ASSERT_EQ(exitCode, 0) << log;
    EXPECT_EQ(log.find(kClientId), std::string::npos) << "the client id is in the log";

    // The avatar picture's link the hub returned, as the visit's analytics record carried it.
    const auto avatarLinks = storedAvatarLinks();
    ASSERT_EQ(avatarLinks.size(), 1u) << log;
    const std::string link = avatarLinks[0];
    const std::string folder = "http://127.0.0.1:" + std::to_string(port) + "/i/";
    ASSERT_EQ(link.rfind(folder, 0), 0u) << link;
    const std::string id = pictureId(link);
    ASSERT_GE(id.size(), 16u) << link;

    // The code on the screen, read from the shot, is that link.
    EXPECT_EQ(e2e::linkInShot(dir / "out" / "share_qr.png"), link);

    // The log names both uploads, the face photo's and the avatar picture's, by the host and the
    // first letters of the id: whoever has a whole link sees the child's picture.
    const auto faceLines = logged(log, "Upload FaceSnap complete: ");
    ASSERT_EQ(faceLines.size(), 1u) << log;
    EXPECT_EQ(faceLines[0].rfind(folder, 0), 0u) << faceLines[0];
    EXPECT_TRUE(std::regex_match(faceLines[0].substr(folder.size()), std::regex("[A-Za-z0-9]{4}\\.\\.\\.")))
        << faceLines[0];
    const auto linkLines = logged(log, "URL: ");
    ASSERT_EQ(linkLines.size(), 2u) << log;
    EXPECT_EQ(linkLines[0], faceLines[0]);
    EXPECT_EQ(linkLines[1], folder + id.substr(0, 4) + "...");
    EXPECT_EQ(log.find(id.substr(0, 6)), std::string::npos) << "the avatar picture's id is in the log";
    EXPECT_EQ(picturesShownWhole(log), std::vector<std::string>{}) << log;

    // Before Open the screen showed the picture, with no code.
    auto before = platform::Texture::loadFile((dir / "out" / "share_picture.png").string());
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(platform::qr::decode(before->getPixels32(), before->width(), before->height()), std::nullopt);

    // The link serves the uploaded picture.
    platform::HttpResponse served = get(link);
    ASSERT_TRUE(served.succeeded()) << served.error;
    platform::Texture uploaded;
    ASSERT_TRUE(uploaded.loadImage(served.bytes()));

    // The saved file: the specified name in the data folder, the captured size, the same
    // pixels as the uploaded picture.
    const auto savedPaths = logged(log, "Save Locally: ");
    ASSERT_EQ(savedPaths.size(), 1u) << log;
    const fs::path saved = savedPaths[0];
    EXPECT_EQ(saved.parent_path(), dir / "game");
    ASSERT_TRUE(fs::is_regular_file(saved)) << saved;
    const std::regex name(R"(screen_(\d+)x(\d+)_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.png)");
    std::smatch m;
    const std::string file = saved.filename().string();
    ASSERT_TRUE(std::regex_match(file, m, name)) << file;
    auto picture = platform::Texture::loadFile(saved.string());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), std::stoi(m[1]));
    EXPECT_EQ(picture->height(), std::stoi(m[2]));
    EXPECT_EQ(picture->width(), uploaded.width());
    EXPECT_EQ(picture->height(), uploaded.height());
    EXPECT_EQ(picture->getPixels32(), uploaded.getPixels32());
}

// How many pixels of the code's place (the square the code fills in the picture frame, in
// canvas units from the bottom-left corner) differ between two shots of the screen.
int differingInCodeArea(const platform::Texture& a, const platform::Texture& b) {
    int n = 0;
    for (int y = 640; y < 1420; y += 4)
        for (int x = 150; x < 930; x += 4) n += a.getPixel(x, y) != b.getPixel(x, y);
    return n;
}

TEST_F(ShareVisit, TheNextVisitorNeverSeesTheCodeOfTheVisitorBefore) {
    // The hub's image route serves the first visitor's two uploads (the face photo and the
    // avatar picture); every later upload is refused, as by a host that has gone down. Each
    // refusal names its upload, so the script can wait for the one it caused.
    std::atomic<int> uploads{0};
    testsupport::TestHttpServer imageHost(
        [&](const testsupport::ServerRequest& r) -> testsupport::ServerReply {
            const int n = ++uploads;
            if (n > 2)
                return {503, "<?xml version=\"1.0\"?><data success=\"0\"><error>upload " + std::to_string(n) +
                                 " refused</error></data>"};
            brightfield::hub::client::HttpClient toHub("127.0.0.1", port);
            brightfield::hub::client::Headers headers;
            for (const char* name : {"authorization", "content-type"})
                if (auto it = r.headers.find(name); it != r.headers.end())
                    headers.push_back({name, it->second});
            auto reply = toHub.request(r.method, r.target, r.body, headers);
            return {reply.status, reply.body, {{"Content-Type", reply.contentType}}};
        });
    useImageHost(imageHost.url(""));
    useScripts({"photo_share_visit.txt", "second_visit_share.txt"});
    const int exitCode = play();
    const std::string log = testsupport::readLogFile(dir / "game.log");
    EXPECT_EQ(exitCode, 0) << log;  // the shots below show what went wrong, if anything

    // The links the first visit got (the face photo's, then the avatar picture's, logged by their
    // first letters); the second got none. The avatar picture's link is the one the hub stored
    // with the first visit's record.
    ASSERT_EQ(logged(log, "URL: ").size(), 2u) << log;
    const auto avatarLinks = storedAvatarLinks();
    ASSERT_EQ(avatarLinks.size(), 1u) << log;
    const std::string firstLink = avatarLinks[0];
    EXPECT_EQ(firstLink.rfind("http://127.0.0.1:" + std::to_string(port) + "/i/", 0), 0u) << firstLink;
    EXPECT_EQ(uploads.load(), 5);  // the second visit's face photo, avatar picture and retry
    auto first = platform::Texture::loadFile((dir / "out" / "share_qr.png").string());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(platform::qr::decode(first->getPixels32(), first->width(), first->height()),
              std::optional<std::string>(firstLink));

    // The second visitor's screen after Open, and after trying again: no code anywhere on it,
    // and the code's place looks nothing like the first visitor's code.
    for (const char* name : {"share_qr.png", "share_retried.png"}) {
        auto second = platform::Texture::loadFile((dir / "out2" / name).string());
        ASSERT_NE(second, nullptr) << name;
        EXPECT_EQ(platform::qr::decode(second->getPixels32(), second->width(), second->height()),
                  std::nullopt)
            << name;
        EXPECT_GT(differingInCodeArea(*first, *second), 195 * 195 / 4) << name;
    }
}

}  // namespace
