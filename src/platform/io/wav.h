#pragma once
// What the engine reads of a WAV file itself: the length of its sound.
#include <string>

namespace platform {

// Length in seconds of a WAV file's sound, from its header; 0 when not a readable WAV.
float wavLength(const std::string& path);

}  // namespace platform
