#pragma once
// Inside the engine core: reading scene and template files. A file's JSON is read and checked
// for the shape the builder expects before anything is built from it, and every problem of a
// load or a check becomes one line "KIND FILE: WHERE: WHAT". Game code uses scene.h.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/fields.h"

namespace platform::scene_internal {

// The problem lines of one load or check: "Scene Splash.json: Canvas/Logo: unknown object key
// \"x\"" (no "WHERE: " when where is empty).
struct SceneErrors {
    std::string kind = "Scene";  // "Template" while a template is loaded or checked on its own
    std::vector<std::string> lines;

    void add(const std::string& file, const std::string& where, const std::string& what);
};

// An object's "name" when it is a text, else the fallback (FieldValue::value would throw).
std::string objectName(const FieldValue& node, const char* fallback);

// A scene file's JSON, kept alive while objects built from it point into it.
struct SceneDocument {
    std::shared_ptr<const FieldValue> doc;
    std::string file;  // "Splash.json"
};

// A scene file's text as a document with an "objects" array; nothing (and a line in errors)
// when it is not JSON or has no such array. Unknown top-level keys are reported and the
// document is kept.
std::optional<SceneDocument> readSceneDocument(std::string_view text, const std::string& file,
                                               std::vector<std::string>& errors);

// content/templates/NAME.json with "objects" holding exactly one root object; nullptr when it
// is missing (reported against the file `usedIn`, at `where`) or malformed (reported against
// the template's own file).
std::shared_ptr<const FieldValue> readTemplateDocument(const std::string& name, const std::string& usedIn,
                                                       const std::string& where, SceneErrors& errors);

}  // namespace platform::scene_internal
