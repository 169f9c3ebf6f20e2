/*
 * Updates the static state that screens share: started stories are kept as bits of one mask, and
 * fields are reset either for a visit or more widely.
 */
#include "model/session.h"

namespace Brightfield {

void Session::MarkStoryChosen(int32_t storyIndex) {
    // The limit is 30 because bit 31 is the sign bit of the mask. Index 3 sets the value 8, and
    // marking it again changes nothing.
    if (storyIndex < 0 || storyIndex > 30) return;
    StoryChosen |= (int32_t{1} << storyIndex);
}

bool Session::StoryWasChosen(int32_t storyIndex) {
    if (storyIndex < 0 || storyIndex > 30) return false;
    return (StoryChosen & (int32_t{1} << storyIndex)) != 0;
}

void Session::ClearVisit() {
    ++VisitNumber;
    // Drops only this reference; a texture still held elsewhere lives on.
    ActiveFaceSnap.reset();
    ActiveFaceSnapUrl.clear();
    ActiveFaceSnapUpload = UploadState::None;
    ActiveScreenshotTexture.reset();
    ActiveScreenshotSize = {};
    ActiveScreenshotUrl.clear();
    ActiveScreenshotUpload = UploadState::None;
    PartnerFaceIndex = PartnerHairIndex = PartnerBodyIndex = 0;
    PartnerFlagIndex = PartnerSportIndex = 0;
    PartnerFaceSnap.reset();
    PartnerSkinColor = {0, 0, 0, 0};
    PartnerID.clear();
    IsMultiplayer = false;
}

void Session::ResetAll() {
    // Resets the visit's fields, so a field added to ClearVisit is covered here too.
    ClearVisit();
    ActiveLanguage.clear();
    ActiveAgeIndex = ActiveFaceIndex = ActiveHairIndex = ActiveBodyIndex = 0;
    ActiveFlagIndex = ActiveSportIndex = ActiveStoryIndex = 0;
    ActiveSkinColor = {0, 0, 0, 0};
    ActiveRole = Speakers::Athlete;
    SoloSessionsTaken = MultiplayerSessionsTaken = StoryChosen = 0;
    AnswersTaken.clear();
    RatingsGiven.clear();
    TimeStartedPlaying = 0;
    UserID.clear();
    HasPlayedBefore = false;
    uvRect = {};
    ccwNeeded = 0;
    videoRatio = 0;
}

}  // namespace Brightfield
