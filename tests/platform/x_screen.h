#pragma once
// The pixels an X screen shows (under a window or all of it), its pointer's cursor, and
// input sent to it as a user would (XTest keys, a window manager's close request).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/io/texture.h"

// The screen's pixels under the window titled `title` on `display` (as a texture: rows bottom
// first), or nullptr when there is no such window or it is not shown.
std::shared_ptr<platform::Texture> grabWindow(const std::string& display, const char* title);

// The whole screen of `display`, or nullptr when it cannot be read.
std::shared_ptr<platform::Texture> grabScreen(const std::string& display);

// Moves the pointer to (x, y) of the screen; then true when the cursor shown there has no
// visible pixel. nullopt when the display or its cursor cannot be read.
std::optional<bool> cursorHiddenAt(const std::string& display, int x, int y);

// Presses the keys in order (X keysym names, "Control_L", "q", ...) and releases them in the
// reverse order, as a chord; false when the display or a key is unknown.
bool pressChord(const std::string& display, const std::vector<std::string>& keys);

// Asks the window titled `title` to close as a window manager does (WM_DELETE_WINDOW); false
// when there is no such window.
bool requestClose(const std::string& display, const char* title);
