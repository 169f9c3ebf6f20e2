/*
 * Probes the configured game server with a short TCP connection and, when nobody answers, runs a
 * hub inside the game's own process. The probe is built either way; the hub needs BF_EMBEDDED_HUB,
 * and without it startEmbeddedHub just logs and returns nullptr. With it, the settings become hub
 * options first and the hub starts last, so a bad listen address ends the attempt before anything
 * runs. The returned object owns the hub.
 */
#include "app/embedded_hub.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>

#include "platform/base/log.h"
#include "platform/io/device.h"

#ifdef BF_EMBEDDED_HUB
#include "hub/hub.h"
#include "hub/options.h"
#endif

namespace app {

// Tries the resolved addresses in turn until one connects. The timeout counts per address and
// excludes the name lookup, so two silent addresses at 300 ms can take about 600 ms.
bool serverAnswers(const std::string& host, int port, int timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    bool answered = false;
    for (addrinfo* a = found; a && !answered; a = a->ai_next) {
        // Non-blocking, so that connect returns at once and poll can bound the wait.
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int rc = connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc == 0) {
            answered = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, timeoutMs) == 1) {
                int error = 0;
                socklen_t len = sizeof error;
                // A refused connection also wakes poll, so only SO_ERROR being 0 proves that the
                // connection opened.
                answered = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
            }
        }
        close(fd);
    }
    freeaddrinfo(found);
    return answered;
}

#ifdef BF_EMBEDDED_HUB

namespace {

class RunningHub : public EmbeddedHub {
public:
    brightfield::hub::Hub hub;
};

}  // namespace

std::unique_ptr<EmbeddedHub> startEmbeddedHub(const platform::Settings& settings) {
    if (!settings.hub.embedded) return nullptr;
    const auto& server = settings.gameServer;
    if (serverAnswers(server.host, server.port, 300)) return nullptr;
    brightfield::hub::Options options;
    if (!brightfield::hub::splitListen(settings.hub.listen, options.listenAddress, options.port)) {
        platform::log("Embedded hub: cannot read the listen address \"" + settings.hub.listen + "\"");
        return nullptr;
    }
    options.dataDir = (platform::Device::dataPath() / "hub").string();
    options.serverKey = server.serverKey;
    options.operatorKey = settings.hub.operatorKey;
    options.name = settings.hub.name;
    // An installed game carries the server module in its own share folder.
    std::error_code ec;
    // With the program at /opt/game/bin/x, two parent steps give /opt/game, and the modules are
    // looked for in /opt/game/share/brightfield/modules.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    auto modules = exe.parent_path().parent_path() / "share" / "brightfield" / "modules";
    if (!ec && std::filesystem::is_directory(modules, ec)) options.modulesDir = modules.string();
    // Zero or a negative number of days leaves the hub's own default in place.
    if (settings.hub.keepPicturesDays > 0) options.keepPicturesDays = settings.hub.keepPicturesDays;
    if (settings.hub.keepAnalyticsDays > 0) options.keepAnalyticsDays = settings.hub.keepAnalyticsDays;
    if (!settings.imageHost.clientId.empty()) options.imageClientIds = {settings.imageHost.clientId};
    options.logSink = [](std::string_view line) { platform::log("[hub] " + std::string(line)); };
    auto running = std::make_unique<RunningHub>();
    try {
        uint16_t port = running->hub.start(options);
        platform::log("Embedded hub listening on " + options.listenAddress + ":" + std::to_string(port));
    } catch (const std::exception& e) {
        platform::log(std::string("Embedded hub did not start: ") + e.what());
        return nullptr;
    }
    return running;
}

#else

std::unique_ptr<EmbeddedHub> startEmbeddedHub(const platform::Settings& settings) {
    if (settings.hub.embedded)
        platform::log("Embedded hub: not part of this build; start brightfield-hub beside the game");
    return nullptr;
}

#endif

}  // namespace app
