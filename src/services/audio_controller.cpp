/*
 * Finds the one controller on demand and plays clips by name through it. Music changes go through
 * playBGM, which chooses the fade's direction from activeSpeaker and hands both sources to a
 * crossfade routine that runs on over the next frames; effects go straight to their own source.
 * The static calls obtain the controller themselves, so callers need no setup.
 */
#include "services/audio_controller.h"

#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"

PLATFORM_COMPONENT(Brightfield::AudioController, "AudioController");

namespace Brightfield {

namespace {

platform::AudioClipPtr findClip(const std::vector<platform::AudioClipPtr>& clips, const std::string& title) {
    for (const auto& clip : clips)
        if (clip && clip->name == title) return clip;
    return nullptr;
}

}  // namespace

void AudioController::declare(platform::Fields& f) {
    Component::declare(f);
    f.bind("bgms", bgms);
    f.bind("sfxs", sfxs);
    f.bind("speaker1", speaker1);
    f.bind("speaker2", speaker2);
    f.bind("speakerSFX", speakerSFX);
    f.bind("crossfadeTime", crossfadeTime);
    f.bind("activeSpeaker", activeSpeaker,
           {{"Speaker1", Active::Speaker1}, {"Speaker2", Active::Speaker2}, {"None", Active::None}});
}

// Looks for a controller in the scene, then in the template, then builds a bare one. The bare one
// has empty clip lists, so findClip returns null and the play calls do nothing.
AudioController* AudioController::Instance() {
    if (!instance) {
        if (auto* found = platform::findObjectOfType<AudioController>()) {
            instance = found;
        } else if (auto* copy = platform::instantiate("AudioController", nullptr);
                   copy && copy->getComponentInChildren<AudioController>(true)) {
            instance = copy->getComponentInChildren<AudioController>(true);
        } else {
            // No template: a silent controller, so callers go on.
            if (copy) platform::destroy(*copy);
            platform::log("AudioController: no \"AudioController\" template; sounds are off");
            instance = &platform::createObject("AudioController").addComponent<AudioController>();
        }
    }
    AudioController* controller = instance.get();
    platform::dontDestroyOnLoad(controller->gameObject());
    return controller;
}

void AudioController::PlayBGM(const std::string& title) { Instance()->playBGM(title); }
void AudioController::StopBGM() { Instance()->stopBGM(); }
void AudioController::PlaySFX(const std::string& title) { Instance()->playSFX(title); }

void AudioController::playBGM(const std::string& title) {
    // Looked up first, so an unknown title leaves the playing music and activeSpeaker untouched.
    platform::AudioClipPtr clip = findClip(bgms, title);
    if (!clip) return;
    platform::Ref<platform::AudioSource> oldSource = speaker1, newSource = speaker2;
    // With Speaker2 active the music fades from speaker2 to speaker1; otherwise, also after a
    // stop, from speaker1 to speaker2.
    if (activeSpeaker == Active::Speaker2) std::swap(oldSource, newSource);
    if (activeSpeaker == Active::None) {
        activeSpeaker = Active::Speaker2;
    } else {
        if (oldSource && newSource && oldSource->clip && newSource->clip && oldSource->clip->name == title)
            return;  // already playing
        activeSpeaker = activeSpeaker == Active::Speaker1 ? Active::Speaker2 : Active::Speaker1;
    }
    startRoutine(crossfade(clip, oldSource, newSource));
}

// Takes the sources as arguments because playBGM has already switched activeSpeaker when this
// starts.
platform::Routine AudioController::crossfade(platform::AudioClipPtr bgm,
                                             platform::Ref<platform::AudioSource> oldSource,
                                             platform::Ref<platform::AudioSource> newSource) {
    float time = crossfadeTime;
    if (auto* source = newSource.get()) {
        // Silenced before play, so the new music does not start at the volume left by an earlier
        // fade.
        source->setVolume(0);
        source->clip = bgm;
        source->loop = true;
        source->play();
    }
    while (time > 0) {
        // The share falls from 1 towards 0: with a crossfadeTime of 1, after 0.25 seconds the old
        // source is at 0.75 and the new one at 0.25.
        float part = time / crossfadeTime;
        if (auto* source = oldSource.get()) source->setVolume(part);
        if (auto* source = newSource.get()) source->setVolume(1 - part);
        co_await platform::nextFrame();
        time -= platform::Time::deltaTime();
    }
    if (auto* source = oldSource.get(); source && source->clip) source->stop();
}

void AudioController::stopBGM() {
    if (activeSpeaker == Active::Speaker1 && speaker1) speaker1->stop();
    if (activeSpeaker == Active::Speaker2 && speaker2) speaker2->stop();
    // With None the next playBGM skips its already-playing check, so the same title can start
    // again.
    activeSpeaker = Active::None;
}

void AudioController::playSFX(const std::string& title) {
    platform::AudioClipPtr clip = findClip(sfxs, title);
    if (clip && speakerSFX) speakerSFX->playOneShot(clip);
}

}  // namespace Brightfield
