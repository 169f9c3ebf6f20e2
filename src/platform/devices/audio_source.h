#pragma once
// AudioSource: one sound player. It keeps its state (clip, volume, loop, playing) itself and
// forwards to the audio output, so a silent output still shows what would be heard.
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/devices/audio_output.h"
#include "platform/io/resources.h"

namespace platform {

class AudioSource : public Component {
public:
    AudioSource();
    ~AudioSource() override;

    AudioClipPtr clip;
    bool loop = false;
    bool playOnAwake = false;

    float volume() const { return volume_; }
    void setVolume(float v);
    void play();
    void stop();
    void playOneShot(const AudioClipPtr& clip, float volumeScale = 1.0f);
    // Playing: started, not stopped, and (unless looping) the clip not yet over.
    bool isPlaying() const;
    // Every one-shot clip name played so far (tests).
    const std::vector<std::string>& oneShots() const { return oneShots_; }
    int channel() const { return channel_; }

protected:
    void declare(Fields& f) override;
    void awake() override;

private:
    int channel_ = 0;
    float volume_ = 1;
    std::vector<std::string> oneShots_;
};

// The output every AudioSource uses: the silent one until setAudioOutput() (the program sets
// SDL_mixer's when it opens a window). The engine passes game time to it every frame.
AudioOutput& audioOutput();
void setAudioOutput(std::unique_ptr<AudioOutput> output);

}  // namespace platform
