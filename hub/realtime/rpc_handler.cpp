// "rpc": a registered runtime function, called with the socket's session; its payload and its
// result travel as texts.
#include "hub/realtime/handlers.h"
#include "hub/realtime/socket_session.h"
#include "platform/base/strings.h"

namespace brightfield::hub::realtime {

void rpc(const Message& m) {
    std::string id = m.text("id");
    if (id.empty()) return m.error(kBadInput, "RPC ID must be set");
    std::string lower = platform::lower(id);
    SocketSession& session = m.session;
    // Counts with the account's REST calls.
    if (!session.rates().rpc.take(accountKey(session.claims().userId)))
        return m.error(kRuntimeException, kTooManyRequests);
    Runtime& runtime = session.runtime();
    if (!runtime.hasRpc(lower)) return m.error(kRpcNotFound, "RPC function not found");

    const TokenClaims& claims = session.claims();
    RpcContext context;
    context.userId = claims.userId;
    context.username = claims.username;
    context.sessionExpires = claims.expires;
    context.vars = claims.vars;
    context.sessionId = session.sessionId();
    context.clientIp = session.client().ip;
    context.clientPort = session.client().port;
    context.lang = session.lang();
    // A runtime that throws is answered by the dispatch ("Error calling RPC function").
    RpcOutcome outcome = runtime.callRpc(lower, context, m.text("payload"));
    if (!outcome.ok) return m.error(kRpcException, outcome.message);

    Json rpc{{"id", id}};
    if (outcome.hasPayload) rpc["payload"] = outcome.payload;
    m.reply("rpc", std::move(rpc));
}

}  // namespace brightfield::hub::realtime
