#pragma once
// Signing in to a game server on loopback with a device id, the way the game does
// (POST /v2/account/authenticate/device, the server key as Basic user name), without making an
// account for an id the server does not know (create=false): whether `deviceId` is one a
// tablet signs in with.
#include <cstdint>
#include <string>

#include "platform/base/base64.h"
#include "platform/io/http.h"
#include "platform/io/json.h"

namespace testsupport {

// The reply's HTTP status: 200 for the id of an existing account; 0 when nothing answered.
inline int deviceLoginStatus(uint16_t port, const std::string& serverKey, const std::string& deviceId) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/v2/account/authenticate/device?create=false";
    request.headers = {{"Authorization", "Basic " + platform::base64Encode(serverKey + ":")},
                       {"Content-Type", "application/json"}};
    request.body = platform::Json{{"id", deviceId}}.dump();
    request.timeoutSeconds = 10;
    platform::HttpHandle handle = platform::Http::send(request);
    while (!handle.done()) platform::Http::poll(10);
    return static_cast<int>(handle.response().status);
}

}  // namespace testsupport
