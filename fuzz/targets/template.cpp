// A template file from any JSON text: checked as the content validator checks it, then copied
// under a scene object as a screen copies one, woken, run and drawn for a frame. The template
// may use itself and the fixture packs' templates.
#include "fuzz/fuzz_target.h"
#include "fuzz/support/environment.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"

BF_FUZZ_TARGET(template) {
    bf_fuzz::quietGameLog();
    bf_fuzz::ensureEngine();
    auto& engine = platform::Engine::get();
    engine.resetForTests();
    bf_fuzz::writeFile(bf_fuzz::scratchContent() / "templates" / "Fuzz.json", bf_fuzz::text(data, size));
    (void)platform::checkTemplate("Fuzz");
    platform::GameObject& parent = platform::createObject("Parent");
    if (platform::instantiate("Fuzz", &parent)) {
        engine.runFrames(1);
        (void)engine.readPixels({0, 0, 8, 8});  // draws the frame
    }
    engine.resetForTests();
    return 0;
}
