#pragma once
// Beast aliases and the small request helpers every endpoint uses.
#include <utility>  // Boost 1.74 asio uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <string>
#include <string_view>

#include "hub/runtime/runtime.h"

namespace brightfield::hub {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

struct ClientInfo {
    std::string ip;
    int port = 0;
};

// A request target split into its percent-decoded path and its query parameters.
struct Target {
    std::string path;
    MultiValues query;
    bool valid = true;
    const std::string* first(std::string_view name) const;
    bool has(std::string_view name) const { return first(name) != nullptr; }
};

Target parseTarget(std::string_view target);

Response makeResponse(const Request& req, http::status status, std::string body,
                      std::string_view contentType);
Response jsonResponse(const Request& req, int status, std::string body);
// {"code": N, "message": "..."} (authentication endpoints and unknown paths)
Response apiErrorResponse(const Request& req, int code, std::string_view message);
// {"error": "...", "message": "...", "code": N} (RPC)
Response rpcErrorResponse(const Request& req, int code, std::string_view message);

}  // namespace brightfield::hub
