// The dialogue's partner turns through the real game-server client on a hub: its own rows go
// out as "Next" triggers the partner can read, and the partner's triggers come back in through
// its inbox checks.
#include <deque>

#include "model/app_data.h"
#include "model/scenario.h"
#include "model/session.h"
#include "online_fixture.h"
#include "platform/base/log.h"
#include "platform/core/scene.h"
#include "platform/devices/audio_source.h"
#include "platform/i18n/localization.h"
#include "platform/io/device.h"
#include "platform/io/resources.h"
#include "screens/story/dialogue_screen.h"
#include "scripted_server.h"
#include "services/audio_controller.h"
#include "services/online/nakama_service.h"

using namespace Brightfield;
using platform::Json;

namespace {

std::string fixture(const std::string& name) { return std::string(BF_TEST_FIXTURES) + "/" + name; }

}  // namespace

class DialoguePartnerTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        platform::Resources::setRoots({fixture("dialogue_content")});
        for (const char* name :
             {"dialogue_box_consequence", "dialogue_box_explanation", "dialogue_box_question",
              "dialogue_box_thought", "dialogue_box_narration", "dialogue_box_speech", "park"})
            platform::Resources::addSprite(
                platform::Sprite::fromTexture(std::make_shared<platform::Texture>(4, 4), name));
        ASSERT_TRUE(platform::LocalizationManager::instance().load(fixture("dialogue_texts.csv")));
        platform::LocalizationManager::instance().setLanguage("en");
        AppData data;
        data.languages = {{"English", "NotoSans", "", ""}};
        data.backgrounds = {"park"};
        ScenarioPack pack;
        pack.scenario = std::make_shared<const Scenario>(Scenario::LoadFile(fixture("dialogue_story.csv")));
        pack.roles = {"Athlete", "Coach"};
        data.scenarios.push_back(pack);
        AppData::Replace(std::move(data));
        auto& audio = platform::createObject("AudioController");
        platform::dontDestroyOnLoad(audio);
        auto& controller = audio.addComponent<AudioController>();
        controller.speaker1 = &audio.addComponent<platform::AudioSource>();
        controller.speaker2 = &audio.addComponent<platform::AudioSource>();
        controller.speakerSFX = &audio.addComponent<platform::AudioSource>();

        connectToNewHub(hub);
        if (HasFatalFailure()) return;
        partner = std::make_unique<Peer>(hub->port(), "coach-tablet-01");
    }
    void TearDown() override {
        OnlineTest::TearDown();
        AppData::SetContentDir(std::string(BF_TEST_FIXTURES) + "/frame_content");
        partner.reset();
        hub.reset();
    }
    static DialogueScreen* screen() { return DialogueScreen::screen.get(); }
    // The "Next" triggers addressed to the partner, oldest first.
    std::vector<std::string> triggersForPartner() {
        std::vector<std::string> rows;
        Json reply = partner->retrieve("dialogue_story");
        for (auto& [id, message] : reply["content"].items())
            if (message["command"] == "Next" && message["recipient_id"] == partner->id())
                rows.push_back(message["content"]["Next"]);
        return rows;
    }
    std::unique_ptr<TestHub> hub;
    std::unique_ptr<Peer> partner;
};

TEST_F(DialoguePartnerTest, OwnRowsGoOutAndThePartnersRowsComeIn) {
    Session::IsMultiplayer = true;
    Session::ActiveRole = Speakers::Athlete;
    Session::PartnerID = partner->id();
    NakamaService::RoomName = "dialogue_story";
    ASSERT_TRUE(platform::SceneManager::loadSceneNow("Dialogue"));
    frames(1);
    ASSERT_TRUE(screen());

    // "Open" (nobody's), then "Hello", the athlete's own row: announced to the partner.
    runFor(0.5);  // the title's reveal has ended
    screen()->Next();
    ASSERT_TRUE(runUntil([&] { return triggersForPartner() == std::vector<std::string>{"Hello"}; }));
    EXPECT_TRUE(platform::Log::contains("[Nakama] Send next trigger! "));

    // "Reply" is the coach's: the dialogue waits until the partner's trigger has come in.
    runFor(0.5);
    screen()->Next();
    EXPECT_TRUE(platform::Log::contains("Waiting for partner's action"));
    partner->send("dialogue_story", NakamaService::ID(), "Next", Json{{"Next", "Reply"}});
    ASSERT_TRUE(runUntil([] { return platform::Log::contains("SC: Reply"); }));
    EXPECT_EQ(screen()->NextPackage(), std::deque<std::string>{"Reply"});
    runFor(0.5);
    screen()->Next();
    EXPECT_TRUE(screen()->NextPackage().empty());
}

TEST_F(DialoguePartnerTest, AnInboxCheckThatNeverRepliesIsGivenUpAndTheChecksGoOn) {
    // The same dialogue on a server whose retrieve never answers.
    ScriptedServer silent([](const ScriptedCall& call) -> std::optional<std::string> {
        if (call.function == "retrieve_hub_inbox") return std::nullopt;
        return R"({"success":true,"message_id":"1"})";
    });
    auto* service = platform::findObjectOfType<NakamaService>();
    service->port = silent.port();  // the service took its server from the settings once
    service->inboxTimeout = 1;
    NakamaService::RegisterDevice();
    ASSERT_TRUE(runUntil([&] {
        return platform::Log::contains("New user: True, " +
                                       ScriptedUserId(platform::Device::uniqueIdentifier()));
    }));
    Session::IsMultiplayer = true;
    Session::ActiveRole = Speakers::Athlete;
    Session::PartnerID = "partner";
    NakamaService::RoomName = "dialogue_story";
    ASSERT_TRUE(platform::SceneManager::loadSceneNow("Dialogue"));
    frames(1);
    ASSERT_TRUE(runUntil([&] { return silent.count("retrieve_hub_inbox") >= 1; }));
    EXPECT_TRUE(screen()->IsBusy());
    // The service fails the call after its time-out, without a reply; the dialogue clears its
    // flag on its own clock and checks again.
    ASSERT_TRUE(runUntil([&] { return silent.count("retrieve_hub_inbox") >= 2; }, 20));
    EXPECT_TRUE(platform::Log::contains("[Nakama] retrieve_hub_inbox failed: "));
}
