#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine_fixture.h"
#include "platform/core/scene.h"
#include "platform/devices/audio_source.h"
#include "platform/io/device.h"
#include "platform/io/preferences.h"
#include "platform/io/settings.h"

using namespace platform;
namespace fs = std::filesystem;

class ServicesTest : public EngineTest {
protected:
    fs::path dir;
    void SetUp() override {
        EngineTest::SetUp();
        dir = fs::temp_directory_path() / ("bf_services_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        Device::setDataPath(dir);
        Preferences::reload();
    }
    void TearDown() override {
        fs::remove_all(dir);
        EngineTest::TearDown();
    }
};

TEST_F(ServicesTest, PreferencesAreSavedAtOnce) {
    Preferences::setString("nakama.deviceid", "abc");
    Preferences::setInt("count", 3);
    Preferences::setFloat("volume", 0.5f);
    Preferences::reload();  // as a new run would
    EXPECT_EQ(Preferences::getString("nakama.deviceid"), "abc");
    EXPECT_EQ(Preferences::getInt("count"), 3);
    EXPECT_FLOAT_EQ(Preferences::getFloat("volume"), 0.5f);
    EXPECT_EQ(Preferences::getString("missing", "fallback"), "fallback");
    Preferences::deleteKey("count");
    Preferences::reload();
    EXPECT_FALSE(Preferences::hasKey("count"));
}

TEST_F(ServicesTest, ABrokenPreferencesFileStartsEmpty) {
    fs::create_directories(dir);
    std::ofstream(dir / "preferences.json") << "{ not json";
    Preferences::reload();
    EXPECT_EQ(Preferences::getString("x", "d"), "d");
    EXPECT_TRUE(Log::contains("Preferences:"));
}

TEST_F(ServicesTest, TheDeviceIdentifierIsKeptPerDataFolder) {
    std::string first = Device::uniqueIdentifier();
    EXPECT_EQ(first.size(), 32u);
    Device::setDataPath(dir);  // forgets the cached one
    EXPECT_EQ(Device::uniqueIdentifier(), first);
    Device::setUniqueIdentifier("tablet-7");
    EXPECT_EQ(Device::uniqueIdentifier(), "tablet-7");
}

TEST_F(ServicesTest, TheTagIsTheDeviceIdUnderTheTabletsOwnKey) {
    // HMAC-SHA256's published example, cut to 16 bytes.
    EXPECT_EQ(Device::tagOf("key", "The quick brown fox jumps over the lazy dog"),
              "f7bc83f430538424b13298e6aa6fb143");
    Device::setDataPath(dir);
    Device::setUniqueIdentifier("tablet-7");
    const std::string tag = Device::tag();
    EXPECT_EQ(tag.size(), 32u);
    EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos) << tag;
    EXPECT_EQ(tag.find("tablet-7"), std::string::npos);
    // The key: made in the data folder, owner-only, and the one the tag was made with.
    const fs::path keyFile = dir / Device::TagKeyFile;
    struct stat st {};
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Device::tagIn(dir, "tablet-7"), tag);
    std::string keyText;
    std::getline(std::ifstream(keyFile), keyText);
    for (const auto& line : Log::lines()) EXPECT_EQ(line.find(keyText), std::string::npos) << line;
    // Kept: the same tag after the cache is forgotten; another tablet's key gives another.
    Device::setDataPath(dir);
    Device::setUniqueIdentifier("tablet-7");
    EXPECT_EQ(Device::tag(), tag);
    Device::setDataPath(dir / "other");
    Device::setUniqueIdentifier("tablet-7");
    EXPECT_NE(Device::tag(), tag);
    Device::setUniqueIdentifier("tablet-8");
    EXPECT_NE(Device::tag(), Device::tagIn(dir / "other", "tablet-7"));
    // A damaged key is replaced, and said so.
    std::ofstream(keyFile) << "not a key\n";
    Device::setDataPath(dir);
    Device::setUniqueIdentifier("tablet-7");
    EXPECT_NE(Device::tag(), tag);
    EXPECT_TRUE(Log::contains("holds no tag key; a new one is made"));
    EXPECT_EQ(Device::tagIn(dir, "tablet-7"), Device::tag());
}

TEST_F(ServicesTest, SettingsKeysDefaultsAndBadValues) {
    Settings s = Settings::parse(R"(
[game_server]
protocol = "https"
host = "nakama.example.org"
port = 443
server_key = "secret-key"
[image_host]
client_id = "cid"
[hub]
embedded = false
)",
                                 "test.toml");
    EXPECT_EQ(s.gameServer.protocol, "https");
    EXPECT_EQ(s.gameServer.host, "nakama.example.org");
    EXPECT_EQ(s.gameServer.port, 443);
    EXPECT_EQ(s.gameServer.serverKey, "secret-key");
    EXPECT_EQ(s.imageHost.clientId, "cid");
    EXPECT_EQ(s.imageHost.baseUrl, "http://127.0.0.1:7350");
    EXPECT_EQ(s.analytics.url, "http://127.0.0.1:7350/analytics");
    EXPECT_FALSE(s.hub.embedded);
    EXPECT_FALSE(Log::contains("secret-key"));
    // A wrong type or a syntax error is a fault naming the file, the line and the key.
    struct Bad {
        const char* text;
        const char* says;
    };
    for (const Bad& b :
         {Bad{"[hub]\nembedded = \"yes\"\n", "bad.toml:2: [hub] embedded must be true or false"},
          Bad{"[game_server\nhost=", "bad.toml:1:"},
          Bad{"[game_server]\nport = 4.5\n", "bad.toml:2: [game_server] port must be a whole number"},
          Bad{"[game_server]\nserver_key = \"secret-key\"\nhots = \"x\"\n",
              "bad.toml:3: unknown key [game_server] hots"}}) {
        try {
            Settings::parse(b.text, "bad.toml");
            ADD_FAILURE() << "no fault for " << b.text;
        } catch (const SettingsError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(b.says, 0), 0u) << e.what();
            EXPECT_EQ(std::string(e.what()).find("secret-key"), std::string::npos) << e.what();
        }
    }
}

TEST_F(ServicesTest, KioskIdleSecondsDefaultValueAndWrongType) {
    EXPECT_EQ(Settings::parse("", "empty.toml").kiosk.idleSeconds, 90);
    EXPECT_EQ(Settings::parse("[kiosk]\nidle_seconds = 20\n", "k.toml").kiosk.idleSeconds, 20);
    EXPECT_EQ(Settings::parse("[kiosk]\nidle_seconds = 2.5\n", "k.toml").kiosk.idleSeconds, 2.5);
    EXPECT_THROW(Settings::parse("[kiosk]\nidle_seconds = \"soon\"\n", "k.toml"), SettingsError);
}

TEST_F(ServicesTest, SettingsSearchOrder) {
    fs::create_directories(dir);
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = config ? config : "";
    ::setenv("XDG_CONFIG_HOME", (dir / "no-config").c_str(), 1);
    std::ofstream(dir / "settings.toml") << "[game_server]\nport = 9000\n";
    EXPECT_EQ(Settings::load("").gameServer.port, 9000);
    std::ofstream(dir / "other.toml") << "[game_server]\nport = 9100\n";
    EXPECT_EQ(Settings::load((dir / "other.toml").string()).gameServer.port, 9100);
    EXPECT_THROW(Settings::load((dir / "missing.toml").string()), SettingsError);
    if (config) ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ServicesTest, AudioSourceKeepsItsStateOnTheSilentOutput) {
    setAudioOutput(nullptr);
    fs::create_directories(dir / "sounds");
    // A one-second mono 8-bit WAV.
    {
        std::ofstream w(dir / "sounds" / "SFX_Next.wav", std::ios::binary);
        auto u32 = [&](uint32_t v) { w.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { w.write(reinterpret_cast<const char*>(&v), 2); };
        w.write("RIFF", 4);
        u32(36 + 8000);
        w.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(1);
        u32(8000);
        u32(8000);
        u16(1);
        u16(8);
        w.write("data", 4);
        u32(8000);
        std::string pcm(8000, '\x80');
        w.write(pcm.data(), pcm.size());
    }
    Resources::setRoots({dir});
    auto clip = Resources::audioClip("SFX_Next");
    ASSERT_TRUE(clip);
    EXPECT_NEAR(clip->length, 1.0f, 1e-3);
    auto& src = createObject("Speaker").addComponent<AudioSource>();
    src.clip = clip;
    src.setVolume(0.25f);
    src.play();
    EXPECT_TRUE(src.isPlaying());
    EXPECT_FLOAT_EQ(audioOutput().channel(src.channel()).volume, 0.25f);
    frames(30);
    EXPECT_TRUE(src.isPlaying());
    frames(40);
    EXPECT_FALSE(src.isPlaying());  // not looping: over after a second
    src.playOneShot(clip);
    EXPECT_EQ(src.oneShots(), (std::vector<std::string>{"SFX_Next"}));
    EXPECT_FALSE(Resources::audioClip("SFX_None"));
}

TEST_F(ServicesTest, ASceneLoadReleasesSpritesOnlyTheOldSceneUsed) {
    auto scene = [](const char* sprite) {
        return std::string(
                   R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Picture", "components": [{"type": "Image", "sprite": ")") +
               sprite + R"("}]}]}]})";
    };
    ASSERT_TRUE(SceneManager::loadSceneFromText(scene("disc"), "A"));
    SpritePtr kept = Resources::sprite("photo");  // held by code: stays
    Resources::addSprite(Sprite::fromTexture(std::make_shared<Texture>(2, 2), "made"));
    std::weak_ptr<Texture> disc = Resources::sprite("disc")->texture;
    EXPECT_EQ(Resources::cachedSpriteCount(), 3u);

    ASSERT_TRUE(SceneManager::loadSceneFromText(scene("photo"), "B"));
    EXPECT_TRUE(disc.expired());  // only scene A showed it
    EXPECT_EQ(Resources::cachedSpriteCount(), 2u);
    EXPECT_EQ(Resources::sprite("photo"), kept);    // the same picture, not a reload
    EXPECT_NE(Resources::sprite("made"), nullptr);  // registered sprites stay
    kept.reset();
    ASSERT_TRUE(SceneManager::loadSceneFromText(scene("photo"), "C"));
    EXPECT_EQ(Resources::cachedSpriteCount(), 2u);  // the new scene holds it again
}
