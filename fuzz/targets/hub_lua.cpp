// The inbox module's three functions in the hub's Lua runtime, with any payload. The first
// line names the function ("send_hub_inbox", "retrieve_hub_inbox", "delete_hub_inbox"; any
// other first line: the input's length picks one and the whole input is the payload). The
// caller is one of two fixed users, picked by the input's first byte. Every call must end
// in a reply or in a refusal of the request (invalid argument, unauthenticated): an internal
// error is the module failing on its input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_target.h"
#include "fuzz/support/environment.h"
#include "hub/services/services.h"

BF_FUZZ_TARGET(hub_lua) {
    using namespace brightfield::hub;
    static const char* const functions[] = {"send_hub_inbox", "retrieve_hub_inbox", "delete_hub_inbox"};
    Services& services = bf_fuzz::hubServices();
    std::string_view input = bf_fuzz::text(data, size);
    std::string id = functions[size % 3];
    std::string_view payload = input;
    if (size_t line = input.find('\n'); line != std::string_view::npos) {
        for (const char* f : functions)
            if (input.substr(0, line) == f) {
                id = f;
                payload = input.substr(line + 1);
            }
    }
    RpcContext context;
    const bool second = size > 0 && (data[0] & 1);
    context.userId = second ? "5e1d2c3b-0000-4000-8000-0000000000b2" : "5e1d2c3b-0000-4000-8000-0000000000a1";
    context.username = second ? "fuzzb" : "fuzza";
    context.sessionExpires = 4102444800;
    context.clientIp = "127.0.0.1";
    RpcOutcome outcome = services.runtime.callRpc(id, context, payload);
    if (!outcome.ok && outcome.code != 3 && outcome.code != 16) {
        std::fprintf(stderr, "%s failed with code %d: %s\n", id.c_str(), outcome.code,
                     outcome.message.c_str());
        std::abort();
    }
    return 0;
}
