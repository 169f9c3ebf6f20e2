#pragma once
// The program: sets up the log, data folder, device id, settings and content folders from the
// options, starts the engine, loads the first scene, runs the script if any, and returns the
// exit code.
#include "app/command_line.h"

namespace app {

int runApp(const Options& options);

// The scene shown when the content pack has no first scene (a fresh checkout).
extern const char* const kPlaceholderScene;

}  // namespace app
