#pragma once
// Reads one text frame of a realtime socket and hands its message to the handler of its kind.
#include <string_view>

namespace brightfield::hub {
class SocketSession;
}

namespace brightfield::hub::realtime {

// An envelope is a JSON object holding an optional "cid" text and exactly one message, whose
// key names its kind and whose body is an object. Malformed envelopes, two messages and kinds
// the real server does not know either close the socket (1007); an envelope without a message
// is answered with an error and closes it (1008). The real server's messages this hub does not
// offer (matches, the matchmaker, parties) are answered with an error envelope and the socket
// goes on. A handler that throws is logged and answered with an error envelope, and the socket
// goes on. False: the socket is closing.
bool dispatch(SocketSession& session, std::string_view frame);

}  // namespace brightfield::hub::realtime
