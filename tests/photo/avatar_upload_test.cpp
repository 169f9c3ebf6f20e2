// The avatar screen's capture of its panel and the upload of the picture, on the game's own
// Avatar scene against the hub's image host (in-process, on loopback).
#ifdef BF_WITH_HUB
#include <memory>

#include "model/session.h"
#include "photo_fixture.h"
#include "photo_hub.h"
#include "platform/base/redacted_link.h"
#include "platform/core/scene.h"
#include "platform/io/settings.h"
#include "services/share/image_uploader.h"
#include "services/share/selective_screenshot.h"

namespace Brightfield {
namespace {

class AvatarUpload : public PhotoTest {
protected:
    void SetUp() override {
        PhotoTest::SetUp();
        hub = std::make_unique<PhotoHub>(dataDir / "hub");
        port = hub->port;
        platform::Settings s;
        s.imageHost.baseUrl = hub->url();
        s.analytics.url = s.imageHost.baseUrl + "/analytics";
        platform::Settings::setCurrent(s);
        Session::AnalyticsURL = s.analytics.url;
    }
    void TearDown() override {
        PhotoTest::TearDown();
        hub.reset();
    }
    std::unique_ptr<PhotoHub> hub;
    uint16_t port = 0;
};

TEST_F(AvatarUpload, ThePanelIsCapturedUploadedAndReported) {
    load("Avatar");
    ASSERT_TRUE(runUntil([] { return !Session::ActiveScreenshotUrl.empty(); }));
    EXPECT_EQ(Session::ActiveScreenshotUrl.rfind("http://127.0.0.1:" + std::to_string(port) + "/i/", 0), 0u);
    ASSERT_NE(Session::ActiveScreenshotTexture, nullptr);
    EXPECT_EQ(Session::ActiveScreenshotTexture->width(), 760);
    EXPECT_EQ(Session::ActiveScreenshotTexture->height(), 940);
    EXPECT_EQ(Session::ActiveScreenshotSize, (Vector2{760, 940}));
    // The log names the link by its host and its id's first letters; the whole link opens the picture.
    EXPECT_TRUE(platform::Log::contains("URL: " + platform::redactedLink(Session::ActiveScreenshotUrl)));
    EXPECT_FALSE(platform::Log::contains(Session::ActiveScreenshotUrl));
    // The analytics record follows the upload, sent by the screen of the moment.
    EXPECT_TRUE(platform::Log::contains("Start Upload Analytics"));

    // Every visit captures and uploads again.
    const std::string first = Session::ActiveScreenshotUrl;
    platform::SceneManager::loadSceneNow("Avatar");
    ASSERT_TRUE(runUntil([&] { return Session::ActiveScreenshotUrl != first; }));
    EXPECT_EQ(logCount("URL: "), 2);
}

}  // namespace
}  // namespace Brightfield
#endif
