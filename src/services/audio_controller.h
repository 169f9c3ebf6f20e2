#pragma once
// AudioController: the music and the sound effects of the whole game. Music plays on two
// alternating sources so that a change cross-fades; effects play once on a third. Callers
// name sounds by clip name; the service lives on an object that survives scene changes,
// made from the template "AudioController" when no scene holds one.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "platform/devices/audio_source.h"
#include "platform/io/resources.h"

namespace Brightfield {

class AudioController : public platform::Component {
public:
    enum class Active : int32_t { Speaker1 = 0, Speaker2 = 1, None = 2 };

    // Cross-fades the music to the clip of that name; an unknown name does nothing.
    static void PlayBGM(const std::string& title);
    // Stops the music at once (a running cross-fade goes on).
    static void StopBGM();
    // Plays the effect of that name once; an unknown name does nothing.
    static void PlaySFX(const std::string& title);

    std::vector<platform::AudioClipPtr> bgms;
    std::vector<platform::AudioClipPtr> sfxs;
    platform::Ref<platform::AudioSource> speaker1, speaker2, speakerSFX;
    float crossfadeTime = 1.0f;
    Active activeSpeaker = Active::Speaker1;

    // The service as the static operations reach it (tests inspect its sources).
    static AudioController* Current() { return Instance(); }

protected:
    void declare(platform::Fields& f) override;

private:
    static AudioController* Instance();
    void playBGM(const std::string& title);
    void stopBGM();
    void playSFX(const std::string& title);
    platform::Routine crossfade(platform::AudioClipPtr bgm, platform::Ref<platform::AudioSource> oldSource,
                                platform::Ref<platform::AudioSource> newSource);

    static inline platform::Ref<AudioController> instance;
};

}  // namespace Brightfield
