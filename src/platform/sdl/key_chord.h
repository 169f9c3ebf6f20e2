#pragma once
// A key chord such as "ctrl+alt+shift+q": modifiers (ctrl, alt, shift, super) and one key by
// its SDL name, any case. The operator ends a kiosk run with it.
#include <optional>
#include <string>

namespace platform {

struct KeyChord {
    int key = 0;  // SDL_Keycode
    bool ctrl = false, alt = false, shift = false, super = false;

    // nullopt when a part is no modifier or key, or there is no key.
    static std::optional<KeyChord> parse(const std::string& text);
    // The pressed key and the modifiers held (SDL_Keymod): every modifier of the chord held
    // (either side), no other one.
    bool matches(int key, int modifiers) const;
};

}  // namespace platform
