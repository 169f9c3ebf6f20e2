#pragma once
// Plain records shared by the Nakama REST client and the realtime socket.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::nakama {

// Why a call failed. `code` is the server's code (a gRPC code for REST calls, a realtime
// error code for socket calls) when the server answered; `httpStatus` is set for REST calls
// and for a refused socket handshake.
struct Error {
    enum class Kind {
        Server,        // the server answered with an error
        Network,       // no connection, DNS, TLS, a broken transfer
        Timeout,       // no answer in time
        Closed,        // the socket closed before the answer came
        NotConnected,  // the socket is not connected
        TooLarge,      // the message is over the server's size limit; nothing was sent
        BadReply,      // the answer could not be read
        NoSession,     // no session to call with
    };
    Kind kind = Kind::Network;
    int code = 0;
    int httpStatus = 0;
    std::string message;
    bool requestSent = false;  // Network and Timeout: the request had gone out before it failed
};

const char* toString(Error::Kind kind);
// Whether the server may have carried out a call that failed: it timed out or broke after the
// request went out, or its answer could not be read. An error answer, or a request that
// never left, was not carried out.
bool mayHaveBeenCarriedOut(const Error& error);
// "Server error 3 (HTTP 400): message", for log lines.
std::string describe(const Error& error);

using ErrorCallback = std::function<void(const Error&)>;

// A member of a chat channel.
struct Presence {
    std::string userId;
    std::string sessionId;
    std::string username;
    bool persistence = false;
};

enum class ChannelType : int { Room = 1, DirectMessage = 2, Group = 3 };

// A joined chat channel.
struct Channel {
    std::string id;
    std::string roomName;
    std::vector<Presence> presences;  // the other members present at the join
    Presence self;
};

// Members that joined or left a channel.
struct ChannelPresenceEvent {
    std::string channelId;
    std::string roomName;
    std::vector<Presence> joins;
    std::vector<Presence> leaves;
};

// A chat message delivered to every member of a channel.
struct ChannelMessage {
    std::string channelId;
    std::string messageId;
    int code = 0;
    std::string senderId;
    std::string username;
    std::string content;  // JSON object as text
    std::string createTime;
    std::string updateTime;
    bool persistent = false;
    std::string roomName;
};

// The server's acknowledgement of a sent chat message.
struct ChannelMessageAck {
    std::string channelId;
    std::string messageId;
    int code = 0;
    std::string username;
    std::string createTime;
    std::string updateTime;
    bool persistent = false;
    std::string roomName;
};

}  // namespace platform::nakama
