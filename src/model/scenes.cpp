/*
 * Maps scenes to names and back through one table indexed by the enumerator's number.
 */
#include "model/scenes.h"

#include <array>

namespace Brightfield {
namespace {
// The order must follow the enumeration: "Lobby" stands at index 12 because Scenes::Lobby is 12,
// and SceneFromName casts the index straight back.
constexpr std::array<std::string_view, SceneCount> kNames = {
    "Splash",   "Language", "Flag",  "Sport", "Picture", "First", "Hair",       "Body",   "Avatar",
    "Dialogue", "Rating",   "Story", "Lobby", "Age",     "Share", "FakeSplash", "Avatar2"};
}

std::string_view SceneName(Scenes scene) {
    auto i = static_cast<int32_t>(scene);
    if (i < 0 || i >= SceneCount) return {};
    return kNames[static_cast<size_t>(i)];
}

std::optional<Scenes> SceneFromName(std::string_view name) {
    for (size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<Scenes>(i);
    return std::nullopt;
}

}  // namespace Brightfield
