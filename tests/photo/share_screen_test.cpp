// The share screen on the game's own Share scene: the picture, the QR code of its link and
// the saved file.
#include "screens/share/share_screen.h"

#include <filesystem>
#include <fstream>
#include <regex>

#include "model/new_visit.h"
#include "model/session.h"
#include "photo_fixture.h"
#include "platform/core/scene.h"
#include "platform/i18n/localization.h"
#include "platform/io/device.h"
#include "platform/io/qr.h"
#include "platform/io/settings.h"
#include "platform/ui/widgets.h"
#include "services/share/visit_uploads.h"
#include "test_http_server.h"
#include "text/language_manager_extension.h"

#ifdef BF_WITH_HUB
#include "photo_hub.h"
#endif

namespace Brightfield {
namespace {

namespace fs = std::filesystem;

class ShareScreenTest : public PhotoTest {
protected:
    void SetUp() override {
        PhotoTest::SetUp();
        auto picture = std::make_shared<platform::Texture>(60, 80, platform::Texture::RGB24);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 60; ++x) picture->setPixel(x, y, {uint8_t(x * 4), uint8_t(y * 3), 40, 255});
        picture->apply();
        Session::ActiveScreenshotTexture = picture;
        Session::ActiveScreenshotSize = {60, 80};
    }
    static ShareScreen* screen() { return platform::findObjectOfType<ShareScreen>(); }
    static std::vector<fs::path> saved(const fs::path& dir) {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
        return out;
    }
    // Presses Save and runs the frames until the save has been reported.
    static void save() {
        screen()->Save();
        runUntil([] { return platform::Log::contains("Save Locally"); });
    }
};

TEST_F(ShareScreenTest, ShowsThePictureThenTheCodeOfTheLink) {
    load("Share");
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(screen()->qrImage->texture, Session::ActiveScreenshotTexture);
    EXPECT_FALSE(screen()->notification->activeSelf());
    EXPECT_FALSE(screen()->loading->activeSelf());

    // No link yet: no code, the picture stays.
    screen()->Open();
    EXPECT_TRUE(platform::Log::contains("Try Live Link..."));
    EXPECT_EQ(screen()->qrImage->texture, Session::ActiveScreenshotTexture);

    Session::ActiveScreenshotUrl = "http://192.168.1.20:7350/i/AbCdEf123456.png";
    screen()->Open();
    auto code = screen()->qrImage->texture;
    ASSERT_NE(code, Session::ActiveScreenshotTexture);
    EXPECT_EQ(code->width(), 256);
    EXPECT_EQ(code->height(), 256);
    EXPECT_EQ(platform::qr::decode(code->getPixels32(), 256, 256), Session::ActiveScreenshotUrl);

    // Each press makes a new code for the link of that moment.
    Session::ActiveScreenshotUrl = "http://192.168.1.20:7350/i/Other.png";
    screen()->Open();
    EXPECT_NE(screen()->qrImage->texture, code);
    EXPECT_EQ(platform::qr::decode(screen()->qrImage->texture->getPixels32(), 256, 256),
              Session::ActiveScreenshotUrl);

    // Drawn on the screen, the code still reads from the finished frame.
    frames(1);
    auto frame = platform::Engine::get().readPixels({0, 0, 1080, 1920});
    EXPECT_EQ(platform::qr::decode(frame->getPixels32(), 1080, 1920), Session::ActiveScreenshotUrl);
}

TEST_F(ShareScreenTest, SaveWritesTheNamedFileAndShowsTheNotice) {
    load("Share");
    save();
    auto files = saved(dataDir);
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(
        std::regex_match(name, std::regex(R"(screen_60x80_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.png)")))
        << name;
    auto back = platform::Texture::loadFile(files[0].string());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width(), 60);
    EXPECT_EQ(back->height(), 80);
    EXPECT_EQ(back->getPixel(7, 9), Session::ActiveScreenshotTexture->getPixel(7, 9));
    EXPECT_TRUE(platform::Log::contains("Save Locally: " + files[0].string()));
    EXPECT_TRUE(screen()->notification->activeSelf());
    EXPECT_EQ(screen()->savedLocation->text,
              platform::LocalizationManager::instance().text("Share_Location"));
    EXPECT_EQ(screen()->savedFileName->text, name);  // the name alone, not its folder
    screen()->CloseNotification();
    EXPECT_FALSE(screen()->notification->activeSelf());
}

TEST_F(ShareScreenTest, TheArabicNoticeReadsHeadlineThenFileName) {
    platform::LocalizationManager::instance().setLanguage("ar");
    Session::ActiveLanguage = "ar";
    load("Share");
    save();
    auto files = saved(dataDir);
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    auto& manager = platform::LocalizationManager::instance();
    EXPECT_EQ(screen()->savedLocation->text,
              LanguageManagerExtension::GetTextValueSpecial(manager, "Share_Location"));
    // The right-to-left label lays the name out reversed: it is given reversed to read forwards.
    EXPECT_EQ(screen()->savedFileName->text, std::string(name.rbegin(), name.rend()));
    EXPECT_TRUE(screen()->savedFileName->rtl);
    // The headline reads first: its box lies wholly above the file name's (y grows upwards).
    platform::updateLayout();
    platform::Vec2 headline[4], fileName[4];
    screen()->savedLocation->rect().worldCorners(headline);
    screen()->savedFileName->rect().worldCorners(fileName);
    EXPECT_GE(headline[0].y, fileName[1].y);
}

TEST_F(ShareScreenTest, AFailedWriteSavesNothingAndShowsNoNotice) {
    load("Share");
    // The data folder is a file: nothing can be written below it.
    fs::path blocked = dataDir / "blocked";
    std::ofstream(blocked) << "x";
    platform::Device::setDataPath(blocked);
    save();
    EXPECT_TRUE(platform::Log::contains("Save Locally failed: "));
    EXPECT_FALSE(platform::Log::contains("Save Locally: "));
    EXPECT_FALSE(screen()->notification->activeSelf());
    EXPECT_EQ(saved(dataDir).size(), 1u);  // only the blocking file

    // No picture at all.
    platform::Device::setDataPath(dataDir);
    platform::Log::clear();
    Session::ActiveScreenshotTexture.reset();
    screen()->Save();
    EXPECT_TRUE(platform::Log::contains("Save Locally failed: there is no picture to save"));
}

TEST_F(ShareScreenTest, BackLeadsToTheAvatarScreenOfTheVisit) {
    load("Share");
    screen()->Back();
    frames(1);
    EXPECT_EQ(platform::SceneManager::activeSceneName(), "Avatar");
    Session::HasPlayedBefore = true;
    load("Share");
    screen()->Back();
    frames(1);
    EXPECT_EQ(platform::SceneManager::activeSceneName(), "Avatar2");
}

#ifdef BF_WITH_HUB
// The code's states against the hub's image host (in-process, on loopback) and a closed port.
class ShareCodeTest : public ShareScreenTest {
protected:
    void SetUp() override {
        ShareScreenTest::SetUp();
        hub = std::make_unique<PhotoHub>(dataDir / "hub");
    }
    void TearDown() override {
        ShareScreenTest::TearDown();
        hub.reset();
    }
    static void useImageHost(const std::string& baseUrl) {
        platform::Settings s;
        s.imageHost.baseUrl = baseUrl;
        platform::Settings::setCurrent(s);
    }
    std::string hubUrl() const { return hub->url(); }
    // Which of the code's places is showing: the code, "being prepared", "could not be prepared".
    static std::string showing() {
        std::string out;
        if (screen()->qrImage->gameObject().activeSelf()) out += "code ";
        if (screen()->preparing->activeSelf() && screen()->loading->activeSelf()) out += "preparing ";
        if (screen()->failed->activeSelf()) out += "failed ";
        return out;
    }
    static std::optional<std::string> codeOnScreen() {
        auto code = screen()->qrImage->texture;
        return code ? platform::qr::decode(code->getPixels32(), code->width(), code->height()) : std::nullopt;
    }

    std::unique_ptr<PhotoHub> hub;
};

TEST_F(ShareCodeTest, WhileTheUploadRunsItSaysTheCodeIsComingThenShowsIt) {
    useImageHost(hubUrl());
    load("Share");
    VisitUploads::UploadAvatarPicture();
    screen()->Open();
    EXPECT_EQ(showing(), "preparing ");
    EXPECT_EQ(find("Canvas/Preparing")->getComponent<platform::Text>()->text,
              platform::LocalizationManager::instance().text("UI_Share_Preparing"));
    ASSERT_TRUE(runUntil([] { return showing() == "code "; })) << showing();
    EXPECT_EQ(Session::ActiveScreenshotUrl.rfind(hubUrl() + "/i/", 0), 0u) << Session::ActiveScreenshotUrl;
    EXPECT_EQ(codeOnScreen(), Session::ActiveScreenshotUrl);
}

TEST_F(ShareCodeTest, AFailedUploadSaysSoAndTryingAgainShowsTheCode) {
    useImageHost("http://127.0.0.1:" + std::to_string(testsupport::unusedPort()));
    load("Share");
    VisitUploads::UploadAvatarPicture();
    screen()->Open();
    ASSERT_TRUE(runUntil([] { return showing() == "failed "; })) << showing();
    EXPECT_EQ(Session::ActiveScreenshotUpload, UploadState::Failed);
    EXPECT_EQ(find("Canvas/Failed/Label")->getComponent<platform::Text>()->text,
              platform::LocalizationManager::instance().text("UI_Share_Failed"));

    // The host is back: the button uploads this visit's picture again.
    useImageHost(hubUrl());
    find("Canvas/Failed/Retry")->getComponent<platform::Button>()->click();
    EXPECT_TRUE(platform::Log::contains("Share: the picture is uploaded again"));
    EXPECT_EQ(showing(), "preparing ");
    ASSERT_TRUE(runUntil([] { return showing() == "code "; })) << showing();
    EXPECT_EQ(Session::ActiveScreenshotUpload, UploadState::Done);
    EXPECT_EQ(codeOnScreen(), Session::ActiveScreenshotUrl);
}

TEST_F(ShareCodeTest, TheNextVisitorNeverSeesTheCodeOfTheLastOne) {
    // The last visitor's picture is on the hub; the next one's upload is slow to start and fails.
    useImageHost(hubUrl());
    VisitUploads::UploadAvatarPicture();
    ASSERT_TRUE(runUntil([] { return Session::ActiveScreenshotUpload == UploadState::Done; }));
    const std::string earlier = Session::ActiveScreenshotUrl;
    StartNewVisit("next-visitor", 0);
    Session::ActiveScreenshotTexture = std::make_shared<platform::Texture>(60, 80, platform::Texture::RGB24);
    useImageHost("http://127.0.0.1:" + std::to_string(testsupport::unusedPort()));
    load("Share");
    screen()->Open();
    EXPECT_EQ(showing(), "failed ");  // nothing was uploaded for this visit
    VisitUploads::UploadAvatarPicture();
    frames(1);
    EXPECT_EQ(showing(), "preparing ");
    ASSERT_TRUE(runUntil([] { return showing() == "failed "; })) << showing();
    EXPECT_NE(codeOnScreen(), earlier);
    EXPECT_EQ(codeOnScreen(), std::nullopt);
}
#endif

}  // namespace
}  // namespace Brightfield
