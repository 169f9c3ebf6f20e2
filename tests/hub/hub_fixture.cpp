/*
 * Runs a real hub inside the test process and reaches it over HTTP, as a client would. The
 * constructor fills a temporary folder with the Lua modules, sets the options and starts the hub;
 * the helpers then build on each other, from a raw reply to a session or parsed JSON. Helpers that
 * return a Reply leave a refusal for the test to judge, while device and rpcJson throw on one.
 */
#include "hub_fixture.h"

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/base/strings.h"

TempDir::TempDir() {
    // mkdtemp writes the unique name over the X's, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "bf-hub-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TestHub::TestHub(const std::function<void(bfh::Options&)>& configure) {
    auto modules = dir_.path() / "modules";
    std::filesystem::create_directories(modules);
    for (const auto& e : std::filesystem::directory_iterator(BF_HUB_MODULES))
        if (e.path().extension() == ".lua")
            std::filesystem::copy_file(e.path(), modules / e.path().filename());
    std::filesystem::copy_file(std::filesystem::path(BF_HUB_TEST_FIXTURES) / "test_runtime.lua",
                               modules / "test_runtime.lua");
    options_.listenAddress = "127.0.0.1";
    options_.port = 0;
    options_.dataDir = (dir_.path() / "data").string();
    options_.modulesDir = modules.string();
    options_.threads = 4;
    options_.logSink = [](std::string_view) {};
    // Runs after the defaults, so a test can override them, and before the start, which reads
    // them.
    if (configure) configure(options_);
    port_ = hub_.start(options_);
}

// Members are destroyed in reverse order, so the folder outlives the hub that uses it.
TestHub::~TestHub() { hub_.stop(); }

std::string TestHub::operatorKey() const {
    if (!options_.operatorKey.empty()) return options_.operatorKey;
    std::ifstream in(std::filesystem::path(options_.dataDir) / "operator.key");
    std::string key;
    std::getline(in, key);
    return key;
}

void TestHub::restart() {
    hub_.stop();
    // The port may change, so clients made earlier by http() can be stale; the data folder stays.
    port_ = hub_.start(options_);
}

bfc::Reply TestHub::authDevice(const std::string& id, const std::string& query) const {
    Json body{{"id", id}};
    return http().request("POST", "/v2/account/authenticate/device" + query, body.dump(),
                          {{"Authorization", bfc::basicAuth(options_.serverKey)}});
}

bfc::Session TestHub::device(const std::string& id) const {
    auto s = bfc::sessionFromReply(authDevice(id));
    if (!s) throw std::runtime_error("device authentication failed for " + id);
    return *s;
}

bfc::Reply TestHub::rpc(const bfc::Session& s, const std::string& id, const std::string& payload) const {
    return http().request("POST", "/v2/rpc/" + id + "?unwrap", payload,
                          {{"Authorization", "Bearer " + s.token}});
}

Json TestHub::rpcJson(const bfc::Session& s, const std::string& id, const Json& payload) const {
    auto r = rpc(s, id, payload.dump());
    if (r.status != 200)
        throw std::runtime_error("RPC " + id + " answered " + std::to_string(r.status) + ": " + r.body);
    return parse(r.body);
}

Json parse(const std::string& text) {
    // With false the library returns a discarded value instead of throwing, so the error can quote
    // the text.
    auto j = Json::parse(text, nullptr, false);
    if (j.is_discarded()) throw std::runtime_error("not JSON: " + text);
    return j;
}

std::string xmlText(const std::string& xml, const std::string& element) {
    size_t a = xml.find("<" + element + ">");
    size_t b = xml.find("</" + element + ">");
    if (a == std::string::npos || b == std::string::npos) return {};
    // Skips the name and its two brackets: 4 characters for "<id>".
    a += element.size() + 2;
    return xml.substr(a, b - a);
}

std::string replyHeader(const bfc::Reply& reply, const std::string& name) {
    for (const auto& [n, v] : reply.headers)
        if (platform::lower(n) == platform::lower(name)) return v;
    return {};
}

bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asks once more, since the condition may have come true during the last sleep.
    return done();
}
