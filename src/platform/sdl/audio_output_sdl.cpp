#include "platform/sdl/audio_output_sdl.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/log.h"
#include "platform/devices/master_bus.h"

namespace platform {
namespace {

constexpr int kSourceChannels = 32;   // channels 0..31: one per audio source
constexpr int kOneShotChannels = 16;  // then the one-shot group
constexpr int kOneShotGroup = 1;

constexpr int kRate = 44100;
// A clip decoded into more than this (about 3 s in the mixer's float stereo: the music) is
// freed once no channel plays it; the next play decodes its file again.
constexpr Uint32 kKeptIdleClipBytes = 1u << 20;
// The same effect started again this soon after itself plays once: a second copy in step
// with the first would only make it twice as loud.
constexpr Uint64 kSameEffectMs = 30;

int mixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

// After SDL_mixer has summed the channels: the master gain and the limiter, on the audio
// device's thread. The mixer sums float samples without clipping them, so the bus sees the
// true sum, however loud.
void SDLCALL finishMix(void* bus, Uint8* stream, int len) {
    static_cast<MasterBus*>(bus)->process(reinterpret_cast<float*>(stream),
                                          std::size_t(len) / sizeof(float) / 2);
}

}  // namespace

struct SdlAudioOutput::Clip {
    Mix_Chunk* chunk = nullptr;
    ~Clip() {
        if (chunk) Mix_FreeChunk(chunk);
    }
};

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log(std::string("Audio: no audio system: ") + SDL_GetError());
        return nullptr;
    }
    // Float samples: the sum of many sounds can go past full scale inside the mix without
    // wrapping or clipping, and the master bus brings it back below full scale at the end.
    // The device gets the samples in its own format from SDL.
    if (Mix_OpenAudio(kRate, AUDIO_F32SYS, 2, 1024) != 0) {
        log(std::string("Audio: no output device: ") + Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(kSourceChannels + kOneShotChannels);
    Mix_ReserveChannels(kSourceChannels);
    Mix_GroupChannels(kSourceChannels, kSourceChannels + kOneShotChannels - 1, kOneShotGroup);
    std::unique_ptr<SdlAudioOutput> out(new SdlAudioOutput());
    int freq = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&freq, &format, &channels))
        out->bytesPerSecond_ = freq * channels * int(SDL_AUDIO_BITSIZE(format) / 8);
    if (format == AUDIO_F32SYS && channels == 2) {
        out->bus_ = std::make_unique<MasterBus>(channels, freq);
        Mix_SetPostMix(finishMix, out->bus_.get());
        char line[160];
        std::snprintf(line, sizeof line,
                      "Audio: output %d Hz, %d channels, f32; master gain %.1f dB, limited at %.1f dBFS",
                      freq, channels, 20 * std::log10(out->bus_->gain()),
                      20 * std::log10(MixHeadroom::ceiling));
        log(line);
    } else {
        log("Audio: the mixer runs in format " + std::to_string(format) + " with " +
            std::to_string(channels) + " channels, not the float stereo asked for; no master gain");
    }
    return out;
}

SdlAudioOutput::~SdlAudioOutput() {
    Mix_SetPostMix(nullptr, nullptr);  // the bus goes with this object
    Mix_HaltChannel(-1);
    clips_.clear();  // chunks go before the device closes
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioOutput::loadClip(const std::string& name, const std::string& path) {
    auto clip = std::make_unique<Clip>();
    clip->chunk = Mix_LoadWAV(path.c_str());
    if (!clip->chunk) {
        log("Audio: cannot read clip " + name + " from " + path + ": " + Mix_GetError());
        return false;
    }
    // A replaced clip must not be playing while it is freed.
    if (auto it = clips_.find(name); it != clips_.end())
        for (int ch = 0; ch < kSourceChannels + kOneShotChannels; ++ch)
            if (Mix_GetChunk(ch) == it->second->chunk) Mix_HaltChannel(ch);
    clips_[name] = std::move(clip);
    return true;
}

float SdlAudioOutput::clipLength(const std::string& name) const {
    auto it = clips_.find(name);
    if (it == clips_.end() || bytesPerSecond_ == 0) return 0;
    return float(it->second->chunk->alen) / float(bytesPerSecond_);
}

int SdlAudioOutput::channelFor(int sourceId) {
    if (auto it = sourceChannels_.find(sourceId); it != sourceChannels_.end()) return it->second;
    int next = static_cast<int>(sourceChannels_.size());
    if (next >= kSourceChannels) {
        log("Audio: more than " + std::to_string(kSourceChannels) + " sources; source " +
            std::to_string(sourceId) + " shares a channel");
        next %= kSourceChannels;
    }
    sourceChannels_[sourceId] = next;
    return next;
}

bool SdlAudioOutput::playChannel(int sourceId, const std::string& clip, bool loop, float volume) {
    auto it = clips_.find(clip);
    if (it == clips_.end()) return false;
    int ch = channelFor(sourceId);
    Mix_Volume(ch, mixVolume(volume));
    const std::string previous = states_.count(sourceId) ? states_[sourceId].clip : std::string();
    if (Mix_PlayChannel(ch, it->second->chunk, loop ? -1 : 0) < 0) {
        log(std::string("Audio: cannot play ") + clip + ": " + Mix_GetError());
        return false;
    }
    states_[sourceId] = {clip, loop, std::clamp(volume, 0.0f, 1.0f), true};
    if (previous != clip) releaseIfIdle(previous);
    return true;
}

void SdlAudioOutput::stopChannel(int sourceId) {
    if (auto it = sourceChannels_.find(sourceId); it != sourceChannels_.end()) Mix_HaltChannel(it->second);
    if (auto it = states_.find(sourceId); it != states_.end()) {
        it->second.playing = false;
        releaseIfIdle(it->second.clip);
    }
}

void SdlAudioOutput::releaseIfIdle(const std::string& name) {
    auto it = clips_.find(name);
    if (it == clips_.end() || !it->second->chunk || it->second->chunk->alen <= kKeptIdleClipBytes) return;
    for (int ch = 0; ch < kSourceChannels + kOneShotChannels; ++ch)
        if (Mix_Playing(ch) && Mix_GetChunk(ch) == it->second->chunk) return;
    clips_.erase(it);
}

void SdlAudioOutput::setVolume(int sourceId, float volume) {
    Mix_Volume(channelFor(sourceId), mixVolume(volume));
    states_[sourceId].volume = std::clamp(volume, 0.0f, 1.0f);
}

bool SdlAudioOutput::playOneShot(const std::string& clip, float volume) {
    auto it = clips_.find(clip);
    if (it == clips_.end()) return false;
    const Uint64 now = SDL_GetTicks64();
    if (auto last = oneShotStarts_.find(clip);
        last != oneShotStarts_.end() && now - last->second < kSameEffectMs)
        return true;
    oneShotStarts_[clip] = now;
    int ch = Mix_GroupAvailable(kOneShotGroup);
    if (ch < 0) ch = Mix_GroupOldest(kOneShotGroup);
    if (ch < 0) return false;
    Mix_HaltChannel(ch);
    Mix_Volume(ch, mixVolume(volume));  // set before it starts, so no sample is too loud
    return Mix_PlayChannel(ch, it->second->chunk, 0) >= 0;
}

AudioChannelState SdlAudioOutput::channel(int sourceId) const {
    auto it = states_.find(sourceId);
    if (it == states_.end()) return {};
    AudioChannelState s = it->second;
    auto ch = sourceChannels_.find(sourceId);
    if (s.playing && ch != sourceChannels_.end() && Mix_Playing(ch->second) == 0) s.playing = false;
    return s;
}

std::unique_ptr<AudioOutput> openAudioOutput(bool useDevice) {
    if (useDevice) {
        if (auto sdl = SdlAudioOutput::open()) return sdl;
        log("Audio: sound is silent");
    }
    return std::make_unique<SilentAudioOutput>();
}

}  // namespace platform
