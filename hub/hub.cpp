#include "hub/hub.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "hub/core/log.h"
#include "hub/discovery/announcer.h"
#include "hub/http/server.h"
#include "hub/net/descriptors.h"
#include "hub/public_url.h"
#include "hub/services/retention.h"
#include "hub/services/services.h"
#include "hub/util/clock.h"

namespace brightfield::hub {

struct Hub::Impl {
    std::unique_ptr<Services> services;
    // One event loop a worker thread, each with its own connections, so that the threads never
    // contend for one loop's queue; the first also holds the listener and the timers.
    std::vector<std::unique_ptr<net::io_context>> iocs;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keepRunning;
    std::shared_ptr<Listener> listener;
    std::unique_ptr<net::steady_timer> sweeper;
    std::unique_ptr<net::steady_timer> retention;
    std::vector<std::thread> threads;
    std::unique_ptr<Announcer> announcer;
    uint16_t port = 0;
    std::string publicUrl;
    std::string newOperatorKey;
    std::vector<std::string> warnings;
};

Hub::Hub() = default;

Hub::~Hub() { stop(); }

namespace {

// The inbox module purges a room of its old messages when the room is written to; a room
// nobody writes to any more (a story no longer played, a room made up by a client) is purged
// here, so the database stays bounded whatever names the clients choose. By the last write: a
// room's record of its last message id is rewritten by every send and goes with the room.
constexpr std::string_view kInboxCollections = "hub_inbox.";
constexpr int kSweepBatch = 1000;

std::vector<net::io_context*> connectionLoops(const std::vector<std::unique_ptr<net::io_context>>& iocs) {
    std::vector<net::io_context*> loops;
    for (const auto& ioc : iocs) loops.push_back(ioc.get());
    return loops;
}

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
    for (unsigned i = 0; i < workers; ++i) {
        impl->iocs.push_back(std::make_unique<net::io_context>(1));
        impl->keepRunning.push_back(net::make_work_guard(*impl->iocs.back()));
    }
    net::io_context& main = *impl->iocs.front();

    // Bind first, so that the default public URL can name the bound port.
    tcp::acceptor acceptor = bindAcceptor(main, options.listenAddress, options.port);
    impl->port = acceptor.local_endpoint().port();
    PublicUrl chosen = choosePublicUrl(options.publicUrl, options.listenAddress, impl->port, networkAddress(),
                                       options.devicesExpected);
    const std::string url = chosen.url;
    impl->publicUrl = url;
    if (!chosen.warning.empty()) {
        logWarn(chosen.warning);
        impl->warnings.push_back(chosen.warning);
    }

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
    impl->listener = std::make_shared<Listener>(main, connectionLoops(impl->iocs), *impl->services,
                                                std::move(acceptor), connections);
    impl->listener->start();
    impl->sweeper = std::make_unique<net::steady_timer>(main);
    scheduleSweep(*impl->sweeper, *impl->services, std::chrono::seconds(options.inboxSweepSeconds));
    impl->retention = std::make_unique<net::steady_timer>(main);
    scheduleRetention(*impl->retention, *impl->services, std::chrono::seconds(0));

    for (unsigned i = 0; i < workers; ++i)
        impl->threads.emplace_back([ioc = impl->iocs[i].get()] {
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
    for (auto& ioc : impl_->iocs) ioc->stop();
    for (auto& t : impl_->threads) t.join();
    if (impl_->listener) impl_->listener->close();
    impl_->sweeper.reset();
    impl_->retention.reset();
    impl_->listener.reset();
    impl_->keepRunning.clear();
    impl_->iocs.clear();  // destroys every connection still open
    impl_->services.reset();
    impl_.reset();
    logInfo("stopped");
}

bool Hub::running() const { return impl_ != nullptr; }

uint16_t Hub::port() const { return impl_ ? impl_->port : 0; }

std::string Hub::publicUrl() const { return impl_ ? impl_->publicUrl : std::string(); }

std::vector<std::string> Hub::warnings() const {
    return impl_ ? impl_->warnings : std::vector<std::string>();
}

std::string Hub::newOperatorKey() const { return impl_ ? impl_->newOperatorKey : std::string(); }

}  // namespace brightfield::hub
