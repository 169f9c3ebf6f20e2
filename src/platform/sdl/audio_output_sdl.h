#pragma once
// Sound through SDL_mixer: every audio source gets a mixer channel of its own; one-shots
// share a group of further channels (the oldest is taken over when all are busy). The mix
// runs in float and ends in the master bus (master gain, limiter), so it never clips. An
// effect started twice at once plays once. Clips are decoded whole into the mixer's format;
// a long one (a music track, megabytes that way) is freed when no channel plays it any more,
// and is loaded again when a source plays it next.
#include <map>
#include <memory>
#include <string>

#include "platform/devices/audio_output.h"
#include "platform/devices/master_bus.h"

namespace platform {

class SdlAudioOutput : public AudioOutput {
public:
    // nullptr (and a log line) when no audio device opens.
    static std::unique_ptr<SdlAudioOutput> open();
    ~SdlAudioOutput() override;

    bool loadClip(const std::string& name, const std::string& path) override;
    bool hasClip(const std::string& name) const override { return clips_.count(name) > 0; }
    float clipLength(const std::string& name) const override;
    bool playChannel(int sourceId, const std::string& clip, bool loop, float volume) override;
    void stopChannel(int sourceId) override;
    void setVolume(int sourceId, float volume) override;
    bool playOneShot(const std::string& clip, float volume) override;
    AudioChannelState channel(int sourceId) const override;
    bool isSilent() const override { return false; }

private:
    SdlAudioOutput() = default;
    int channelFor(int sourceId);
    void releaseIfIdle(const std::string& clip);  // frees a long clip no channel plays

    struct Clip;
    std::map<std::string, std::unique_ptr<Clip>> clips_;
    std::map<int, int> sourceChannels_;        // source id -> mixer channel
    std::map<int, AudioChannelState> states_;  // by source id
    int bytesPerSecond_ = 0;
    std::map<std::string, unsigned long long> oneShotStarts_;  // clip -> when it last started (ms)
    std::unique_ptr<MasterBus> bus_;  // the mixer's post-mix stage while the device is open
};

}  // namespace platform
