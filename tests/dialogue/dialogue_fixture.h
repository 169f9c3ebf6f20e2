/*
 * Puts the game's global state into a known condition before each test and gives the tests short
 * ways to play the dialogue and look at the result. SetUp fills the session, the catalogue, the
 * texts, the audio and a disconnected inbox; a test then changes what it needs and calls start(),
 * which loads the scene and runs one frame. From there time moves only through frames(), input
 * goes through click() and tap(), and results are read from the screen, the scene objects, the
 * recorded sounds and the log. The partner's side is played by the test itself, which answers or
 * fails the recorded inbox calls by their index.
 */
#pragma once
// Every dialogue test runs the Dialogue scene of tests/fixtures/dialogue_content on the
// offscreen renderer with the fixed step of 1/60 s: its catalogue holds the one fixture sheet
// (or a sheet a test writes), the background "park", and English and Arabic texts from
// tests/fixtures/dialogue_texts.csv. The sounds are recorded by a silent audio controller.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/app_data.h"
#include "model/scenario.h"
#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/devices/audio_source.h"
#include "platform/i18n/localization.h"
#include "platform/io/resources.h"
#include "platform/sdl/engine_start.h"
#include "platform/ui/widgets.h"
#include "screens/story/dialogue_screen.h"
#include "services/audio_controller.h"
#include "services/online/partner_inbox.h"

namespace dialogue_test {

using Brightfield::DialogueScreen;
using Brightfield::Session;

// The game-server client as the dialogue sees it: every call is recorded and answered only
// when the test says so.
class FakeInbox : public Brightfield::PartnerInbox {
public:
    // While this is false, ID() is empty as well. SetUp turns it off after making the inbox, so
    // partner tests have to turn it on again before start().
    bool connected = true;
    std::string id = "user-self";
    std::string room = "dialogue_story";

    // Keeps both callbacks, so a call stays in flight for as long as the test leaves them alone;
    // that is how the tests reach the busy state and the timeout.
    struct Send {
        std::string room, recipient, command;
        Json data;
        Reply onSent;
        Failed onFailed;
    };
    struct Load {
        std::string room;
        Reply onLoaded;
    };
    // Entries stay after they are answered, so an index is the order of the call and the size is
    // the number of calls made so far.
    std::vector<Send> sends;
    std::vector<Load> loads;

    bool IsConnected() const override { return connected; }
    std::string ID() const override { return connected ? id : std::string(); }
    std::string RoomName() const override { return room; }
    void SendInbox(const std::string& roomName, const std::string& recipientId, const std::string& command,
                   const Json& data, Reply onSent, Failed onFailed) override {
        sends.push_back({roomName, recipientId, command, data, std::move(onSent), std::move(onFailed)});
    }
    void LoadInbox(const std::string& roomName, Reply onLoaded) override {
        loads.push_back({roomName, std::move(onLoaded)});
    }

    // Answers the oldest unanswered load with a retrieve reply.
    void answerLoad(size_t index, const Json& reply) {
        // The index counts from the first load made, answered or not; the partner tests pass
        // size() - 1 to answer the newest.
        ASSERT_LT(index, loads.size());
        // Works on a copy, because a callback that called LoadInbox again would grow the vector
        // and could move the stored function while it runs.
        auto fn = loads[index].onLoaded;
        ASSERT_TRUE(fn);
        fn(reply);
    }
    void answerSend(size_t index) {
        ASSERT_LT(index, sends.size());
        sends[index].onSent(Json{{"success", true}, {"message_id", "1"}});
    }
    // With mayHaveBeenStored false the dialogue sends the same turn again; with true it gives that
    // turn up and goes on to the next, so that the partner cannot get it twice.
    void failSend(size_t index, bool mayHaveBeenStored = false) {
        ASSERT_LT(index, sends.size());
        ASSERT_TRUE(sends[index].onFailed);
        sends[index].onFailed(mayHaveBeenStored);
    }
};

// A retrieve reply listing messages: {id, command, recipient, next stringcode}.
struct Message {
    // Brace lists follow this order, sender included: {"100", "Next", "user-partner", "user-self",
    // "P1"} is a trigger from the partner that leads this player to P1.
    std::string id, command, sender, recipient, next;
};
// The content is keyed by message id, so a repeated id keeps just the last message. With success
// false the messages are still listed, which lets a test show that the dialogue passes over them
// because of the flag and not because the reply is empty.
inline platform::Json retrieveReply(const std::vector<Message>& messages, bool success = true) {
    platform::Json content = platform::Json::object();
    for (const auto& m : messages) {
        platform::Json body = platform::Json::object();
        // An empty next leaves the key out altogether, as for a message that is not a trigger.
        if (!m.next.empty()) body["Next"] = m.next;
        content[m.id] = platform::Json{{"command", m.command},
                                       {"sender_id", m.sender},
                                       {"recipient_id", m.recipient},
                                       {"content", body}};
    }
    return platform::Json{{"success", success}, {"timestamp", 1}, {"content", content}};
}

// The static helpers work through globals such as the engine and DialogueScreen::screen; the sound
// helpers also need the audio member that SetUp fills.
class DialogueTest : public ::testing::Test {
protected:
    static std::string fixture(const std::string& name) { return std::string(BF_TEST_FIXTURES) + "/" + name; }

    void SetUp() override {
        // Quiet lines are still recorded, and the tests depend on that when they call contains()
        // and count().
        platform::Log::setQuiet(true);
        auto& engine = platform::Engine::get();
        // The engine is shared by the whole test program: the first test starts it, later ones
        // find it running and just reset it.
        if (!engine.started()) {
            platform::EngineOptions options;
            options.headless = true;
            options.fixedStep = 1.0 / 60;
            ASSERT_TRUE(platform::startEngine(options));
        }
        engine.resetForTests();
        platform::Resources::setRoots({fixture("dialogue_content")});
        for (const char* name :
             {"dialogue_box_consequence", "dialogue_box_explanation", "dialogue_box_question",
              "dialogue_box_thought", "dialogue_box_narration", "dialogue_box_speech", "park"}) {
            // The name is what matters: "park" has to match the background listed in useSheet()
            // and the argument in a cell such as "Background,park".
            platform::Resources::addSprite(
                platform::Sprite::fromTexture(std::make_shared<platform::Texture>(4, 4), name));
        }
        auto& texts = platform::LocalizationManager::instance();
        ASSERT_TRUE(texts.load(fixture("dialogue_texts.csv")));
        ASSERT_TRUE(texts.setLanguage("en"));

        Session::ResetAll();
        // Set after ResetAll(), which could otherwise undo it, and the same language as the one
        // chosen for the texts.
        Session::ActiveLanguage = "en";
        useSheet(Scenario::LoadFile(fixture("dialogue_story.csv")));

        makeAudio();
        inbox = std::make_shared<FakeInbox>();
        inbox->connected = false;
        Brightfield::PartnerInbox::Install(inbox);
        // Comes last, so that lines logged during the setup do not count in a test's contains() or
        // count().
        platform::Log::clear();
    }

    void TearDown() override {
        // Takes the fake out of its global place, so that the next test cannot reach this test's
        // inbox.
        Brightfield::PartnerInbox::Install(nullptr);
        platform::Engine::get().resetForTests();
        Session::ResetAll();
    }

    // The catalogue: this sheet as story 0, the background "park", two languages.
    static void useSheet(Scenario sheet) {
        // Builds a whole new catalogue, so a second call replaces the first sheet instead of
        // adding a story, and the sheet is story 0 each time.
        Brightfield::AppData data;
        data.languages = {{"English", "NotoSans", "", ""}, {"Arabic", "NotoSansArabic", "", ""}};
        data.backgrounds = {"park"};
        Brightfield::ScenarioPack pack;
        pack.scenario = std::make_shared<const Scenario>(std::move(sheet));
        pack.roles = {"Athlete", "Coach"};
        data.scenarios.push_back(pack);
        Brightfield::AppData::Replace(std::move(data));
    }
    // A sheet from CSV rows (the header is added).
    static Scenario sheetOf(const std::string& name, const std::string& rows) {
        // Cells are matched to these eleven columns by position, so a row needs its ten commas: in
        // "A,None,,,Title,Missing,,,,," the fifth cell is the type and the sixth is next. A cell
        // with a comma of its own has to be quoted.
        std::string csv =
            "stringcode,speaker,role,content,type,next,extra,athlete,other,answers,score\n" + rows;
        auto sheet = Scenario::Parse(csv, name, name);
        EXPECT_TRUE(sheet.has_value());
        // Empty rows still have to parse, since the empty sheet is a fault for the dialogue to
        // report. If parsing fails, the test is marked failed and goes on with an empty sheet
        // instead of reading an empty optional.
        return sheet ? *sheet : Scenario{};
    }

    // A silent controller whose clips are named as the game names them.
    void makeAudio() {
        auto& object = platform::createObject("AudioController");
        // start() loads a scene after this, and the controller has to outlive that change.
        platform::dontDestroyOnLoad(object);
        auto& controller = object.addComponent<Brightfield::AudioController>();
        controller.speaker1 = &object.addComponent<platform::AudioSource>();
        controller.speaker2 = &object.addComponent<platform::AudioSource>();
        controller.speakerSFX = &object.addComponent<platform::AudioSource>();
        auto clip = [](std::string name) {
            auto c = std::make_shared<platform::AudioClip>();
            c->name = std::move(name);
            return c;
        };
        for (const char* name : {"BGM_Main", "BGM_Epilogue", "BGM_park"})
            controller.bgms.push_back(clip(name));
        for (const char* name :
             {"SFX_Next", "SFX_Back", "SFX_PopUp", "SFX_Choice", "SFX_Interrupt", "SFX_Night"})
            controller.sfxs.push_back(clip(name));
        audio = platform::Ref<Brightfield::AudioController>(&controller);
    }

    // Loads the Dialogue scene; its screen starts in the first frame.
    void start() {
        // A failed ASSERT leaves start() but not the test that called it, so later lines of the
        // test still run; the same holds for click() and walkTo().
        ASSERT_TRUE(platform::SceneManager::loadSceneNow("Dialogue"));
        ASSERT_TRUE(platform::SceneManager::lastErrors().empty())
            << platform::SceneManager::lastErrors().front();
        frames(1);
        ASSERT_TRUE(screen());
    }

    // At the fixed step, 60 frames are one second of game time.
    static void frames(int n) { platform::Engine::get().runFrames(n); }
    static DialogueScreen* screen() { return DialogueScreen::screen.get(); }

    // The effects played so far, in order.
    std::vector<std::string> sounds() const {
        // The list grows from the start of the test. It is also empty when the controller is gone,
        // so an empty list alone does not prove silence.
        return audio && audio->speakerSFX ? audio->speakerSFX->oneShots() : std::vector<std::string>{};
    }
    std::vector<std::string> soundsSince(size_t from) const {
        auto all = sounds();
        // The start is held to the list's size: from 2 with three effects gives the third, from 5
        // with three gives an empty list instead of an iterator past the end.
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())),
                                        all.end());
    }
    std::string music() const {
        auto* c = audio.get();
        if (!c) return {};
        // Two speakers can hold music; the clip of the one not marked active is ignored.
        auto& source =
            c->activeSpeaker == Brightfield::AudioController::Active::Speaker1 ? c->speaker1 : c->speaker2;
        return source && source->clip ? source->clip->name : std::string();
    }

    // Passing true finds hidden objects too, which the partner tests need to check that a figure's
    // drawn look is switched off.
    static platform::GameObject* object(const std::string& path) { return platform::findObject(path, true); }
    // A path that names no object also gives false, so a misspelt path passes an EXPECT_FALSE
    // unnoticed.
    static bool active(const std::string& path) {
        auto* o = object(path);
        return o && o->activeInHierarchy();
    }
    static platform::Text* label(const std::string& path) {
        auto* o = object(path);
        return o ? o->getComponent<platform::Text>() : nullptr;
    }
    static platform::Image* image(const std::string& path) {
        auto* o = object(path);
        return o ? o->getComponent<platform::Image>() : nullptr;
    }
    static std::string textOf(const std::string& path) {
        auto* l = label(path);
        // A missing label gives a text that names the path, so a comparison fails with a readable
        // message instead of a null access.
        return l ? l->text : std::string("<no label " + path + ">");
    }
    static void click(const std::string& path) {
        auto* o = platform::findObject(path);
        ASSERT_TRUE(o) << path;
        auto* button = o->getComponent<platform::Button>();
        ASSERT_TRUE(button) << path;
        // Calls the button itself, with no screen position involved, so a passing click does not
        // show that the button is uncovered.
        button->click();
    }
    // The tap on the dialogue, through its tap area.
    static void tap() { click("Canvas/Next"); }
    // Frames until the running reveal (and any entrance) has ended; fails after `limit`.
    static int finishReveal(int limit = 600) {
        int n = 0;
        // The screen is asked for again on each turn, since a frame may end the scene. With no
        // screen or no reveal the loop ends at once and returns 0.
        while (screen() && screen()->IsTweening() && n < limit) {
            frames(1);
            ++n;
        }
        // The default limit of 600 frames is 10 s; a reveal that ends exactly on the last allowed
        // frame counts as a failure too.
        EXPECT_LT(n, limit) << "the reveal did not end";
        return n;
    }
    // Empty both without a screen and without a current row, which is what the empty-sheet case
    // expects.
    static std::string code() {
        return screen() && screen()->Current() ? screen()->Current()->stringcode : std::string();
    }
    // Taps through rows until the current row is `wanted` (each row revealed to its end).
    static void walkTo(const std::string& wanted, int limit = 40) {
        for (int i = 0; i < limit && code() != wanted; ++i) {
            finishReveal();  // a background change runs the row after it by itself
            // Checked again because finishReveal() may have reached the wanted row by itself, and
            // a tap would then go past it.
            if (code() != wanted) tap();
        }
        ASSERT_EQ(code(), wanted);
    }

    platform::Ref<Brightfield::AudioController> audio;
    // The same object that the game calls, so a change to connected or room takes effect without
    // installing it again.
    std::shared_ptr<FakeInbox> inbox;
};

}  // namespace dialogue_test
