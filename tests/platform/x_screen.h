#pragma once
// The pixels an X screen shows under a window.
#include <memory>
#include <string>

#include "platform/io/texture.h"

// The screen's pixels under the window titled `title` on `display` (as a texture: rows bottom
// first), or nullptr when there is no such window or it is not shown.
std::shared_ptr<platform::Texture> grabWindow(const std::string& display, const char* title);
