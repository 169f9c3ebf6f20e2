#pragma once
// Opening an address with the operating system: `xdg-open URL`, started directly through
// posix_spawnp (no shell, the address is one argument), only for http and https addresses.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// true for "http://" or "https://" (any case) followed by a host, with no spaces or
// control characters and at most 4096 bytes.
bool isOpenableUrl(std::string_view url);

// Hands the address to the system's opener; false (and a log line) when the address is
// refused or the opener cannot be started. Does not wait for the opener.
bool openUrl(std::string_view url);

// Starts a program with its arguments (argv[0] is the program); returns whether it started.
using ProgramSpawner = std::function<bool(const std::vector<std::string>& argv)>;
// The default way: posix_spawnp with the caller's environment, no shell; the child is
// reaped in the background when it ends.
bool spawnProgram(const std::vector<std::string>& argv);
// Replaces how openUrl starts the opener (tests); an empty function restores posix_spawnp.
void setUrlSpawner(ProgramSpawner spawner);

}  // namespace platform
