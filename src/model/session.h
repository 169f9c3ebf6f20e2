#pragma once
// Everything the current player has chosen and done. Screens are destroyed at every scene
// change; this is the one place the player's choices survive from screen to screen.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/scenario_names.h"
#include "platform/base/color.h"
#include "platform/io/texture.h"

namespace Brightfield {

struct Vector2 {
    float x = 0, y = 0;
    bool operator==(const Vector2&) const = default;
};

struct UvRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const UvRect&) const = default;
};

// Where one of the visit's picture uploads stands: not started, on its way, failed, or done
// (its link is in Session).
enum class UploadState { None, Pending, Failed, Done };

class Session {
public:
    Session() = delete;

    using TexturePtr = std::shared_ptr<platform::Texture>;

    static constexpr float IdleHintDelay = 2.0f;
    // The analytics endpoint: a deployment setting, filled from the settings file at start.
    static inline std::string AnalyticsURL;

    static inline std::string ActiveLanguage;
    static inline int32_t ActiveAgeIndex = 0;
    static inline int32_t ActiveFaceIndex = 0;
    static inline int32_t ActiveHairIndex = 0;
    static inline int32_t ActiveBodyIndex = 0;
    static inline int32_t ActiveFlagIndex = 0;
    static inline int32_t ActiveSportIndex = 0;
    static inline int32_t ActiveStoryIndex = 0;
    static inline TexturePtr ActiveFaceSnap;
    static inline platform::Color ActiveSkinColor{0, 0, 0, 0};
    static inline Speakers ActiveRole = Speakers::Athlete;

    static inline int32_t PartnerFaceIndex = 0;
    static inline int32_t PartnerHairIndex = 0;
    static inline int32_t PartnerBodyIndex = 0;
    static inline int32_t PartnerFlagIndex = 0;
    static inline int32_t PartnerSportIndex = 0;
    static inline TexturePtr PartnerFaceSnap;
    static inline platform::Color PartnerSkinColor{0, 0, 0, 0};
    static inline std::string PartnerID;
    static inline bool IsMultiplayer = false;

    static inline TexturePtr ActiveScreenshotTexture;
    static inline Vector2 ActiveScreenshotSize;
    static inline std::string ActiveScreenshotUrl;
    static inline std::string ActiveFaceSnapUrl;
    static inline UploadState ActiveScreenshotUpload = UploadState::None;
    static inline UploadState ActiveFaceSnapUpload = UploadState::None;
    // The visit's number, counted up by ClearVisit: an upload carries the number of the visit
    // that started it, and a result arriving under another number is dropped.
    static inline uint64_t VisitNumber = 0;

    static inline int32_t SoloSessionsTaken = 0;
    static inline int32_t MultiplayerSessionsTaken = 0;
    static inline int32_t StoryChosen = 0;
    static inline std::vector<int32_t> AnswersTaken;
    static inline std::vector<int32_t> RatingsGiven;
    static inline float TimeStartedPlaying = 0;
    static inline std::string UserID;
    static inline bool HasPlayedBefore = false;

    static inline UvRect uvRect;
    static inline int32_t ccwNeeded = 0;
    static inline float videoRatio = 0;

    // Real (wall-clock) seconds since the visit started; counts on while game time stands.
    static float TotalTimePlayed();
    // The localization manager's current language, by English name, contains "arabic".
    static bool IsArabic();

    // Sets the bit of a started story. An index outside 0..30 changes nothing.
    static void MarkStoryChosen(int32_t storyIndex);
    // Whether the story was started in this visit (its bit is set); false outside 0..30.
    static bool StoryWasChosen(int32_t storyIndex);

    // Forgets everything of the visit that is ending: the avatar picture, the face photo, their
    // links, textures and uploads, and the partner; counts VisitNumber up. The avatar choices
    // and the language stay.
    static void ClearVisit();
    // Every field back to its value at program start (tests); VisitNumber still counts up, so
    // an upload of an earlier test is dropped.
    static void ResetAll();
};

}  // namespace Brightfield
