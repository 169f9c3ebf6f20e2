#pragma once
// brightfield --check-settings: prints the settings in force (secrets as "****") and tries each
// server they name (the game server's healthcheck, the image host, the analytics endpoint),
// one verdict line each: "ok", or what failed.
#include <cstdio>
#include <string>

#include "platform/io/settings.h"

namespace app {

// The settings as "[section] key = value" lines, secrets masked.
std::string describeSettings(const platform::Settings& settings, const std::string& file);

// Prints the description and the verdicts to `out`; 0 when every server answered, else 1.
int checkSettings(const platform::Settings& settings, const std::string& file, std::FILE* out);

}  // namespace app
