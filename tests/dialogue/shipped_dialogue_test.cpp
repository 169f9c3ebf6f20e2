// The shipped Dialogue scene (content/scenes) with its own texts: the background picture,
// which rests at the centre of the canvas, slides in from the right to its place over the one
// shown before; in partner
// play a banner names both players' roles at the start, and the partner's turn shows the
// waiting line without the tap hint.
#include "dialogue_fixture.h"

#include "text/language_manager_extension.h"

namespace dialogue_test {
namespace {

class ShippedDialogue : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        platform::Resources::setRoots({BF_BUILT_CONTENT, BF_SOURCE_CONTENT});
        ASSERT_TRUE(platform::LocalizationManager::instance().load(std::string(BF_SOURCE_CONTENT) +
                                                                   "/localization.csv"));
        ASSERT_TRUE(platform::LocalizationManager::instance().setLanguage("en"));
    }
    void partnerPlay() {
        // The fixture's story roles are Athlete and Coach; this player has the athlete.
        useSheet(sheetOf("partner_story",
                         "A0,Athlete,,,Speech,C1,,,,,\n"
                         "C1,Coach,,,Speech,A2,,,,,\n"
                         "A2,Athlete,,,Speech,,,,,,\n"));
        Session::IsMultiplayer = true;
        Session::ActiveRole = Brightfield::Speakers::Athlete;
        Session::PartnerID = "user-partner";
        inbox->connected = true;
        inbox->room = "partner_story";
    }
    static bool tapHandShown() { return active("Canvas/TapHand"); }
};

TEST_F(ShippedDialogue, AKnownBackgroundSlidesInFromTheRightToItsPlace) {
    useSheet(sheetOf("slide_story",
                     "S,None,,\"Background,park\",Action,N,,,,,\n"
                     "N,None,,,Narration,,,,,,\n"));
    start();
    ASSERT_EQ(code(), "S");
    auto* background = image("Canvas/Background");
    ASSERT_NE(background, nullptr);
    const float width = background->rect().size().x;
    ASSERT_GT(width, 0);
    // The picture starts one width to the right of its resting place and comes in steadily.
    const float first = background->rect().localPosition().x;
    EXPECT_NEAR(first, width, width / 30);
    frames(30);
    const float quarter = background->rect().localPosition().x;
    frames(60);
    const float threeQuarters = background->rect().localPosition().x;
    // The picture shown before stays behind it meanwhile, at rest.
    auto* before = image("Canvas/BackgroundBefore");
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(before->sprite);
    EXPECT_EQ(before->sprite->name, "Stadium");
    EXPECT_LT(before->gameObject().siblingIndex(), background->gameObject().siblingIndex());
    EXPECT_FLOAT_EQ(before->rect().localPosition().x, 0);
    EXPECT_NEAR(quarter, width * 0.75f, width / 30);
    EXPECT_NEAR(threeQuarters, width * 0.25f, width / 30);
    for (int n = 0; n < 240 && code() == "S"; ++n) frames(1);
    EXPECT_EQ(code(), "N");
    EXPECT_FLOAT_EQ(background->rect().localPosition().x, 0);
    frames(1);
    EXPECT_EQ(object("Canvas/BackgroundBefore"), nullptr);
}

TEST_F(ShippedDialogue, APartnerGameOpensWithABannerNamingBothRoles) {
    partnerPlay();
    start();
    ASSERT_TRUE(active("Canvas/RoleBanner"));
    auto* banner = platform::findObject("Canvas/RoleBanner/Label");
    ASSERT_NE(banner, nullptr);
    const std::string text = banner->getComponent<platform::Text>()->text;
    EXPECT_NE(text.find("Your role: Athlete"), std::string::npos) << text;
    EXPECT_NE(text.find("Your partner: Coach"), std::string::npos) << text;
    frames(6 * 60);
    EXPECT_FALSE(active("Canvas/RoleBanner"));
}

TEST_F(ShippedDialogue, TheBannerOnThePartnersTabletNamesTheRolesTheOtherWayRound) {
    partnerPlay();
    Session::ActiveRole = Brightfield::Speakers::Coach;
    start();
    const std::string text =
        platform::findObject("Canvas/RoleBanner/Label")->getComponent<platform::Text>()->text;
    EXPECT_NE(text.find("Your role: Coach"), std::string::npos) << text;
    EXPECT_NE(text.find("Your partner: Athlete"), std::string::npos) << text;
}

TEST_F(ShippedDialogue, SoloPlayShowsNoRoleBanner) {
    start();
    frames(2);
    EXPECT_FALSE(active("Canvas/RoleBanner"));
}

TEST_F(ShippedDialogue, ThePartnersTurnShowsTheWaitingLineAndNoTapHint) {
    partnerPlay();
    start();
    ASSERT_EQ(inbox->sends.size(), 1u);
    inbox->answerSend(0);
    finishReveal();
    frames(3 * 60);
    ASSERT_TRUE(tapHandShown());
    tap();
    EXPECT_EQ(code(), "A0");
    EXPECT_TRUE(active("Canvas/Loading/Line"));
    EXPECT_EQ(textOf("Canvas/Loading/Line/Label"), "Waiting for your partner…");
    EXPECT_FALSE(tapHandShown());
    frames(3 * 60);
    EXPECT_FALSE(tapHandShown()) << "the hint came back while the partner plays";

    // The partner's turn comes in: the line goes and the hint shows the player to tap on.
    ASSERT_FALSE(inbox->loads.empty());
    inbox->answerLoad(inbox->loads.size() - 1,
                      retrieveReply({{"100", "Next", "user-partner", "user-self", "C1"}}));
    frames(1);
    EXPECT_FALSE(active("Canvas/Loading"));
    frames(3 * 60);
    EXPECT_TRUE(tapHandShown());
    tap();
    EXPECT_EQ(code(), "C1");
}

}  // namespace
}  // namespace dialogue_test
