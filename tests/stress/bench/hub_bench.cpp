// stress_hub_bench: the hub's request figures beside a baseline measured in the same run.
//
//   stress_hub_bench [--clients 16] [--seconds 5] [--threads 4] [--stored 10]
//
// Two servers run in this process with the same number of worker threads: a bare loopback
// HTTP server (Boost.Beast, keep-alive, every request answered with "{}") and a hub (its own
// data folder, the inbox module). The same clients (each a thread with its own kept-alive
// connection, one request after the other) drive each case for the same time:
//   bare server GET /                     the cost of HTTP on loopback itself
//   hub GET /healthcheck                  the hub's routing and response path
//   hub authenticate (existing device)    a database read and two signed tokens
//   hub RPC retrieve_hub_inbox            the game's poll: session check, Lua, a storage list
//   hub RPC send_hub_inbox                a storage write (in a room of the client's own)
// and the table gives requests per second and latency percentiles, with each case's ratio to
// the bare server and to the health check.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>  // Boost 1.74 asio uses std::exchange without including it
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <nlohmann/json.hpp>

#include "hub/client/client.h"
#include "hub/hub.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
namespace client = brightfield::hub::client;

// ---- the baseline: a bare keep-alive HTTP server ----

class BareSession : public std::enable_shared_from_this<BareSession> {
public:
    explicit BareSession(tcp::socket socket) : stream_(std::move(socket)) {}
    void read() {
        request_ = {};
        http::async_read(stream_, buffer_, request_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             if (!ec) self->answer();
                         });
    }

private:
    void answer() {
        auto res = std::make_shared<http::response<http::string_body>>(http::status::ok, request_.version());
        res->set(http::field::content_type, "application/json");
        res->keep_alive(request_.keep_alive());
        res->body() = "{}";
        res->prepare_payload();
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
            if (!ec) self->read();
        });
    }
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
};

class BareServer {
public:
    explicit BareServer(unsigned threads)
        : ioc_(int(threads)), acceptor_(ioc_, {net::ip::make_address("127.0.0.1"), 0}) {
        accept();
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { ioc_.run(); });
    }
    ~BareServer() {
        ioc_.stop();
        for (auto& t : threads_) t.join();
    }
    uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    void accept() {
        acceptor_.async_accept(net::make_strand(ioc_), [this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            socket.set_option(tcp::no_delay(true), ec);
            std::make_shared<BareSession>(std::move(socket))->read();
            accept();
        });
    }
    net::io_context ioc_;
    tcp::acceptor acceptor_;
    std::vector<std::thread> threads_;
};

// ---- the driver ----

struct Settings {
    int clients = 16;
    double seconds = 5;
    unsigned threads = 4;
    int stored = 10;
};

struct Result {
    std::string name;
    double perSecond = 0, p50 = 0, p99 = 0;
    int errors = 0;
};

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())));
    std::nth_element(v.begin(), v.begin() + long(i), v.end());
    return v[i];
}

// Runs `call` (client index, its connection) back to back on every client for the time.
Result drive(const std::string& name, const Settings& s, uint16_t port,
             const std::function<client::Reply(int, client::HttpClient&)>& call) {
    std::vector<std::vector<double>> latencies(size_t(s.clients));
    std::atomic<int> errors{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    Clock::time_point end;
    for (int c = 0; c < s.clients; ++c)
        threads.emplace_back([&, c] {
            client::HttpClient http("127.0.0.1", port);
            call(c, http);  // connects and warms up
            while (!go) std::this_thread::yield();
            while (Clock::now() < end) {
                auto t0 = Clock::now();
                auto r = call(c, http);
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                if (r.status == 200) latencies[size_t(c)].push_back(ms);
                else ++errors;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.seconds));
    go = true;
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& v : latencies) all.insert(all.end(), v.begin(), v.end());
    Result r;
    r.name = name;
    r.perSecond = double(all.size()) / seconds;
    r.p50 = percentile(all, 50);
    r.p99 = percentile(all, 99);
    r.errors = errors;
    return r;
}

bool parse(int argc, char** argv, Settings& s) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--clients") s.clients = std::max(1, std::stoi(v));
        else if (a == "--seconds") s.seconds = std::stod(v);
        else if (a == "--threads") s.threads = unsigned(std::max(1, std::stoi(v)));
        else if (a == "--stored") s.stored = std::max(0, std::stoi(v));
        else return false;
    }
    return argc % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    try {
        if (!parse(argc, argv, s)) {
            std::fprintf(stderr,
                         "usage: stress_hub_bench [--clients N] [--seconds S] [--threads N] [--stored N]\n");
            return 2;
        }
    } catch (const std::exception&) {
        std::fprintf(stderr, "stress_hub_bench: a number was expected\n");
        return 2;
    }
    const auto data = std::filesystem::temp_directory_path() / ("bf_hub_bench_" + std::to_string(::getpid()));
    std::filesystem::remove_all(data);

    BareServer bare(s.threads);
    brightfield::hub::Hub hub;
    brightfield::hub::Options options;
    options.port = 0;
    options.dataDir = data.string();
    options.modulesDir = BF_HUB_MODULES;
    options.threads = s.threads;
    options.rates = brightfield::hub::RateLimits::unlimited();  // the figures are the hub's work
    options.logSink = [](std::string_view) {};
    const uint16_t hubPort = hub.start(options);

    // One session per client, and a room holding `stored` messages for everyone.
    std::vector<client::Session> sessions;
    client::HttpClient setup("127.0.0.1", hubPort);
    const std::string basic = client::basicAuth(options.serverKey);
    for (int c = 0; c < s.clients; ++c) {
        auto session = client::sessionFromReply(setup.request(
            "POST", "/v2/account/authenticate/device?create=true",
            Json{{"id", "bench-device-" + std::to_string(c)}}.dump(), {{"Authorization", basic}}));
        if (!session) {
            std::fprintf(stderr, "stress_hub_bench: authentication failed\n");
            return 1;
        }
        sessions.push_back(*session);
    }
    auto rpc = [&](client::HttpClient& http, int c, const std::string& fn, const Json& payload) {
        return http.request(
            "POST", "/v2/rpc/" + fn, client::jsonString(payload.dump()),
            {{"Authorization", "Bearer " + sessions[size_t(c)].token}, {"Content-Type", "application/json"}});
    };
    for (int i = 0; i < s.stored; ++i)
        rpc(setup, 0, "send_hub_inbox",
            {{"room_name", "bench-room"},
             {"recipient_id", "Any"},
             {"sender_id", sessions[0].userId},
             {"command", "Info"},
             {"content",
              {{"FaceIndex", 1}, {"FaceSnapUrl", "http://127.0.0.1/i/x.png"}, {"SkinColor", "FF8000FF"}}}});

    std::vector<Result> results;
    results.push_back(drive("bare server GET /", s, bare.port(),
                            [](int, client::HttpClient& http) { return http.request("GET", "/"); }));
    results.push_back(drive("hub GET /healthcheck", s, hubPort, [](int, client::HttpClient& http) {
        return http.request("GET", "/healthcheck");
    }));
    results.push_back(
        drive("hub authenticate (existing device)", s, hubPort, [&](int c, client::HttpClient& http) {
            return http.request("POST", "/v2/account/authenticate/device",
                                Json{{"id", "bench-device-" + std::to_string(c)}}.dump(),
                                {{"Authorization", basic}});
        }));
    results.push_back(drive("hub RPC retrieve_hub_inbox (" + std::to_string(s.stored) + " listed)", s,
                            hubPort, [&](int c, client::HttpClient& http) {
                                return rpc(
                                    http, c, "retrieve_hub_inbox",
                                    {{"room_name", "bench-room"}, {"owner_id", sessions[size_t(c)].userId}});
                            }));
    results.push_back(drive("hub RPC send_hub_inbox", s, hubPort, [&](int c, client::HttpClient& http) {
        return rpc(http, c, "send_hub_inbox",
                   {{"room_name", "bench-own-" + std::to_string(c)},
                    {"recipient_id", "Any"},
                    {"sender_id", sessions[size_t(c)].userId},
                    {"command", "Next"},
                    {"content", {{"Next", "row"}}}});
    }));
    hub.stop();
    std::filesystem::remove_all(data);

    std::printf("%d clients, %.0f s a case, %u server threads each\n\n", s.clients, s.seconds, s.threads);
    std::printf(
        "| case | requests/s | p50 ms | p99 ms | errors | throughput vs bare | p50 vs bare | p50 vs health "
        "check |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    const Result& base = results[0];
    const Result& health = results[1];
    for (const auto& r : results)
        std::printf("| %s | %.0f | %.3f | %.3f | %d | %.2f | %.1fx | %.1fx |\n", r.name.c_str(), r.perSecond,
                    r.p50, r.p99, r.errors, base.perSecond > 0 ? r.perSecond / base.perSecond : 0,
                    base.p50 > 0 ? r.p50 / base.p50 : 0, health.p50 > 0 ? r.p50 / health.p50 : 0);
    int errors = 0;
    for (const auto& r : results) errors += r.errors;
    return errors ? 1 : 0;
}
