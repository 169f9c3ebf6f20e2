// The menu pop-up, the loading indicator, the mascot's spot and links in labels.
#include "game_fixture.h"

#include "model/session.h"
#include "platform/animation/tween.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/devices/url_opener.h"
#include "platform/i18n/localization.h"
#include "platform/io/qr.h"
#include "platform/io/settings.h"
#include "screens/common/menu_pop_up.h"
#include "screens/common/widgets.h"
#include "text/language_manager_extension.h"

using namespace Brightfield;

class MenuTest : public GameTest {};

namespace {

// A point stays empty when the search finds no place of its kind.
struct LinkPoints {
    std::optional<platform::Vec2> onLink, onPlain;
};

// A point on a link of the label and one on its plain text, found by asking the label (drawn
// once before, so it knows where its link is).
LinkPoints pointsOf(platform::GameObject& label) {
    auto* text = label.getComponent<platform::Text>();
    platform::Vec2 corners[4];
    label.rect().worldCorners(corners);
    LinkPoints found;
    // Walks the label's rectangle in steps of 4 units from corner 0 to the opposite corner 2, and
    // keeps the first hit of both kinds.
    for (float x = corners[0].x; x < corners[2].x; x += 4)
        for (float y = corners[0].y; y < corners[2].y; y += 4) {
            bool hit = text->linkAt({x, y}).has_value();
            if (hit && !found.onLink) found.onLink = platform::Vec2{x, y};
            // Plain points start more than 10 units in from the side, so the tap does not land on
            // the label's very edge.
            if (!hit && !found.onPlain && x > corners[0].x + 10) found.onPlain = platform::Vec2{x, y};
        }
    return found;
}

}  // namespace

TEST_F(MenuTest, AppearLogsAndAboutShowsTheLocalizedText) {
    load("FrameProbe");
    MenuPopUp::Appear("", "");
    // The log line gives the object's path and its type, which shows that the pop-up was put under
    // the scene's canvas.
    EXPECT_TRUE(platform::Log::contains("Canvas/MenuPopUp (MenuPopUp)"));
    tap("Canvas/MenuPopUp/About");
    auto* popUp = MenuPopUp::Current();
    ASSERT_NE(popUp, nullptr);
    ASSERT_TRUE(popUp->label);
    EXPECT_EQ(popUp->label->visibleText(), "About the game");
    EXPECT_FALSE(popUp->label->rtl);
}

TEST_F(MenuTest, AboutInArabicIsShapedAndRightToLeft) {
    // Set before the load, because the screen applies the session's language when it starts,
    // replacing the "en" from SetUp.
    Session::ActiveLanguage = "ar";
    load("FrameProbe");
    MenuPopUp::Appear("", "");
    MenuPopUp::Current()->About();
    auto* text = MenuPopUp::Current()->label.get();
    EXPECT_TRUE(text->rtl);
    EXPECT_EQ(text->font, "NotoSansArabic");
    EXPECT_NE(text->text, "عن اللعبة");  // shaped and reversed, not the table's text
    EXPECT_FALSE(text->text.empty());
}

TEST_F(MenuTest, QuitGoesToTheAttractScreen) {
    load("Flag");
    // With an empty message id there is nothing to delete first, so Quit can change the scene
    // within the three frames allowed below.
    MenuPopUp::Appear("", "");
    tap("Canvas/MenuPopUp/Quit");
    EXPECT_TRUE(waitForScene("FakeSplash", 3));
}

TEST_F(MenuTest, CloseRemovesItAndTheNextAppearMakesANewOne) {
    load("FrameProbe");
    MenuPopUp::Appear("", "");
    // A Ref turns empty when its object is destroyed but still gives the id, which a plain pointer
    // could not do after the close.
    auto first = platform::Ref<MenuPopUp>(MenuPopUp::Current());
    tap("Canvas/MenuPopUp/Close");
    EXPECT_FALSE(first);
    EXPECT_EQ(MenuPopUp::Current(), nullptr);
    MenuPopUp::Appear("", "");
    ASSERT_NE(MenuPopUp::Current(), nullptr);
    // Compares ids, not addresses, since a new object may be given the memory of the old one.
    EXPECT_NE(MenuPopUp::Current()->id(), first.id());
}

TEST_F(MenuTest, MessageIdIsKeptUntilClosed) {
    load("FrameProbe");
    MenuPopUp::Appear("1700000000000", "StoryA");
    MenuPopUp::Appear("", "");  // an empty id does not clear it
    EXPECT_EQ(MenuPopUp::Current()->infoMessageId, "1700000000000");
    EXPECT_EQ(MenuPopUp::Current()->scenarioName, "StoryA");
}

TEST_F(MenuTest, QuitWithAMessageIdRemovesItFirst) {
    // No game server here: the deletion fails, the pop-up stays and may quit again (the
    // deletion against a server is tested with the lobby).
    load("FrameProbe");
    MenuPopUp::Appear("1700000000000", "StoryA");
    // Called directly instead of tapped: a tap runs two frames, in which the failure could already
    // arrive and clear isBusy before it is checked.
    MenuPopUp::Current()->Quit();
    EXPECT_TRUE(platform::Log::contains("[Nakama] Delete info message id! "));
    EXPECT_TRUE(MenuPopUp::Current()->isBusy);
    frames(3);
    EXPECT_EQ(sceneName(), "FrameProbe");
    // Being idle again is what lets the player press Quit a second time; a flag left set would
    // block the pop-up.
    EXPECT_FALSE(MenuPopUp::Current()->isBusy);
}

TEST_F(MenuTest, LoadingSpinsFromItsStartAndShowsAndHides) {
    load("FrameLoading");
    auto* busy = find("Canvas/Busy")->getComponent<Loading>();
    auto* spinner = find("Canvas/Busy/Spinner");
    // Spinning since the scene's first frame: -6 degrees a frame, on past a whole turn.
    frames(14);
    // One frame from load and 14 here make 15, and 15 times -6 is -90.
    EXPECT_NEAR(spinner->rect().localEulerAngles.z, -90, 0.01f);
    frames(60);
    // After 75 frames the angle is -450. It is not wrapped to -90, so the comparison would fail if
    // the spinner began again at each turn.
    EXPECT_NEAR(spinner->rect().localEulerAngles.z, -450, 0.01f);
    busy->Hide();
    EXPECT_FALSE(busy->gameObject().activeSelf());
    busy->Show();
    EXPECT_TRUE(busy->gameObject().activeSelf());
}

TEST_F(MenuTest, MascotWithOneSpotAlwaysUsesIt) {
    load("FrameMascot");
    auto& rect = find("Canvas/Mascot")->rect();
    EXPECT_EQ(rect.anchoredPosition, (platform::Vec2{120, -340}));
    EXPECT_EQ(rect.localScale, (platform::Vec3{0.5f, 0.5f, 1}));
}

TEST_F(MenuTest, LinkTapOpensItsAddressPlainTextDoesNothing) {
    std::vector<std::vector<std::string>> opened;
    // Stands in for starting a browser: it records the command line and reports success.
    platform::setUrlSpawner([&](const std::vector<std::string>& argv) {
        opened.push_back(argv);
        return true;
    });
    load("FrameLinks");
    frames(1);  // drawn once, so the label knows where its link is
    auto [onLink, onPlain] = pointsOf(*find("Canvas/Link"));
    ASSERT_TRUE(onLink.has_value());
    // Plain text is tapped first, while the list is still empty, so an address opened by mistake
    // cannot be confused with the link's own.
    tapAt(*onPlain);
    EXPECT_TRUE(opened.empty());
    tapAt(*onLink);
    ASSERT_EQ(opened.size(), 1u);
    // The address is the last argument; what comes before it depends on the command used to open
    // it.
    EXPECT_EQ(opened[0].back(), "https://example.org/x");
    EXPECT_TRUE(platform::Log::contains("Link: https://example.org/x"));
    // The spawner refers to this test's local list, so it has to be removed before that list goes
    // away.
    platform::setUrlSpawner({});
}

TEST_F(MenuTest, InAKioskTheAboutLinkIsAQrCodeAPhoneOpens) {
    std::vector<std::vector<std::string>> opened;
    platform::setUrlSpawner([&](const std::vector<std::string>& argv) {
        opened.push_back(argv);
        return true;
    });
    platform::Settings kiosk;
    kiosk.kiosk.enabled = true;
    // The settings are shared by the process; the kiosk mode is in place before the screen and the
    // pop-up are made.
    platform::Settings::setCurrent(kiosk);
    load("FrameProbe");
    MenuPopUp::Appear("", "");
    MenuPopUp::Current()->About();
    // The label needs a drawn frame before linkAt can tell where the link is.
    frames(1);
    auto* label = find("Canvas/MenuPopUp/Label");
    ASSERT_NE(label, nullptr);
    auto* hyperlink = label->getComponent<TextHyperlink>();
    ASSERT_TRUE(hyperlink && hyperlink->code);
    platform::GameObject* code = &hyperlink->code->gameObject();
    // The code exists from the start but stays hidden until the link is tapped.
    EXPECT_FALSE(code->activeInHierarchy());
    auto points = pointsOf(*label);
    ASSERT_TRUE(points.onLink.has_value());
    // The expected address is taken from the label, not written out here, so the test still holds
    // when the localized text gets another link.
    const auto link = label->getComponent<platform::Text>()->linkAt(*points.onLink);
    tapAt(*points.onLink);
    EXPECT_TRUE(opened.empty()) << "a kiosk opened a browser";
    ASSERT_TRUE(code->activeInHierarchy());
    auto* image = code->getComponent<platform::RawImage>();
    ASSERT_TRUE(image && image->texture);
    // The code read back from the whole finished frame, as a phone's camera sees the screen.
    frames(1);
    auto frame = platform::Engine::get().readPixels({0, 0, 1080, 1920});
    ASSERT_TRUE(frame);
    EXPECT_EQ(platform::qr::decode(frame->getPixels32(), frame->width(), frame->height()), link);
    // A tap on the code itself puts it away again.
    tapAt(code->rect().position());
    EXPECT_FALSE(code->activeInHierarchy());
    // Both settings and spawner outlive the test, and the fixture's SetUp does not restore them.
    platform::Settings::setCurrent({});
    platform::setUrlSpawner({});
}

TEST_F(MenuTest, LocalizedTextFollowsTheLanguage) {
    load("FrameLocalized");
    EXPECT_EQ(label("Canvas/Title")->text, "Choose a story");
    // The scene stays loaded: the label has to notice the change by itself within the next frame.
    setLanguage("ar");
    frames(1);
    EXPECT_EQ(label("Canvas/Title")->text,
              LanguageManagerExtension::GetTextValueSpecial(platform::LocalizationManager::instance(),
                                                            "Instruction_Story"));
    // Guards the comparison above, which would also hold if both sides had stayed English.
    EXPECT_NE(label("Canvas/Title")->text, "Choose a story");
}
