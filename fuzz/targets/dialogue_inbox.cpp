// A retrieve reply of the partner inbox as the dialogue reads it in partner play: any JSON
// object handed to the running Dialogue screen's inbox check, then taps that play the queued
// partner rows (whatever string codes they name) while every send is answered. Input that is
// not a JSON object never reaches the screen (the client drops it).
#include <memory>

#include "fuzz/fuzz_target.h"
#include "fuzz/support/environment.h"
#include "model/app_data.h"
#include "model/session.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/devices/audio_source.h"
#include "platform/i18n/localization.h"
#include "platform/io/json.h"
#include "platform/io/resources.h"
#include "platform/ui/widgets.h"
#include "screens/story/dialogue_screen.h"
#include "services/audio_controller.h"
#include "services/online/partner_inbox.h"

namespace {

using namespace Brightfield;

class RecordedInbox : public PartnerInbox {
public:
    std::vector<Reply> sends, loads;
    bool IsConnected() const override { return true; }
    std::string ID() const override { return "user-self"; }
    std::string RoomName() const override { return "partner_story"; }
    void SendInbox(const std::string&, const std::string&, const std::string&, const Json&, Reply onSent,
                   Failed) override {
        sends.push_back(std::move(onSent));
    }
    void LoadInbox(const std::string&, Reply onLoaded) override { loads.push_back(std::move(onLoaded)); }
    void answerSends() {
        auto pending = std::move(sends);
        sends.clear();
        for (auto& reply : pending) reply(Json{{"success", true}, {"message_id", "1"}});
    }
};

// Athlete (this player) and Coach (the partner) take turns, with a question and a role branch.
constexpr const char* kSheet =
    "stringcode,speaker,role,content,type,next,extra,athlete,other,answers,score\n"
    "P0,Athlete,,,Speech,P1,,,,,\n"
    "P1,Coach,,,Speech,P2,,,,,\n"
    "P2,None,,,Speech,P3,,,,,\n"
    "P3,Coach,,,Speech,Q,,,,,\n"
    "Q,Athlete,,,Question,,,,,\"A1,A2\",\n"
    "A1,Athlete,,,Answer,R,,,,,3\n"
    "A2,Athlete,,,Answer,R,,,,,-2\n"
    "R,Coach,,,Speech,,Role,Wait,C1,,\n"
    "C1,Coach,,,Speech,P2,,,,,\n"
    "C2,Coach,,,Speech,END,,,,,\n"
    "END,None,,\"Logic,Quit\",Action,,,,,,\n";

void setUpOnce() {
    static const bool done = [] {
        bf_fuzz::ensureEngine();
        platform::LocalizationManager::instance().load(std::string(BF_FUZZ_FIXTURES) + "/dialogue_texts.csv");
        platform::LocalizationManager::instance().setLanguage("en");
        for (const char* name :
             {"dialogue_box_consequence", "dialogue_box_explanation", "dialogue_box_question",
              "dialogue_box_thought", "dialogue_box_narration", "dialogue_box_speech", "park"})
            platform::Resources::addSprite(
                platform::Sprite::fromTexture(std::make_shared<platform::Texture>(4, 4), name));
        AppData catalogue;
        catalogue.languages = {{"English", "NotoSans", "", ""}, {"Arabic", "NotoSansArabic", "", ""}};
        catalogue.backgrounds = {"park"};
        ScenarioPack pack;
        pack.scenario = std::make_shared<const Scenario>(*Scenario::Parse(kSheet, "partner_story", "fuzz"));
        pack.roles = {"Athlete", "Coach"};
        catalogue.scenarios.push_back(pack);
        AppData::Replace(std::move(catalogue));
        return true;
    }();
    (void)done;
}

void silentAudio() {
    auto& object = platform::createObject("AudioController");
    platform::dontDestroyOnLoad(object);
    auto& controller = object.addComponent<AudioController>();
    controller.speaker1 = &object.addComponent<platform::AudioSource>();
    controller.speaker2 = &object.addComponent<platform::AudioSource>();
    controller.speakerSFX = &object.addComponent<platform::AudioSource>();
}

void tap() {
    if (auto* next = platform::findObject("Canvas/Next"))
        if (auto* button = next->getComponent<platform::Button>()) button->click();
}

}  // namespace

BF_FUZZ_TARGET(dialogue_inbox) {
    bf_fuzz::quietGameLog();
    auto reply = platform::parseJsonObject(bf_fuzz::text(data, size));
    if (!reply) return 0;
    setUpOnce();
    auto& engine = platform::Engine::get();
    engine.resetForTests();
    Session::ResetAll();
    Session::ActiveLanguage = "en";
    Session::IsMultiplayer = true;
    Session::ActiveRole = Speakers::Athlete;
    Session::PartnerID = "user-partner";
    auto inbox = std::make_shared<RecordedInbox>();
    PartnerInbox::Install(inbox);
    silentAudio();

    if (platform::SceneManager::loadSceneNow("Dialogue")) {
        for (int i = 0; i < 8 && inbox->loads.empty(); ++i) {
            engine.runFrames(1);
            inbox->answerSends();
        }
        if (!inbox->loads.empty()) {
            auto onLoaded = inbox->loads.back();
            onLoaded(*reply);
            onLoaded(*reply);  // the same reply again: each message is handled once
            for (int step = 0; step < 6; ++step) {
                engine.runFrames(4);
                inbox->answerSends();
                tap();  // the first tap shows the whole line, the second goes on
                engine.runFrames(1);
                tap();
            }
        }
    }
    PartnerInbox::Install(nullptr);
    engine.resetForTests();
    Session::ResetAll();
    return 0;
}
