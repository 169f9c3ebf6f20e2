#pragma once
// Sound output behind the engine's audio sources. A source is a channel named by the id its
// AudioSource picks; clips are loaded once by name. Two outputs: SDL_mixer on a real device,
// and a silent one that keeps the same state (what plays where, how loud) for headless runs
// and tests. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/io/wav.h"

namespace platform {

struct AudioChannelState {
    std::string clip;
    bool loop = false;
    float volume = 1;
    bool playing = false;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Loads (or replaces) the clip `name` from a sound file; false and a log line when the
    // file cannot be read.
    virtual bool loadClip(const std::string& name, const std::string& path) = 0;
    virtual bool hasClip(const std::string& name) const = 0;
    virtual float clipLength(const std::string& name) const = 0;  // seconds; 0: unknown

    // Plays `clip` on the source's channel from the start, replacing what played there.
    // false (nothing changes) for a clip that is not loaded.
    virtual bool playChannel(int sourceId, const std::string& clip, bool loop, float volume) = 0;
    virtual void stopChannel(int sourceId) = 0;
    virtual void setVolume(int sourceId, float volume) = 0;  // 0..1
    // Plays `clip` once over everything else; effects may overlap.
    virtual bool playOneShot(const std::string& clip, float volume) = 0;

    // A channel's state; a clip that played through without looping reads as not playing.
    virtual AudioChannelState channel(int sourceId) const = 0;
    // Game time passing (the silent output ends clips by their length with it).
    virtual void update(float /*seconds*/) {}
    virtual bool isSilent() const = 0;
};

class SilentAudioOutput : public AudioOutput {
public:
    bool loadClip(const std::string& name, const std::string& path) override;
    bool hasClip(const std::string& name) const override { return clips_.count(name) > 0; }
    float clipLength(const std::string& name) const override;
    bool playChannel(int sourceId, const std::string& clip, bool loop, float volume) override;
    void stopChannel(int sourceId) override;
    void setVolume(int sourceId, float volume) override;
    bool playOneShot(const std::string& clip, float volume) override;
    AudioChannelState channel(int sourceId) const override;
    void update(float seconds) override;
    bool isSilent() const override { return true; }

    // The one-shots played so far, in order (tests read them).
    struct OneShot {
        std::string clip;
        float volume;
    };
    const std::vector<OneShot>& oneShots() const { return oneShots_; }

private:
    struct Channel {
        AudioChannelState state;
        float elapsed = 0;
    };
    std::map<std::string, float> clips_;  // name -> length in seconds (0: unknown)
    std::map<int, Channel> channels_;
    std::vector<OneShot> oneShots_;
};

// The output for this run: SDL_mixer on the default device when `useDevice` is true and a
// device opens; otherwise (headless, CI, no device) the silent output, with a log line
// saying why.
std::unique_ptr<AudioOutput> openAudioOutput(bool useDevice);

}  // namespace platform
