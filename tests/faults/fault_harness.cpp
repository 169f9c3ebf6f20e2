/*
 * Builds driver scripts and settings for the game program, runs it and a hub, and provides network
 * endpoints that misbehave on purpose. A test usually makes a temporary folder, starts a hub or a
 * silent listener, passes its port through the settings text, and launches the game with a script.
 * Progress is then followed by polling: the game's log and the hub program's output are reread
 * until a text appears, the process ends or a steady-clock deadline passes. The server key in the
 * settings has to match the one the hub was started with.
 */
#include "fault_harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "../support/log_file.h"
#include "hub/hub.h"

namespace faults {

// A file that does not exist yet yields an empty string, not an error, so polling loops can call
// this before the child process has created its output.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

using Clock = std::chrono::steady_clock;

// The cast turns fractional seconds into whole clock ticks, so 0.5 gives a deadline half a second
// ahead. The steady clock keeps deadlines unaffected by changes to the system time.
Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

// onHair is spliced in as it stands between two script lines, so a non-empty value must end with a
// newline; otherwise its last command would run into "tap Item1".
std::string lobbyScript(const std::string& onHair) {
    return "expect scene Splash\n"
           "waitfor Play\n"
           "tap Play\n"
           "waitfor log Register Request Succeed\n"
           "waitfor scene Language\n"
           "frames 2\n"
           "tap English\n"
           "waitfor scene Age\n"
           "tap Item1\n"
           "waitfor scene Flag\n"
           "tap Item2\n"
           "waitfor scene Sport\n"
           "tap Item3\n"
           "waitfor scene Picture\n"
           "tap SelectMask\n"
           "waitfor scene Hair\n" +
           onHair +
           "tap Item1\n"
           "waitfor scene Body\n"
           "tap Item2\n"
           "waitfor scene Avatar\n"
           "tap Play\n"
           "waitfor scene Story\n"
           "until scene Lobby tap Story0 Canvas\n";
}

std::string visitScript(const std::string& onHair, const std::string& end) {
    return lobbyScript(onHair) +
           "tap PlayOffline\n"
           "waitfor scene Dialogue\n" +
           end;
}

std::string toShareScript() {
    std::string script =
        "until scene Rating tap Answer0 Next\n"
        "tap Star5\n"
        "tap Yes\n"
        "waitfor scene Story\n"
        "waitfor StoryNone\n"
        "tap StoryNone\n";
    // The mascot's closing texts, a tap each (the first finishes a reveal, the next goes on).
    for (int i = 0; i < 12; ++i) script += "tap 540,700\nwait 0.5s\n";
    // The loop above adds twelve taps with a 0.5 s wait after each, so at least 6 s of waiting
    // come before the wait for Avatar2.
    return script + "waitfor scene Avatar2\ntap Share\nwaitfor scene Share\nframes 2\n";
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The process id keeps test programs running in parallel apart. Within one process the name must
// be unique, because a second TempDir with the same name empties the first one's folder.
TempDir::TempDir(const std::string& name)
    : path_(fs::temp_directory_path() / ("bf_faults_" + std::to_string(::getpid()) + "_" + name)) {
    fs::remove_all(path_);
    fs::create_directories(path_);
}

// Owner permissions are added back first, so a folder that a test made read-only can still be
// emptied; this covers the top folder only, not those below it. The error_code overloads report
// failures without throwing, as a destructor needs.
TempDir::~TempDir() {
    if (keep_) return;
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

GameRun::GameRun(const fs::path& dir, const std::string& script, const std::string& settings,
                 const std::string& deviceId)
    : data_(dir / "game"), logFile_(dir / "game.log") {
    fs::create_directories(data_);
    // Each temporary stream is closed at the end of its statement, so the script and the settings
    // are written out before the process starts and reads them.
    std::ofstream(dir / "script.txt") << script;
    std::ofstream(dir / "settings.toml") << settings;
    std::vector<std::string> args = {BF_GAME_PROGRAM, "--headless",
                                     "--script",      (dir / "script.txt").string(),
                                     "--settings",    (dir / "settings.toml").string(),
                                     "--data-dir",    data_.string(),
                                     "--device-id",   deviceId,
                                     "--camera",      "synthetic",
                                     "--log",         logFile_.string(),
                                     "--seconds",     "1000000"};
    process_.start(std::move(args), testsupport::headlessGameEnvironment({"LANG=C.UTF-8"}));
}

std::string GameRun::log() const { return testsupport::readLogFile(logFile_); }

bool GameRun::waitForLog(const std::string& text, double timeoutSeconds) {
    const auto deadline = after(timeoutSeconds);
    while (Clock::now() < deadline) {
        if (contains(log(), text)) return true;
        // The log is read once more after the game has ended, since the text may have been written
        // between the check above and the exit.
        if (!running()) return contains(log(), text);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

struct TestHub::Impl {
    brightfield::hub::Hub hub;
};

TestHub::TestHub(fs::path dataDir, std::string serverKey)
    : dataDir_(std::move(dataDir)), serverKey_(std::move(serverKey)) {}

TestHub::~TestHub() { stop(); }

// Any hub still running is stopped first, so the new one does not compete with it for the port or
// the data folder. With port 0 the hub's chosen port is returned and stays in port_ after stop(),
// so start(port()) brings a hub back at the same address.
uint16_t TestHub::start(uint16_t port) {
    stop();
    impl_ = std::make_unique<Impl>();
    brightfield::hub::Options options;
    options.port = port;
    options.dataDir = dataDir_.string();
    options.serverKey = serverKey_;
    options.logSink = [](std::string_view) {};
    port_ = impl_->hub.start(options);
    return port_;
}

// May be called repeatedly or before any start, as it does nothing without a hub; start() and the
// destructor rely on that.
void TestHub::stop() {
    if (impl_) impl_->hub.stop();
    impl_.reset();
}

HubProcess::HubProcess(fs::path dataDir, std::vector<std::string> extraArgs,
                       std::vector<std::string> launcher)
    : dataDir_(std::move(dataDir)), extraArgs_(std::move(extraArgs)), launcher_(std::move(launcher)) {}

std::string HubProcess::output() const { return readText(dataDir_ / "hub.out"); }

// The command line is the launcher's words, then the hub program with its own options, then
// extraArgs_. Readiness is read from the printed "listening on". An early exit returns false at
// once, while running out of the 10 s returns false without ending the process.
bool HubProcess::start(uint16_t port) {
    fs::create_directories(dataDir_);
    const fs::path out = dataDir_ / "hub.out";
    std::vector<std::string> args = launcher_;
    for (const std::string& a :
         {std::string(BF_HUB_PROGRAM), std::string("--listen"), "127.0.0.1:" + std::to_string(port),
          std::string("--data"), dataDir_.string(), std::string("--server-key"), std::string("faultkey123")})
        args.push_back(a);
    args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
    if (!process_.start(std::move(args), testsupport::inheritedEnvironment(), {}, out)) return false;
    const auto deadline = after(10);
    while (Clock::now() < deadline) {
        if (contains(readText(out), "listening on")) return true;
        if (!process_.running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void HubProcess::kill() { process_.kill(); }

// The socket is already listening when the thread starts, so port() is valid as soon as the
// constructor returns, and clients connecting early wait in the backlog. In fds, index 0 is the
// listener and the clients follow from index 1.
SilentServer::SilentServer(uint16_t port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    if (listenFd_ >= 0) ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd_, 64) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("silent server: cannot listen");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
        std::vector<pollfd> fds{{listenFd_, POLLIN, 0}};
        char buffer[4096];
        while (!stop_) {
            // The 50 ms timeout lets the loop notice stop_ even when no connection is active.
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                // What the peer sends is read and dropped; nothing is ever written back.
                if (::read(fds[i].fd, buffer, sizeof buffer) <= 0) {
                    ::close(fds[i].fd);
                    // Closed entries are only marked here and erased after the loop, so the
                    // indices stay valid while it runs. The listener is never marked and therefore
                    // stays at index 0.
                    fds[i].fd = -1;
                }
            }
            std::erase_if(fds, [](const pollfd& p) { return p.fd < 0; });
            if (fds[0].revents & POLLIN) {
                int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    ++accepted_;
                    // Added after the client loop, so a new connection is first read after the
                    // next poll has filled in its revents.
                    fds.push_back({fd, POLLIN, 0});
                }
            }
        }
        for (size_t i = 1; i < fds.size(); ++i) ::close(fds[i].fd);
    });
}

// The thread is joined before the listening socket is closed, because it polls that descriptor
// until it sees stop_.
SilentServer::~SilentServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

// Binding to port 0 makes the kernel pick a free port, which getsockname reads back. The socket is
// closed before returning, so a server can bind that number later, or connections to it are
// refused meanwhile.
uint16_t freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

std::string settingsText(uint16_t gameServerPort, const std::string& imageBaseUrl,
                         const std::string& analyticsUrl, double imageTimeout, const std::string& caFile,
                         double analyticsTimeout) {
    std::ostringstream s;
    s << "[game_server]\nprotocol = \"http\"\nhost = \"127.0.0.1\"\nport = " << gameServerPort
      << "\nserver_key = \"faultkey123\"\ninbox_timeout = 3\n"
      << "[image_host]\nbase_url = \"" << imageBaseUrl << "\"\ntimeout_seconds = " << imageTimeout << "\n";
    // Must come before the [analytics] header: a TOML key belongs to the last header above it, and
    // this one is meant for [image_host]. An empty caFile leaves the key out altogether.
    if (!caFile.empty()) s << "ca_file = \"" << caFile << "\"\n";
    s << "[analytics]\nurl = \"" << analyticsUrl << "\"\ntimeout_seconds = " << analyticsTimeout << "\n"
      << "[hub]\nembedded = false\n"
      // The scripts wait untouched through outages far longer than a player would.
      << "[kiosk]\nidle_seconds = 0\n";
    return s.str();
}

}  // namespace faults
