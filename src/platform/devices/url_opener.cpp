/*
 * Opens a web address by starting a separate program. openUrl filters the address with
 * isOpenableUrl, then calls the function held by the shared spawner, which is spawnProgram until
 * setUrlSpawner puts another in its place.
 */
#include "platform/devices/url_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/base/log.h"
#include "platform/base/strings.h"

extern char** environ;

namespace platform {
namespace {

constexpr size_t kMaxUrl = 4096;

}  // namespace

bool spawnProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which stay alive for the whole spawn call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawnp finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    pid_t pid = 0;
    int err = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (err != 0) {
        log("Cannot start " + argv[0] + ": " + std::strerror(err));
        return false;
    }
    // Reap the opener when it ends, so it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

namespace {

ProgramSpawner& spawner() {
    static ProgramSpawner s = spawnProgram;
    return s;
}

}  // namespace

bool isOpenableUrl(std::string_view url) {
    if (url.size() > kMaxUrl) return false;
    size_t rest;
    if (startsWithNoCase(url, "https://")) rest = 8;
    else if (startsWithNoCase(url, "http://")) rest = 7;
    else return false;
    if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#')
        return false;  // no host
    for (char c : url) {
        auto u = static_cast<unsigned char>(c);
        // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up could be negative
        // and be refused here.
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

bool openUrl(std::string_view url) {
    if (!isOpenableUrl(url)) {
        log("Open URL refused (only http and https addresses): " + std::string(url.substr(0, 200)));
        return false;
    }
    return spawner()({"xdg-open", std::string(url)});
}

void setUrlSpawner(ProgramSpawner s) { spawner() = s ? std::move(s) : ProgramSpawner(spawnProgram); }

}  // namespace platform
