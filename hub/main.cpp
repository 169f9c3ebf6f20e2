// brightfield-hub: the local game server as a program. Prints "listening on ADDRESS:PORT" once
// it serves, and stops cleanly on SIGINT or SIGTERM.
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "hub/hub.h"
#include "hub/options.h"

int main(int argc, char** argv) {
    using namespace brightfield::hub;
    CommandLine cl = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (cl.help) {
        std::fputs(usage(), stdout);
        return 0;
    }
    if (!cl.error.empty()) {
        std::fprintf(stderr, "brightfield-hub: %s\n%s", cl.error.c_str(), usage());
        return 2;
    }

    // Workers must not take the stop signals; main waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Hub hub;
    try {
        uint16_t port = hub.start(cl.options);
        std::cout << "listening on " << cl.options.listenAddress << ":" << port << std::endl;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brightfield-hub: %s\n", e.what());
        return 1;
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    hub.stop();
    return 0;
}
