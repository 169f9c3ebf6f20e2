/*
 * Fills the ComponentRegistry with the engine's component types, each as a name, a type index and
 * a factory, so that a component can be created from its name alone.
 */
#include "platform/sdl/engine_components.h"

#include "platform/core/registry.h"
#include "platform/devices/audio_source.h"
#include "platform/ui/scroll_list.h"
#include "platform/ui/widgets.h"

namespace platform {

namespace {
// The lambda captures nothing: the type to build is fixed by T, and T needs a default constructor.
template <class T>
void reg(const char* name) {
    ComponentRegistry::add(
        name, std::type_index(typeid(T)), [] { return std::unique_ptr<Component>(std::make_unique<T>()); },
        false);
}
}  // namespace

void registerEngineComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    reg<Canvas>("Canvas");
    reg<Image>("Image");
    reg<RawImage>("RawImage");
    reg<Text>("Text");
    reg<Button>("Button");
    reg<RectMask2D>("RectMask2D");
    reg<Mask>("Mask");
    reg<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    reg<VerticalLayoutGroup>("VerticalLayoutGroup");
    reg<GridLayoutGroup>("GridLayoutGroup");
    reg<LayoutElement>("LayoutElement");
    reg<AspectRatioFitter>("AspectRatioFitter");
    reg<ScrollList>("ScrollList");
    reg<AudioSource>("AudioSource");
}

}  // namespace platform
