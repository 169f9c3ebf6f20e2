// The single-instance rules: the scene's screen and the service accessors.
#include "game_fixture.h"

#include "model/session.h"
#include "platform/core/scene.h"
#include "screens/common/menu_pop_up.h"
#include "services/audio_controller.h"
#include "services/share/analytics.h"

using namespace Brightfield;

class SingletonTest : public GameTest {};

TEST_F(SingletonTest, ScreenIsReadyFromStartToDestruction) {
    // The fixture has just reset the engine and no scene is loaded, so asking for the screen gives
    // null and a log line.
    EXPECT_EQ(BaseScreen::Instance(), nullptr);
    EXPECT_TRUE(platform::Log::contains("[Brightfield.BaseScreen] is not ready"));
    // Not the fixture's load, which also runs a frame and would start the screen before the check
    // below.
    ASSERT_TRUE(platform::SceneManager::loadSceneNow("FrameProbe"));
    // Woken, not yet started: still not ready.
    EXPECT_FALSE(BaseScreen::IsReady());
    frames(1);
    ASSERT_TRUE(BaseScreen::IsReady());
    auto* screen = dynamic_cast<FrameProbeScreen*>(BaseScreen::Instance());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->readyAtStart);
    // The id is copied now because the screen is destroyed with its scene, after which the pointer
    // must not be used.
    platform::ObjectId firstId = screen->id();
    // This merely asks for the load. The first frame swaps the scenes and wakes the new screen,
    // the second starts it, so readiness goes from false to true between the two checks.
    platform::SceneManager::loadScene("FrameNoHand");
    frames(1);  // the old screen is destroyed at the end of the frame, the new one woken
    EXPECT_FALSE(BaseScreen::IsReady());
    frames(1);
    EXPECT_TRUE(BaseScreen::IsReady());
    EXPECT_NE(BaseScreen::Instance()->id(), firstId);
}

TEST_F(SingletonTest, TwoScreensInASceneAreReported) {
    load("FrameTwoScreens");
    EXPECT_TRUE(platform::Log::contains("[Brightfield.BaseScreen] instance is not singleton!"));
}

TEST_F(SingletonTest, ChangeSceneBeforeAStartChangesNothing) {
    load("FrameProbe");
    platform::SceneManager::loadScene("FrameNoHand");
    frames(1);  // FrameNoHand is loaded and woken; its screen starts next frame
    // Cleared so that the message checked next can come from ChangeScene alone.
    platform::Log::clear();
    // Called between the wake and the start of the new screen.
    BaseScreen::ChangeScene(Scenes::Flag);
    EXPECT_TRUE(platform::Log::contains("[Brightfield.BaseScreen] is not ready"));
    // The request is dropped, not postponed: nothing is left waiting, and two more frames do not
    // bring the Flag scene.
    EXPECT_FALSE(platform::SceneManager::hasPendingLoad());
    frames(2);
    EXPECT_EQ(sceneName(), "FrameNoHand");
}

TEST_F(SingletonTest, AudioControllerComesFromItsTemplateOnceAndSurvivesScenes) {
    load("FrameProbe");
    // Loading a scene does not make the controller; the first effect played does.
    EXPECT_EQ(platform::findObjectsOfType<AudioController>().size(), 0u);
    AudioController::PlaySFX("SFX_Next");
    auto all = platform::findObjectsOfType<AudioController>();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0]->gameObject().persistent());
    EXPECT_TRUE(all[0]->speakerSFX);
    AudioController::PlaySFX("SFX_Back");
    platform::SceneManager::loadScene("FrameNoHand");
    frames(2);
    AudioController::PlaySFX("SFX_Next");
    all = platform::findObjectsOfType<AudioController>();
    ASSERT_EQ(all.size(), 1u);
    // The list holds the effects from before and after the scene change. A controller made anew
    // would know just the last one, even though the count would still be one.
    EXPECT_EQ(all[0]->speakerSFX->oneShots(), (std::vector<std::string>{"SFX_Next", "SFX_Back", "SFX_Next"}));
}

TEST_F(SingletonTest, ServiceMadeWhenNoSceneHoldsOne) {
    load("FrameProbe");
    // How the upload ends is not looked at; the call is there to make the accessor find or create
    // its service.
    Analytics::UploadData("http://127.0.0.1:1/none", {}, nullptr);
    auto all = platform::findObjectsOfType<Analytics>();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->name(), "Analytics");
    // The created object is persistent, so a scene change does not take the service away.
    EXPECT_TRUE(all[0]->gameObject().persistent());
    EXPECT_TRUE(platform::Log::contains("Analytics (Brightfield.Analytics)"));
    EXPECT_FALSE(platform::Log::contains("Multiple instance of Analytics is not allowed!"));
}

TEST_F(SingletonTest, TwoServicesInASceneTakeTheFirstAndReport) {
    load("FrameProbe");
    // Two services exist before the first use, so the accessor has to choose; the one created
    // first is expected to win.
    platform::createObject("First").addComponent<Analytics>();
    platform::createObject("Second").addComponent<Analytics>();
    Analytics::UploadData("http://127.0.0.1:1/none", {}, nullptr);
    auto lines = platform::Log::lines();
    // Gives a message's position in the copied log, so that the order of two messages can be
    // compared.
    auto at = [&](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) - lines.begin();
    };
    ASSERT_TRUE(platform::Log::contains("Multiple instance of Analytics is not allowed!"));
    EXPECT_LT(at("Multiple instance of Analytics is not allowed!"),
              at("Take the first recognized Analytics!"));
    EXPECT_TRUE(platform::Log::contains("First (Brightfield.Analytics)"));
    // Cached now: a second use neither reports nor changes the service.
    platform::Log::clear();
    // The choice is made once and kept: the second call logs "First" again without the warning.
    Analytics::UploadData("http://127.0.0.1:1/none", {}, nullptr);
    EXPECT_FALSE(platform::Log::contains("Multiple instance"));
    EXPECT_TRUE(platform::Log::contains("First (Brightfield.Analytics)"));
}

TEST_F(SingletonTest, MenuPopUpIsMadeAgainAfterASceneChange) {
    load("FrameProbe");
    MenuPopUp::Appear("", "");
    MenuPopUp* first = MenuPopUp::Current();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gameObject().parent()->name(), "Canvas");
    EXPECT_FALSE(first->gameObject().persistent());
    // A second call while the pop-up is open reuses it, so the count stays at one.
    MenuPopUp::Appear("", "");
    EXPECT_EQ(platform::findObjectsOfType<MenuPopUp>().size(), 1u);
    platform::SceneManager::loadScene("FrameNoHand");
    frames(2);
    // The pop-up hangs under the scene's canvas and is not persistent, so it goes with the scene.
    // Current must then give null, not the old pointer, or the next Appear would work on a
    // destroyed object.
    EXPECT_EQ(MenuPopUp::Current(), nullptr);
    MenuPopUp::Appear("", "");
    ASSERT_NE(MenuPopUp::Current(), nullptr);
    EXPECT_EQ(platform::findObjectsOfType<MenuPopUp>().size(), 1u);
    EXPECT_EQ(MenuPopUp::Current()->gameObject().path(), "Canvas/MenuPopUp");
}
