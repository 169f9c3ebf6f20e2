/*
 * Turns a source's calls into calls on one shared audio output, using a channel id that is drawn
 * once per source. Clips are loaded on first use, just before they play. Volume is kept here as
 * well as in the output, since play() and playOneShot() pass it along.
 */
#include "platform/devices/audio_source.h"

#include <algorithm>

namespace platform {

namespace {
std::unique_ptr<AudioOutput>& output() {
    static std::unique_ptr<AudioOutput> o = std::make_unique<SilentAudioOutput>();
    return o;
}
int nextChannel() {
    static int last = 0;
    return ++last;
}
bool ensureLoaded(const AudioClip& clip) {
    AudioOutput& out = audioOutput();
    return out.hasClip(clip.name) || out.loadClip(clip.name, clip.path);
}
}  // namespace

AudioOutput& audioOutput() { return *output(); }
void setAudioOutput(std::unique_ptr<AudioOutput> o) {
    // Null brings back the silent output, so audioOutput() has something to refer to. Channels and
    // loaded clips do not move to the new output.
    output() = o ? std::move(o) : std::make_unique<SilentAudioOutput>();
}

AudioSource::AudioSource() : channel_(nextChannel()) {}
AudioSource::~AudioSource() { audioOutput().stopChannel(channel_); }

void AudioSource::declare(Fields& f) {
    Component::declare(f);
    f.bind("clip", clip);
    // Read through setVolume() so that a loaded value is clamped and reaches the output too.
    f.bindWith("volume", [this](const FieldValue& v, BindContext& cx, std::string& err) {
        float x = 1;
        if (!FieldCodec<float>::read(v, x, cx, err)) return false;
        setVolume(x);
        return true;
    });
    f.bind("loop", loop);
    f.bind("playOnAwake", playOnAwake);
}

void AudioSource::awake() {
    if (playOnAwake && clip) play();
}

void AudioSource::setVolume(float v) {
    volume_ = std::clamp(v, 0.0f, 1.0f);
    audioOutput().setVolume(channel_, volume_);
}

void AudioSource::play() {
    if (!clip || !ensureLoaded(*clip)) return;
    audioOutput().playChannel(channel_, clip->name, loop, volume_);
}

void AudioSource::stop() { audioOutput().stopChannel(channel_); }

void AudioSource::playOneShot(const AudioClipPtr& c, float volumeScale) {
    if (!c) return;
    // Recorded before loading, so a clip that fails to load is listed as well.
    oneShots_.push_back(c->name);
    // The scale multiplies the source's volume: 0.5 with a scale of 0.5 plays at 0.25.
    if (ensureLoaded(*c)) audioOutput().playOneShot(c->name, volume_ * volumeScale);
}

bool AudioSource::isPlaying() const { return audioOutput().channel(channel_).playing; }

}  // namespace platform
