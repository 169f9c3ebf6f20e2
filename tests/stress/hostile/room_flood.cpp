// A flood of a room where real games are playing: several accounts of one hostile client send
// messages of 4 KB to everyone in the room as fast as the server takes them, until stopped.
#include <thread>

#include "hostile.h"
#include "hub/util/random.h"

namespace hostile {

void floodRoom(const Address& address, Flood& flood, Findings& f) {
    std::vector<std::thread> senders;
    for (int a = 0; a < flood.accounts; ++a)
        senders.emplace_back([&address, &flood, &f, a] {
            Peer flooder(address,
                         "flooder-" + std::to_string(a) + "-" + brightfield::hub::randomAlphanumeric(10));
            if (!flooder.authenticate()) {
                ++flood.failed;
                return;
            }
            const std::string payload = Json{{"room_name", flood.room},
                                             {"recipient_id", "Any"},
                                             {"command", "Noise"},
                                             {"content", {{"x", std::string(4000, 'n')}}}}
                                            .dump();
            while (!flood.stop) {
                auto reply = flooder.rpcRaw("send_hub_inbox", payload);
                if (reply.status == 200) ++flood.stored;
                else if (reply.status == 429) ++flood.refused;
                else if (reply.status == 401) flooder.authenticate();
                else ++flood.failed;
                // Held back: waits a little rather than spinning on refusals.
                if (reply.status == 429) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    for (auto& s : senders) s.join();
    f.check(healthy(address), "the server answers after the flood");
}

}  // namespace hostile
