// Hostile traffic in a room where real games are playing. Two hostile players take part:
// "herald" only announces itself, with records no reader should trust (indices far outside
// the catalogue, addresses that are not web pictures, texts where numbers belong); "pest"
// never announces itself and sends every handshake command and turn, with good and bad
// contents, to every player it has seen announced. A game acts on handshake commands only
// from players it has listed, so none of pest's may change its course, and herald never
// sends one; the games must simply go on. Both also try to delete every message they see and
// send garbage to every function and the realtime socket.
#include <set>
#include <thread>

#include "hostile.h"
#include "hub/util/random.h"

namespace hostile {
namespace {

namespace hub = brightfield::hub;

const std::vector<Json>& badRecords() {
    static const std::vector<Json> records = {
        {{"BodyIndex", 2147483647},
         {"FaceIndex", -1},
         {"FaceSnapUrl", "file:///etc/passwd"},
         {"FlagIndex", 99999},
         {"HairIndex", -2147483648LL},
         {"SkinColor", "zz"},
         {"SportIndex", 1e300}},
        {{"BodyIndex", "1"},
         {"FaceIndex", Json::array()},
         {"FaceSnapUrl", "javascript:alert(1)"},
         {"SkinColor", std::string(2000, 'F')}},
        {{"FaceSnapUrl", "http://127.0.0.1:1/none.png"}, {"SkinColor", nullptr}},
        {{"FaceSnapUrl", "ftp://example.org/x.png"}, {"FaceIndex", 3.5}},
        {{"FaceSnapUrl", "HTTP://" + std::string(1500, 'h') + "/x.png"}},
        {{"FaceSnapUrl", Json::object()}, {"BodyIndex", nullptr}},
        Json::object(),
    };
    return records;
}

std::vector<std::pair<std::string, Json>> commandsFor() {
    return {
        {"Invite", Json::object()},
        {"Invite", Json{{"x", std::string(3000, 'i')}}},
        {"Accept", Json::object()},
        {"Reject", Json::object()},
        {"Role", Json{{"Role", "Coach"}}},
        {"Role", Json{{"Role", "Nobody"}}},
        {"Role", Json{{"Role", 7}}},
        {"Role", Json::object()},
        {"Next", Json{{"Next", "0"}}},
        {"Next", Json{{"Next", "NO_SUCH_ROW"}}},
        {"Next", Json{{"Next", Json::array()}}},
        {"Next", Json::object()},
        {"Bogus", Json::object()},
    };
}

}  // namespace

void disturbRoom(const Address& address, Disturbance& d, Findings& f) {
    const std::string& room = d.room;
    Peer herald(address, "herald-" + hub::randomAlphanumeric(10));
    Peer pest(address, "pest-" + hub::randomAlphanumeric(10));
    if (!f.check(herald.authenticate() && pest.authenticate(), "the hostile players authenticate")) return;
    std::set<std::string> players;  // ids of the real players, from their announcements
    size_t round = 0;
    client::SocketClient socket;
    socket.connect(address.host, address.port, "/ws?token=" + pest.token());
    socket.send(R"({"cid":"j","channel_join":{"target":")" + room + R"(","type":1}})");
    while (!d.stop) {
        ++round;
        d.rounds = int(round);
        // Herald announces itself with one bad record after another.
        const auto& records = badRecords();
        if (d.announce) herald.send(room, "Any", "Info", records[round % records.size()]);
        // Pest reads the room as any player can, and learns who plays.
        Json seen = pest.retrieve(room);
        std::vector<std::string> ids;
        for (const auto& [id, message] : seen.items()) {
            ids.push_back(id);
            const std::string sender = message.value("sender_id", std::string());
            if (message.value("command", "") == "Info" && sender != herald.id() && sender != pest.id())
                players.insert(sender);
            const std::string to = message.value("recipient_id", std::string());
            f.check(to == pest.id() || to == "Any", "pest read a message addressed to " + to);
        }
        // Deletes of whatever it saw (the others' announcements among them) remove nothing.
        if (!ids.empty()) {
            Json idList = Json::array();
            for (const auto& id : ids) idList.push_back(id);
            int deleted = pest.remove(room, idList);
            // Pest may delete only its own messages and those addressed to it.
            int own = 0;
            for (const auto& [id, message] : seen.items())
                if (message.value("sender_id", "") == pest.id() ||
                    message.value("recipient_id", "") == pest.id())
                    ++own;
            f.check(deleted <= own, "pest deleted " + std::to_string(deleted) + " messages, only " +
                                        std::to_string(own) + " of them its own");
        }
        // Every handshake command and turn to every real player, and one of each with a
        // forged sender.
        const auto commands = commandsFor();
        for (const auto& player : players) {
            const auto& [command, content] = commands[round % commands.size()];
            pest.send(room, player, command, content);
            auto forged = pest.rpcRaw("send_hub_inbox", Json{{"room_name", room},
                                                             {"recipient_id", player},
                                                             {"sender_id", player},
                                                             {"command", "Next"},
                                                             {"content", {{"Next", "0"}}}}
                                                            .dump());
            f.check(forged.status >= 400 && forged.status < 500,
                    "a send with a forged sender got " + std::to_string(forged.status));
        }
        // Garbage to every function, and noise on the realtime socket.
        for (const char* fn :
             std::vector<const char*>{"send_hub_inbox", "retrieve_hub_inbox", "delete_hub_inbox"}) {
            auto r = pest.rpcRaw(fn, round % 2 ? "{\"room_name\":" + std::string(200, '[') : "[]");
            f.check(r.status >= 400 && r.status < 500,
                    std::string(fn) + " with garbage got " + std::to_string(r.status));
        }
        if (!socket.closed()) {
            socket.send(R"({"cid":"m","channel_message_send":{"channel_id":"2...)" + room +
                        R"(","content":"{\"Next\":\"0\"}"}})");
            while (socket.receive(std::chrono::milliseconds(10))) {}
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    f.check(healthy(address), "the server answers after the disturbance");
}

}  // namespace hostile
