// The realtime socket of a hub serving on loopback: every line of the input is one text frame
// of an authenticated socket ("@USER@" becomes the session's user id), followed by a ping.
// The hub must answer that ping or close the socket (an envelope it refuses closes it); a
// socket that does neither is a hang. A closed socket is opened again for the next input.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "fuzz/fuzz_target.h"
#include "fuzz/support/environment.h"
#include "hub/client/client.h"

namespace {

namespace client = brightfield::hub::client;

std::unique_ptr<client::SocketClient> open() {
    const auto& hub = bf_fuzz::liveHub();
    std::string body;
    int status = 0;
    // A transport failure (status 0) gets a second chance; a refusal is a fault.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto socket = std::make_unique<client::SocketClient>();
        status = socket->connect("127.0.0.1", hub.port, "/ws?lang=en&status=false&token=" + hub.token, &body);
        if (status == 101) return socket;
        if (status != 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::fprintf(stderr, "fuzz: the realtime handshake failed: %d %s\n", status, body.c_str());
    std::abort();
}

std::string substitute(std::string line) {
    const std::string placeholder = "@USER@";
    const std::string& user = bf_fuzz::liveHub().userId;
    for (size_t at = line.find(placeholder); at != std::string::npos;
         at = line.find(placeholder, at + user.size()))
        line.replace(at, placeholder.size(), user);
    return line;
}

}  // namespace

BF_FUZZ_TARGET(hub_ws) {
    static std::unique_ptr<client::SocketClient> socket;
    static int inputs = 0;
    // A fresh socket now and then, so joined rooms do not pile up on one connection.
    if (!socket || socket->closed() || ++inputs % 64 == 0) socket = open();

    std::string_view input = bf_fuzz::text(data, size);
    int frames = 0;
    while (!input.empty() && frames < 16 && !socket->closed()) {
        size_t end = input.find('\n');
        std::string line(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (!socket->send(substitute(std::move(line)))) break;
        ++frames;
    }
    if (socket->closed() || !socket->send(R"({"cid":"fuzz-sync","ping":{}})")) {
        socket.reset();
        return 0;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (std::chrono::steady_clock::now() < deadline) {
        auto frame = socket->receive(std::chrono::milliseconds(500));
        if (frame && frame->find(R"("cid":"fuzz-sync")") != std::string::npos) return 0;
        if (!frame && socket->closed()) {
            socket.reset();
            return 0;
        }
    }
    std::fprintf(stderr, "fuzz: the hub neither answered a ping nor closed the socket\n");
    std::abort();
}
