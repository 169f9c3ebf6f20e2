/*
 * Keeps the books of a sound player without making sound. Loading stores a clip's length under its
 * name, playing writes a channel's state, and update() adds up game time until a clip that does
 * not loop has run its length. Without update() calls, such a clip reads as playing until it is
 * stopped.
 */
#include "platform/devices/audio_output.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "platform/base/log.h"
#include "platform/io/wav.h"

namespace platform {
namespace {

float clampVolume(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

bool SilentAudioOutput::loadClip(const std::string& name, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log("Audio: cannot read clip " + name + " from " + path);
        return false;
    }
    clips_[name] = wavLength(path);
    return true;
}

float SilentAudioOutput::clipLength(const std::string& name) const {
    auto it = clips_.find(name);
    return it == clips_.end() ? 0 : it->second;
}

bool SilentAudioOutput::playChannel(int sourceId, const std::string& clip, bool loop, float volume) {
    if (!hasClip(clip)) return false;
    auto& c = channels_[sourceId];
    c.state = {clip, loop, clampVolume(volume), true};
    c.elapsed = 0;
    return true;
}

void SilentAudioOutput::stopChannel(int sourceId) {
    if (auto it = channels_.find(sourceId); it != channels_.end()) it->second.state.playing = false;
}

void SilentAudioOutput::setVolume(int sourceId, float volume) {
    // A source that has not played yet gets an idle channel here. A later playChannel() overwrites
    // this volume with its own argument.
    channels_[sourceId].state.volume = clampVolume(volume);
}

bool SilentAudioOutput::playOneShot(const std::string& clip, float volume) {
    if (!hasClip(clip)) return false;
    oneShots_.push_back({clip, clampVolume(volume)});
    return true;
}

AudioChannelState SilentAudioOutput::channel(int sourceId) const {
    auto it = channels_.find(sourceId);
    return it == channels_.end() ? AudioChannelState{} : it->second.state;
}

void SilentAudioOutput::update(float seconds) {
    for (auto& [id, c] : channels_) {
        if (!c.state.playing || c.state.loop) continue;
        c.elapsed += seconds;
        float length = clipLength(c.state.clip);
        // Length 0 means unknown, so such a clip plays until stopped; without the check it would
        // end at the first update.
        if (length > 0 && c.elapsed >= length) c.state.playing = false;
    }
}

}  // namespace platform
