#pragma once
// SelectiveScreenshot: copies the on-screen area of one UI element out of the finished frame
// into a new texture (Session.ActiveScreenshotTexture, RGBA: outside the element's own
// picture, a rounded card's corners for one, every pixel is fully transparent) and reports
// when it is ready. A long-lived service, so its size and its registered callbacks outlive
// the screens that used it. Only the element's rectangle is read back, not the whole screen.
//
// The element's world position is taken as the centre of the area and its rectangle size
// times its root's scale as the size, so the target should have its pivot at its centre on
// a canvas drawn straight onto the screen. An area reaching past the screen is clipped to it.
#include <functional>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/game_object.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"
#include "services/share/capture_area.h"

namespace Brightfield {

class SelectiveScreenshot : public platform::Component {
public:
    // Stores the element to capture and its canvas (which the capture does not use).
    static void SetTarget(platform::GameObject* canvas, platform::GameObject* target);
    // Registers callback on OnScreenshotReady and starts one capture; returns at once. A
    // callback with an owner is skipped once its owner is gone. Callbacks stay registered.
    static void Capture(std::function<void()> callback, const platform::Object* owner = nullptr);
    // false from the start of a capture until its picture is stored.
    static bool IsDone();

    platform::Ref<platform::GameObject> target;
    platform::Ref<platform::GameObject> canvas;
    int width = 0, height = 0;
    platform::Event<> OnScreenshotReady;

protected:
    static SelectiveScreenshot* Instance();
    // Computes the captured size once, from the target of that moment.
    void start() override;

private:
    platform::Routine capture();
    void computeSize();
    bool isDone = false;
    bool sized = false;
    static inline platform::Ref<SelectiveScreenshot> instance;
};

}  // namespace Brightfield
