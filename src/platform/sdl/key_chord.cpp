/*
 * Turns a chord's text into a key and four modifier flags, and compares them with a key press.
 * Parts are split at each plus sign; modifier names set flags and a single other part names the
 * key.
 */
#include "platform/sdl/key_chord.h"

#include <SDL.h>

#include <cctype>

namespace platform {

std::optional<KeyChord> KeyChord::parse(const std::string& text) {
    KeyChord chord;
    size_t start = 0;
    // The bound includes text.size() so that a trailing plus yields an empty part and is refused:
    // in "ctrl+" the second part starts at 5, the text's length.
    while (start <= text.size()) {
        size_t end = text.find('+', start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string lower;
        for (char c : part) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "ctrl" || lower == "control") chord.ctrl = true;
        else if (lower == "alt") chord.alt = true;
        else if (lower == "shift") chord.shift = true;
        else if (lower == "super" || lower == "gui" || lower == "meta") chord.super = true;
        else {
            // A second key is refused, so "a+b" is no chord.
            if (chord.key != 0 || part.empty()) return std::nullopt;
            SDL_Keycode key = SDL_GetKeyFromName(part.c_str());
            if (key == SDLK_UNKNOWN) return std::nullopt;
            chord.key = key;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (chord.key == 0) return std::nullopt;
    return chord;
}

bool KeyChord::matches(int key, int modifiers) const {
    if (key != this->key) return false;
    // Lock keys such as Caps Lock are not compared, so they do not block the chord.
    return ((modifiers & KMOD_CTRL) != 0) == ctrl && ((modifiers & KMOD_ALT) != 0) == alt &&
           ((modifiers & KMOD_SHIFT) != 0) == shift && ((modifiers & KMOD_GUI) != 0) == super;
}

}  // namespace platform
