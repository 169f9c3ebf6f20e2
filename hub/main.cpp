// brightfield-hub: the local game server as a program. Prints "listening on ADDRESS:PORT" once
// it serves, and stops cleanly on SIGINT or SIGTERM. "erase --visit ID" removes one visit's
// records and pictures from the data folder instead, and exits.
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "hub/hub.h"
#include "hub/net/descriptors.h"
#include "hub/options.h"
#include "hub/services/retention.h"

namespace {

int eraseVisit(const brightfield::hub::CommandLine& cl) {
    using namespace brightfield::hub;
    const auto file = std::filesystem::path(cl.options.dataDir) / "hub.sqlite";
    if (!std::filesystem::exists(file)) {
        std::fprintf(stderr, "brightfield-hub: no hub data in %s\n", cl.options.dataDir.c_str());
        return 1;
    }
    try {
        Database db(file.string());
        ImageHost images(db, ImageHostOptions{});
        AnalyticsSink analytics(db);
        Removed removed = brightfield::hub::eraseVisit(images, analytics, cl.eraseVisit);
        std::cout << "erased visit " << cl.eraseVisit << ": " << removed.records << " analytics records, "
                  << removed.pictures << " pictures" << std::endl;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brightfield-hub: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brightfield::hub;
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    CommandLine cl = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), self);
    if (cl.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (cl.version) {
        std::fputs(platform::versionText("brightfield-hub").c_str(), stdout);
        return 0;
    }
    if (!cl.error.empty()) {
        std::fprintf(stderr, "brightfield-hub: %s\n(brightfield-hub --help lists the options)\n",
                     cl.error.c_str());
        return 2;
    }
    if (cl.erase) return eraseVisit(cl);

    // Workers must not take the stop signals; main waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Connections are bounded below this limit (hub/net/descriptors.h): take all the system allows.
    raiseDescriptorLimit();
    Hub hub;
    try {
        uint16_t port = hub.start(cl.options);
        std::cout << "listening on " << cl.options.listenAddress << ":" << port << std::endl;
        if (auto key = hub.newOperatorKey(); !key.empty())
            std::cout << "operator key (shown this once; kept in " << cl.options.dataDir
                      << "/operator.key): " << key << std::endl;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brightfield-hub: %s\n", e.what());
        return 1;
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    hub.stop();
    return 0;
}
