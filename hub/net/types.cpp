/*
 * Splits a request target into a decoded path and grouped query values, and builds the HTTP
 * responses sent back. Both error helpers write their JSON, map the code to an HTTP status and
 * pass through jsonResponse to makeResponse, which copies version and keep-alive from the request.
 */
#include "hub/net/types.h"

#include <nlohmann/json.hpp>

#include "hub/core/api_error.h"
#include "platform/base/form.h"
#include "platform/base/percent.h"

namespace brightfield::hub {

// The pointer leads into this Target's own query, so it lasts only while the Target lives and its
// query stays unchanged.
const std::string* Target::first(std::string_view name) const {
    for (const auto& [n, values] : query)
        if (n == name && !values.empty()) return &values.front();
    return nullptr;
}

Target parseTarget(std::string_view target) {
    Target t;
    // The split comes before decoding, so an encoded "%3F" stays part of the path instead of
    // starting the query.
    size_t q = target.find('?');
    auto path = platform::percentDecode(target.substr(0, q), false);
    if (!path) {
        t.valid = false;
        return t;
    }
    t.path = std::move(*path);
    if (q == std::string_view::npos) return t;
    auto fields = platform::parseForm(target.substr(q + 1));
    if (!fields) {
        t.valid = false;
        return t;
    }
    for (auto& field : *fields) {
        const std::string& name =
            field.first;  // not a structured binding: lambdas of clang 14 cannot capture one
        // Repeated names share one entry, in order of arrival: "x=1&y=2&x=3" gives x {1, 3} and y
        // {2}.
        auto it =
            std::find_if(t.query.begin(), t.query.end(), [&](const auto& e) { return e.first == name; });
        if (it == t.query.end()) t.query.push_back({name, {std::move(field.second)}});
        else it->second.push_back(std::move(field.second));
    }
    return t;
}

Response makeResponse(const Request& req, http::status status, std::string body,
                      std::string_view contentType) {
    Response res{status, req.version()};
    res.set(http::field::content_type, contentType);
    res.keep_alive(req.keep_alive());
    res.body() = std::move(body);
    // Derives Content-Length from the body, so it has to follow the body's assignment.
    res.prepare_payload();
    return res;
}

Response jsonResponse(const Request& req, int status, std::string body) {
    return makeResponse(req, http::status(status), std::move(body), "application/json");
}

Response apiErrorResponse(const Request& req, int code, std::string_view message) {
    nlohmann::ordered_json j{{"code", code}, {"message", message}};
    // The replace handler substitutes invalid UTF-8 in the message; the default handler would
    // throw.
    return jsonResponse(req, httpStatusForCode(code),
                        j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Response rpcErrorResponse(const Request& req, int code, std::string_view message) {
    nlohmann::ordered_json j{{"error", message}, {"message", message}, {"code", code}};
    return jsonResponse(req, httpStatusForCode(code),
                        j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace brightfield::hub
