// The hub's HTTP side: any bytes parsed as a request the way the server reads one (header and
// body limits, the upgrade check of /ws), then answered by the router with the real services
// (accounts, RPC with the inbox module, image host, analytics). "@TOKEN@" in the input becomes
// a valid session, so the RPC paths behind authentication are reached too.
#include <optional>
#include <string>

#include "fuzz/fuzz_target.h"
#include "fuzz/support/environment.h"
#include "hub/http/api.h"
#include "hub/http/router.h"
#include "hub/services/services.h"

namespace {

using namespace brightfield::hub;
using bf_fuzz::hubServices;

std::string withToken(std::string_view input) {
    static const std::string token =
        hubServices().tokens.issueToken("0b3f5d1e-0000-4000-8000-00000000f022", "fuzzer", {});
    std::string out(input);
    const std::string placeholder = "@TOKEN@";
    for (size_t at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at + token.size()))
        out.replace(at, placeholder.size(), token);
    return out;
}

}  // namespace

BF_FUZZ_TARGET(hub_http) {
    Services& services = hubServices();
    const std::string input = withToken(bf_fuzz::text(data, size));

    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(services.images.maxRequestBytes());
    beast::error_code ec;
    net::const_buffer rest(input.data(), input.size());
    bool limited = false;
    while (!parser.is_done()) {
        // The connection ends here: with nothing received, the server just closes it.
        if (rest.size() == 0) {
            if (!parser.got_some()) return 0;
            parser.put_eof(ec);
            break;
        }
        const size_t used = parser.put(rest, ec);
        rest += used;
        if (ec == http::error::need_more) {
            if (used == 0) {  // the server would wait for more; the connection ends instead
                if (!parser.got_some()) return 0;
                parser.put_eof(ec);
                break;
            }
            ec = {};
            continue;
        }
        if (ec) return 0;  // a malformed request ends the connection
        if (parser.is_header_done() && !limited) {
            limited = true;
            const size_t limit = bodyLimitFor(services, parser.get().target());
            if (auto length = parser.content_length(); length && *length > limit) return 0;  // 413
            parser.body_limit(limit);
        }
    }
    if (ec || !parser.is_done()) return 0;
    Request request = parser.release();

    if (websocket::is_upgrade(request)) {
        Target target = parseTarget(request.target());
        if (const std::string* token = target.first("token"); token && !token->empty())
            (void)api::verifySession(services, *token);
        return 0;
    }
    Response response = route(services, request, ClientInfo{"127.0.0.1", 40000});
    const int status = int(response.result_int());
    if (status < 100 || status > 599) std::abort();
    return 0;
}
