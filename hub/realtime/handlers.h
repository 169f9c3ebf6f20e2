#pragma once
// The handler of every realtime message kind the hub answers (hub/realtime/dispatch.cpp maps
// an envelope's message key to its handler).
#include "hub/realtime/message.h"

namespace brightfield::hub::realtime {

// ping_handlers.cpp: "ping" is answered with "pong"; a client's "pong" needs no answer.
void ping(const Message& m);
void pong(const Message& m);

// channel_handlers.cpp: room channels.
// "channel_join": joins a room, replies with the channel, then tells every member of the join.
void channelJoin(const Message& m);
// "channel_leave": leaves a room, replies, then tells the rest of the leave.
void channelLeave(const Message& m);
// "channel_message_send": hands the message to every member, this socket included, then acks;
// kept in the channel history when the sender joined with persistence.
void channelMessageSend(const Message& m);
// "channel_message_update" and "channel_message_remove": the sender's change of an earlier
// message, handed to every member and acked like a message of its own.
void channelMessageUpdate(const Message& m);
void channelMessageRemove(const Message& m);

// status_handlers.cpp: "status_update" sets or drops the socket's status and tells the followers
// of its user; "status_follow" and "status_unfollow" choose whose statuses the socket hears.
void statusUpdate(const Message& m);
void statusFollow(const Message& m);
void statusUnfollow(const Message& m);

// rpc_handler.cpp: "rpc" calls a registered runtime function with the socket's session.
void rpc(const Message& m);

}  // namespace brightfield::hub::realtime
