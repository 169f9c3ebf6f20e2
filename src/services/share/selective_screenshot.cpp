#include "services/share/selective_screenshot.h"

#include "model/session.h"
#include "platform/base/log.h"
#include "platform/core/engine.h"
#include "platform/core/rect_transform.h"
#include "platform/core/registry.h"
#include "services/service.h"

PLATFORM_COMPONENT(Brightfield::SelectiveScreenshot, "SelectiveScreenshot");

namespace Brightfield {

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
    service->startRoutine(service->capture());
}

bool SelectiveScreenshot::IsDone() {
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
    sized = true;
    const platform::Vec3 rootScale = t->root().rect().localScale;
    PixelSize size = CaptureSize(t->rect().width(), t->rect().height(), rootScale.x, rootScale.y);
    width = size.width;
    height = size.height;
}

platform::Routine SelectiveScreenshot::capture() {
    isDone = false;
    co_await platform::endOfFrame();
    // A capture that comes before the component's first frame measures the target now.
    if (!sized) computeSize();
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
    Session::ActiveScreenshotTexture = platform::Engine::get().readPixels(
        {float(area.x), float(area.y), float(area.width), float(area.height)}, platform::Texture::RGB24);
    Session::ActiveScreenshotSize = {float(area.width), float(area.height)};
    isDone = true;
    OnScreenshotReady.invoke();
}

}  // namespace Brightfield
