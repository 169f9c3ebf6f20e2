#pragma once
// The game's scenes. A scene is loaded by the enumerator's name, so every value has a scene
// file of exactly that name.
#include <cstdint>
#include <optional>
#include <string_view>

namespace Brightfield {

enum class Scenes : int32_t {
    Splash = 0,
    Language = 1,
    Flag = 2,
    Sport = 3,
    Picture = 4,
    First = 5,
    Hair = 6,
    Body = 7,
    Avatar = 8,
    Dialogue = 9,
    Rating = 10,
    Story = 11,
    Lobby = 12,
    Age = 13,
    Share = 14,
    FakeSplash = 15,
    Avatar2 = 16,
};

inline constexpr int32_t SceneCount = 17;

// The enumerator's name ("Lobby" for Scenes::Lobby); empty for a value outside the enumeration.
std::string_view SceneName(Scenes scene);
std::optional<Scenes> SceneFromName(std::string_view name);

}  // namespace Brightfield
