#include "hub/hub.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "hub/core/log.h"
#include "hub/discovery/announcer.h"
#include "hub/http/server.h"
#include "hub/net/descriptors.h"
#include "hub/services/retention.h"
#include "hub/services/services.h"
#include "hub/util/clock.h"

namespace brightfield::hub {

struct Hub::Impl {
    std::unique_ptr<Services> services;
    std::unique_ptr<net::io_context> ioc;
    std::shared_ptr<Listener> listener;
    std::unique_ptr<net::steady_timer> sweeper;
    std::unique_ptr<net::steady_timer> retention;
    std::vector<std::thread> threads;
    std::unique_ptr<Announcer> announcer;
    uint16_t port = 0;
    std::string publicUrl;
    std::string newOperatorKey;
};

Hub::Hub() = default;

Hub::~Hub() { stop(); }

namespace {

// The first IPv4 address of an interface that is up and not the loopback, for links that
// other devices of the network can open; empty when there is none.
std::string networkAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::string found;
    for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
            (i->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN];
        auto* in = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) found = text;
    }
    freeifaddrs(list);
    return found;
}

std::string defaultPublicUrl(const std::string& address, uint16_t port) {
    std::string host = address;
    if (host == "0.0.0.0" || host == "::") {
        std::string lan = networkAddress();
        host = lan.empty() ? "127.0.0.1" : lan;
    }
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(port);
}

// The inbox module purges a room of its old messages when the room is written to; a room
// nobody writes to any more (a story no longer played, a room made up by a client) is purged
// here, so the database stays bounded whatever names the clients choose. By the last write: a
// room's record of its last message id is rewritten by every send and goes with the room.
constexpr std::string_view kInboxCollections = "hub_inbox.";
constexpr int kSweepBatch = 1000;

void scheduleSweep(net::steady_timer& timer, Services& services, std::chrono::seconds after) {
    timer.expires_after(after);
    timer.async_wait([&timer, &services](beast::error_code ec) {
        if (ec) return;  // stopped
        size_t removed = 0;
        try {
            const int64_t before = unixSeconds() - services.options.inboxMaxAge;
            removed = services.storage.removeUpdatedBefore(kInboxCollections, before, kSweepBatch);
            if (removed) logInfo("inbox: purged " + std::to_string(removed) + " old messages");
            // Chat messages kept for rooms joined with persistence go after the same time.
            size_t chat = services.channelMessages.removeCreatedBefore(before, kSweepBatch);
            if (chat) logInfo("chat: purged " + std::to_string(chat) + " old messages");
            removed = std::max(removed, chat);
        } catch (const std::exception& e) {
            logError(std::string("inbox purge failed: ") + e.what());
        }
        // A full batch: more are waiting, go on at once.
        scheduleSweep(timer, services,
                      removed == size_t(kSweepBatch)
                          ? std::chrono::seconds(0)
                          : std::chrono::seconds(services.options.inboxSweepSeconds));
    });
}

// Visitors' pictures and records are kept no longer than the settings say: removed once at the
// start and then every retentionSweepSeconds.
void scheduleRetention(net::steady_timer& timer, Services& services, std::chrono::seconds after) {
    timer.expires_after(after);
    timer.async_wait([&timer, &services](beast::error_code ec) {
        if (ec) return;  // stopped
        try {
            Removed removed =
                purgeExpired(services.images, services.analytics, unixSeconds(),
                             services.options.keepPicturesDays, services.options.keepAnalyticsDays);
            if (removed.pictures || removed.records)
                logInfo("retention: removed " + std::to_string(removed.pictures) + " pictures and " +
                        std::to_string(removed.records) + " analytics records");
        } catch (const std::exception& e) {
            logError(std::string("retention purge failed: ") + e.what());
        }
        scheduleRetention(timer, services, std::chrono::seconds(services.options.retentionSweepSeconds));
    });
}

}  // namespace

uint16_t Hub::start(const Options& options) {
    if (impl_) throw std::runtime_error("the hub is already running");
    if (options.logSink) {
        auto sink = options.logSink;
        Log::setSink([sink](LogLevel level, std::string_view line) {
            if (level != LogLevel::Debug) sink(line);
        });
    }
    if (options.serverKey.empty()) throw std::runtime_error("the server key must not be empty");
    if (options.tokenLifetime <= 0 || options.refreshLifetime <= 0 || options.inboxMaxAge <= 0 ||
        options.inboxSweepSeconds <= 0 || options.keepPicturesDays <= 0 || options.keepAnalyticsDays <= 0 ||
        options.retentionSweepSeconds <= 0)
        throw std::runtime_error(
            "token lifetimes, the inbox age, the days data is kept and the sweep periods must be positive");
    if (options.maxPixels <= 0 || options.maxConnections <= 0 || options.headerTimeout <= 0 ||
        options.bodyTimeout <= 0 || options.idleTimeout <= 0 || options.writeTimeout <= 0 ||
        options.maxSocketsPerUser <= 0 || options.maxRoomsPerSocket <= 0)
        throw std::runtime_error(
            "the picture, connection and realtime limits and time-outs must be positive");

    std::error_code ec;
    std::filesystem::create_directories(options.dataDir, ec);
    if (ec)
        throw std::runtime_error("cannot create the data folder " + options.dataDir + ": " + ec.message());

    unsigned workers =
        options.threads ? options.threads : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    auto impl = std::make_unique<Impl>();
    impl->ioc = std::make_unique<net::io_context>(int(workers));

    // Bind first, so that the default public URL can name the bound port.
    tcp::acceptor acceptor = bindAcceptor(*impl->ioc, options.listenAddress, options.port);
    impl->port = acceptor.local_endpoint().port();
    std::string url = options.publicUrl;
    if (url.empty()) url = defaultPublicUrl(options.listenAddress, impl->port);
    while (!url.empty() && url.back() == '/') url.pop_back();
    impl->publicUrl = url;

    impl->services = std::make_unique<Services>(options, url, workers);
    // The key itself never goes through the log sink (a log file or a journal would keep it as
    // long as the log): the program shows a new one once on its console (newOperatorKey).
    const OperatorKey& key = impl->services->operatorKey;
    if (key.created) {
        logInfo("operator key made (opens GET /analytics.csv and /operator/), kept in " + key.path.string());
        impl->newOperatorKey = key.key;
    } else if (!key.path.empty()) {
        logInfo("operator key kept in " + key.path.string());
    } else {
        logInfo("operator key from the settings");
    }
    const size_t limit = descriptorLimit();
    const size_t connections = connectionCapacity(size_t(options.maxConnections), limit);
    logInfo("at most " + std::to_string(connections) + " connections open at once (descriptor limit " +
            std::to_string(limit) + ")");
    impl->listener =
        std::make_shared<Listener>(*impl->ioc, *impl->services, std::move(acceptor), connections);
    impl->listener->start();
    impl->sweeper = std::make_unique<net::steady_timer>(*impl->ioc);
    scheduleSweep(*impl->sweeper, *impl->services, std::chrono::seconds(options.inboxSweepSeconds));
    impl->retention = std::make_unique<net::steady_timer>(*impl->ioc);
    scheduleRetention(*impl->retention, *impl->services, std::chrono::seconds(0));

    for (unsigned i = 0; i < workers; ++i)
        impl->threads.emplace_back([ioc = impl->ioc.get()] {
            for (;;) {
                try {
                    ioc->run();
                    return;
                } catch (const std::exception& e) {
                    logError(std::string("a request handler failed: ") + e.what());
                }
            }
        });
    // Tablets on the network find a hub that other machines can reach.
    if (options.announce && !isLoopbackAddress(options.listenAddress))
        impl->announcer =
            std::make_unique<Announcer>(options.name.empty() ? defaultHubName() : options.name, impl->port);
    impl_ = std::move(impl);
    logInfo("listening on " + options.listenAddress + ":" + std::to_string(impl_->port) + " (" +
            std::to_string(workers) + " workers, images at " + url + "/i/)");
    return impl_->port;
}

void Hub::stop() {
    if (!impl_) return;
    impl_->announcer.reset();  // withdrawn first: no tablet picks a hub that is going away
    impl_->ioc->stop();
    for (auto& t : impl_->threads) t.join();
    if (impl_->listener) impl_->listener->close();
    impl_->sweeper.reset();
    impl_->retention.reset();
    impl_->listener.reset();
    impl_->ioc.reset();  // destroys every connection still open
    impl_->services.reset();
    impl_.reset();
    logInfo("stopped");
}

bool Hub::running() const { return impl_ != nullptr; }

uint16_t Hub::port() const { return impl_ ? impl_->port : 0; }

std::string Hub::publicUrl() const { return impl_ ? impl_->publicUrl : std::string(); }

std::string Hub::newOperatorKey() const { return impl_ ? impl_->newOperatorKey : std::string(); }

}  // namespace brightfield::hub
