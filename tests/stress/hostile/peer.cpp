#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "hostile.h"

namespace hostile {

bool Findings::check(bool ok, const std::string& what) {
    ++probes;
    if (!ok) violations.push_back(what);
    return ok;
}

Peer::Peer(const Address& address, std::string deviceId)
    : address_(address), deviceId_(std::move(deviceId)), http_(address.host, address.port) {}

bool Peer::authenticate() {
    auto reply =
        http_.request("POST", "/v2/account/authenticate/device?create=true", Json{{"id", deviceId_}}.dump(),
                      {{"Authorization", client::basicAuth(address_.serverKey)}});
    auto session = client::sessionFromReply(reply);
    if (!session) return false;
    session_ = *session;
    return true;
}

client::Reply Peer::rpcRaw(const std::string& function, const std::string& payload,
                           const std::string& authorization, const std::string& query) {
    return http_.request(
        "POST", "/v2/rpc/" + function + query, payload,
        {{"Authorization", authorization.empty() ? "Bearer " + session_.token : authorization},
         {"Content-Type", "application/json"}});
}

std::optional<Json> Peer::rpc(const std::string& function, const Json& payload) {
    auto reply = rpcRaw(function, client::jsonString(payload.dump()), {}, "");
    if (reply.status == 401 && authenticate())
        reply = rpcRaw(function, client::jsonString(payload.dump()), {}, "");
    if (reply.status != 200) return std::nullopt;
    Json wrapped = Json::parse(reply.body, nullptr, false);
    if (!wrapped.is_object() || !wrapped.contains("payload") || !wrapped["payload"].is_string())
        return std::nullopt;
    Json inner = Json::parse(wrapped["payload"].get<std::string>(), nullptr, false);
    if (inner.is_discarded()) return std::nullopt;
    return inner;
}

client::Reply Peer::http(const std::string& method, const std::string& target, const std::string& body,
                         const client::Headers& headers) {
    return http_.request(method, target, body, headers);
}

std::string Peer::send(const std::string& room, const std::string& to, const std::string& command,
                       const Json& content) {
    auto reply = rpc("send_hub_inbox", Json{{"room_name", room},
                                            {"recipient_id", to},
                                            {"sender_id", id()},
                                            {"command", command},
                                            {"content", content}});
    if (!reply || !reply->is_object() || !reply->value("success", false)) return {};
    return reply->value("message_id", std::string());
}

Json Peer::retrieve(const std::string& room) {
    auto reply = rpc("retrieve_hub_inbox", Json{{"room_name", room}, {"owner_id", id()}});
    if (!reply || !reply->is_object() || !reply->contains("content") || !(*reply)["content"].is_object())
        return Json::object();
    return (*reply)["content"];
}

int Peer::remove(const std::string& room, const Json& ids) {
    auto reply = rpc("delete_hub_inbox", Json{{"room_name", room}, {"message_ids", ids}});
    if (!reply || !reply->is_object()) return -1;
    return reply->value("deleted", -1);
}

std::string rawExchange(const Address& address, const std::string& bytes, std::chrono::milliseconds timeout,
                        size_t limit) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(address.port);
    ::inet_pton(AF_INET, address.host.c_str(), &to.sin_addr);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;  // the server closed early (a refused body)
            sent += size_t(n);
        }
        ::shutdown(fd, SHUT_WR);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        char buffer[4096];
        while (reply.size() < limit) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) break;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            reply.append(buffer, size_t(n));
        }
    }
    ::close(fd);
    return reply;
}

bool healthy(const Address& address) {
    client::HttpClient http(address.host, address.port);
    return http.request("GET", "/healthcheck").status == 200;
}

}  // namespace hostile
