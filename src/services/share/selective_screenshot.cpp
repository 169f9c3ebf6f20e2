/*
 * Captures the part of the screen covered by one target object and publishes it as the session's
 * active screenshot. The target is set first; a capture then registers its callback and starts a
 * routine that waits for the end of the frame, works out the rectangle, reads the pixels, shapes
 * their alpha and notifies the listeners. The pixel size is measured once, at the component's
 * start or by the first capture that finds a target, and is kept on the service with the done
 * flag.
 */
#include "services/share/selective_screenshot.h"

#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/engine.h"
#include "platform/core/rect_transform.h"
#include "platform/core/registry.h"
#include "platform/ui/widgets.h"
#include "services/service.h"

PLATFORM_COMPONENT(Brightfield::SelectiveScreenshot, "SelectiveScreenshot");

namespace Brightfield {

namespace {

// Gives the captured picture the target's own outline: each pixel takes the alpha of the
// target's image at the same spot (nearest texel), so whatever the screen shows around a
// rounded card comes out fully transparent. `wanted` is the target's whole area on the screen
// and `area` the part of it captured. A target without a picture of its own keeps every pixel.
void takeOutline(platform::Texture& picture, const platform::GameObject& target, const PixelRect& wanted,
                 const PixelRect& area) {
    const auto* image = target.getComponent<platform::Image>();
    const platform::Sprite* sprite = image && image->sprite ? image->sprite.get() : nullptr;
    if (!sprite || !sprite->texture || wanted.empty()) return;
    const platform::Texture& shape = *sprite->texture;
    const platform::Rect part = sprite->rect;
    const float tint = image->color.a;
    for (int y = 0; y < picture.height(); ++y) {
        // The 0.5 samples at pixel centres, and area minus wanted puts a clipped picture back in
        // its place within the target. With wanted.x = -50, area.x = 0 and a width of 200, column
        // 0 gives u = 50.5 / 200 = 0.2525, which is texel 25 of a sprite part 100 wide that starts
        // at 0.
        const double v = (area.y - wanted.y + y + 0.5) / wanted.height;
        const int sy = static_cast<int>(part.y + v * part.height);
        for (int x = 0; x < picture.width(); ++x) {
            const double u = (area.x - wanted.x + x + 0.5) / wanted.width;
            const int sx = static_cast<int>(part.x + u * part.width);
            platform::Color32 pixel = picture.getPixel(x, y);
            // The three alphas are multiplied and rounded to nearest: 128 in the shape, a tint of
            // 0.5 and an opaque pixel give 64. The colour channels stay as captured.
            pixel.a = static_cast<uint8_t>(shape.getPixel(sx, sy).a * tint * pixel.a / 255.0f + 0.5f);
            picture.setPixel(x, y, pixel);
        }
    }
    picture.apply();
}

}  // namespace

SelectiveScreenshot* SelectiveScreenshot::Instance() {
    return FindOrCreateService(
        instance, {"SelectiveScreenshot", "Multiple instance of SelectiveScreenshot is not allowed!",
                   "Take the first recognized SelectiveScreenshot!"});
}

void SelectiveScreenshot::SetTarget(platform::GameObject* canvasObject, platform::GameObject* targetObject) {
    SelectiveScreenshot* service = Instance();
    service->canvas = canvasObject;
    service->target = targetObject;
}

void SelectiveScreenshot::Capture(std::function<void()> callback, const platform::Object* owner) {
    SelectiveScreenshot* service = Instance();
    if (callback) {
        if (owner) service->OnScreenshotReady.add(*owner, std::move(callback));
        else service->OnScreenshotReady.add(std::move(callback));
    }
    // The callback is added before the routine starts, so it is already registered when the
    // capture announces its result.
    service->startRoutine(service->capture());
}

bool SelectiveScreenshot::IsDone() {
    // Reads the cached reference instead of calling Instance(), so that asking does not create a
    // service; without one the answer is false.
    SelectiveScreenshot* service = instance.get();
    return service && service->isDone;
}

void SelectiveScreenshot::start() {
    if (!sized) computeSize();
}

void SelectiveScreenshot::computeSize() {
    platform::GameObject* t = target.get();
    if (!t) {
        platform::log("SelectiveScreenshot: no target; the capture size stays 0 until one is set");
        return;
    }
    // Set only once a target exists, so a call without one leaves the measuring to a later
    // capture.
    sized = true;
    const platform::Vec3 rootScale = t->root().rect().localScale;
    PixelSize size = CaptureSize(t->rect().width(), t->rect().height(), rootScale.x, rootScale.y);
    width = size.width;
    height = size.height;
}

platform::Routine SelectiveScreenshot::capture() {
    // The early exits below leave this false, call no listener and keep the session's previous
    // screenshot.
    isDone = false;
    co_await platform::endOfFrame();
    // A capture that comes before the component's first frame measures the target now.
    if (!sized) computeSize();
    // Read after the wait, because SetTarget may have changed the target since the capture was
    // requested.
    platform::GameObject* t = target.get();
    if (!t) {
        platform::log("SelectiveScreenshot: no target to capture");
        co_return;
    }
    const platform::Vec2 centre = t->rect().position();
    const PixelRect wanted = CaptureRect(centre.x, centre.y, {width, height});
    const PixelRect area = ClipToScreen(wanted, static_cast<int>(platform::kCanvasSize.x),
                                        static_cast<int>(platform::kCanvasSize.y));
    if (area.empty()) {
        platform::log("SelectiveScreenshot: nothing of " + ToString(wanted) +
                      " is on the screen; no capture");
        co_return;
    }
    if (area != wanted)
        platform::log("SelectiveScreenshot: " + ToString(wanted) + " reaches past the screen; capturing " +
                      ToString(area));
    auto picture = platform::Engine::get().readPixels(
        {float(area.x), float(area.y), float(area.width), float(area.height)}, platform::Texture::RGBA32);
    // The outline is mapped over the whole wanted rectangle, not the clipped one; otherwise a card
    // partly off the screen would get its full shape squeezed into the visible part.
    if (picture) takeOutline(*picture, *t, wanted, area);
    // The session's picture and size and the done flag are all set before the listeners run, so a
    // callback can read them at once.
    Session::ActiveScreenshotTexture = picture;
    Session::ActiveScreenshotSize = {float(area.width), float(area.height)};
    isDone = true;
    OnScreenshotReady.invoke();
}

}  // namespace Brightfield
