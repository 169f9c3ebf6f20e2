/*
 * Turns an Error into text for log lines and judges from its kind whether the failed call may
 * still have taken effect. The switches have no default, so a compiler that warns about unhandled
 * enum values can point out a kind added later.
 */
#include "platform/nakama/types.h"

namespace platform::nakama {

const char* toString(Error::Kind kind) {
    switch (kind) {
        case Error::Kind::Server:
            return "Server error";
        case Error::Kind::Network:
            return "Network error";
        case Error::Kind::Timeout:
            return "Timed out";
        case Error::Kind::Closed:
            return "Socket closed";
        case Error::Kind::NotConnected:
            return "Socket not connected";
        case Error::Kind::TooLarge:
            return "Message too large";
        case Error::Kind::BadReply:
            return "Bad reply";
        case Error::Kind::NoSession:
            return "No session";
    }
    return "Error";
}

bool mayHaveBeenCarriedOut(const Error& error) {
    switch (error.kind) {
        case Error::Kind::Network:
        case Error::Kind::Timeout:
            // A failure before the request left cannot have changed anything on the server, so
            // requestSent decides.
            return error.requestSent;
        case Error::Kind::Closed:
        case Error::Kind::BadReply:
            return true;
        case Error::Kind::Server:
        case Error::Kind::NotConnected:
        case Error::Kind::TooLarge:
        case Error::Kind::NoSession:
            return false;
    }
    // A value outside the enum gets the cautious answer.
    return true;
}

std::string describe(const Error& error) {
    std::string text = toString(error.kind);
    // The code is shown for Server only; a Timeout without HTTP status reads "Timed out: message".
    if (error.kind == Error::Kind::Server) text += " " + std::to_string(error.code);
    if (error.httpStatus != 0) text += " (HTTP " + std::to_string(error.httpStatus) + ")";
    if (!error.message.empty()) text += ": " + error.message;
    return text;
}

}  // namespace platform::nakama
