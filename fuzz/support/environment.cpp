/*
 * Builds the shared surroundings lazily: function-local statics run their initialiser on the first
 * call, and later calls reuse the result. The engine, the bare services and the live hub all keep
 * files under one scratch folder, itself made on first use. The services and the live hub share
 * one set of options but get separate data folders. If the engine does not start or the hub gives
 * no session, the process aborts instead of running inputs against a half-built setup.
 */
#include "fuzz/support/environment.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "hub/client/client.h"
#include "hub/core/log.h"
#include "hub/hub.h"
#include "hub/services/services.h"
#include "platform/base/log.h"
#include "platform/core/engine.h"
#include "platform/io/resources.h"
#include "platform/sdl/engine_start.h"

namespace bf_fuzz {
namespace {

struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bf-fuzz-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so the buffer must be writable, and afterwards
        // pattern holds the real folder name.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
        dir = pattern;
    }
    ~Scratch() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would terminate the process.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void quietHub() {
    brightfield::hub::Log::setSink([](brightfield::hub::LogLevel, std::string_view) {});
}

brightfield::hub::Options hubOptions(const std::string& name) {
    brightfield::hub::Options o;
    o.listenAddress = "127.0.0.1";
    // Port 0 lets the system pick a free port, so parallel fuzz processes do not collide;
    // liveHub() takes the real one from start().
    o.port = 0;
    o.dataDir = (scratchDir() / name).string();
    o.modulesDir = BF_FUZZ_HUB_MODULES;
    o.threads = 2;
    o.runtimeTimeLimitMs = 2000;
    o.tokenLifetime = 365 * 86400;  // one session for the whole run
    o.logSink = [](std::string_view) {};
    return o;
}

}  // namespace

void quietGameLog() {
    platform::Log::setQuiet(true);
    platform::Log::clear();
}

const std::filesystem::path& scratchDir() {
    static Scratch scratch;
    return scratch.dir;
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::filesystem::path scratchContent() { return scratchDir() / "content"; }

void ensureEngine() {
    static const bool started = [] {
        // The final 0 keeps a driver already set in the environment; both must be set before
        // startEngine.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        platform::Log::setQuiet(true);
        std::filesystem::create_directories(scratchContent());
        platform::EngineOptions options;
        options.headless = true;
        options.fixedStep = 1.0 / 60;
        options.drawEveryFrame = false;  // targets draw when they want a picture
        if (!platform::startEngine(options)) {
            std::fprintf(stderr, "fuzz: the headless engine does not start\n");
            std::abort();
        }
        const std::filesystem::path fixtures = BF_FUZZ_FIXTURES;
        platform::Resources::setRoots({scratchContent(), fixtures / "dialogue_content",
                                       fixtures / "frame_content",
                                       fixtures.parent_path() / "platform" / "fixtures"});
        return true;
    }();
    (void)started;
}

brightfield::hub::Services& hubServices() {
    // hubOptions() creates the scratch folder inside this initialiser, so the folder finishes
    // construction first and is removed only after the services are destroyed.
    static std::unique_ptr<brightfield::hub::Services> services = [] {
        quietHub();
        auto options = hubOptions("services");
        std::filesystem::create_directories(options.dataDir);
        auto s = std::make_unique<brightfield::hub::Services>(options, "http://127.0.0.1:7350", 1);
        // Set again so that the empty sink is in force whatever the constructor did to the log.
        quietHub();
        return s;
    }();
    return *services;
}

const LiveHub& liveHub() {
    quietHub();  // first: the log's sink must outlive the hub, which logs as it stops at exit
    static brightfield::hub::Hub hub;
    static const LiveHub live = [] {
        LiveHub l;
        l.port = hub.start(hubOptions("live"));
        brightfield::hub::client::HttpClient http("127.0.0.1", l.port);
        auto reply = http.request("POST", "/v2/account/authenticate/device?create=true",
                                  nlohmann::json{{"id", "fuzz-device-0001"}}.dump(),
                                  {{"Authorization", brightfield::hub::client::basicAuth("defaultkey")}});
        auto session = brightfield::hub::client::sessionFromReply(reply);
        if (!session) {
            std::fprintf(stderr, "fuzz: the hub does not authenticate: %d %s\n", reply.status,
                         reply.body.c_str());
            std::abort();
        }
        // Copied out because the session is local to this initialiser, while targets use the token
        // for the whole run.
        l.token = session->token;
        l.userId = session->userId;
        return l;
    }();
    return live;
}

}  // namespace bf_fuzz
