/*
 * Shows the number passed to the Rate handler as stars and stores it on confirmation. Yes counts
 * the stars still shown, so the star objects themselves hold the rating until then.
 */
#include "screens/story/rating_screen.h"

#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "services/audio_controller.h"

PLATFORM_SCREEN(Brightfield::RatingScreen, "RatingScreen");

namespace Brightfield {

void RatingScreen::declare(platform::Fields& f) {
    BaseScreen::declare(f);
    f.bind("starRating", starRating);
    f.bind("btnYes", btnYes);
    f.handler("Rate", [this](const platform::FieldValue& arg) {
        if (arg.is_number()) Rate(arg.get<int>());
        else platform::log("RatingScreen: Rate needs a number, got " + arg.dump());
    });
    f.handler("Yes", [this] { Yes(); });
    f.handler("Back", [this] { Back(); });
}

void RatingScreen::OnStart() {
    BaseScreen::OnStart();
    Rate(0);
    // Must follow Rate(0), which shows the button too; this way it stays hidden until the player
    // rates.
    if (auto* button = btnYes.get()) button->setActive(false);
}

void RatingScreen::Rate(int val) {
    // Rate(3) shows stars 0, 1 and 2 and hides the rest; a number beyond the last star shows them
    // all.
    for (size_t i = 0; i < starRating.size(); ++i)
        if (auto* star = starRating[i].get()) star->setActive(static_cast<int>(i) < val);
    if (auto* button = btnYes.get()) button->setActive(true);
}

void RatingScreen::Yes() {
    int shown = 0;
    for (const auto& star : starRating)
        if (star && star->activeSelf()) ++shown;
    Session::RatingsGiven.push_back(shown);
    SendAnalytics();
    Go("SFX_Next", Scenes::Story);
}

void RatingScreen::Back() {
    AudioController::PlaySFX("SFX_Back");
    platform::log("No back to dialogue");
}

}  // namespace Brightfield
