// The partner inbox calls of NakamaService: one server function call each, with the managed
// session of the client (refreshed or renewed as needed) and the inbox time-out.
#include <utility>

#include "platform/base/log.h"
#include "platform/core/routine.h"
#include "services/online/inbox_payloads.h"
#include "services/online/nakama_service.h"

namespace Brightfield {

namespace {

// The callback is taken by value so that the coroutine frame owns it while it is suspended. A
// reference parameter would dangle, because callInbox has returned by the time the next frame
// resumes the routine.
platform::Routine runNextFrame(std::function<void()> fn) {
    co_await platform::nextFrame();
    fn();
}

// Adapts a callback that takes no outcome to the form callInbox wants, dropping the flag. An empty
// callback must stay empty: a lambda wrapped around it would pass the check in callInbox's fail
// and then throw std::bad_function_call when run.
NakamaService::CallFailedCallback ignoringOutcome(NakamaService::FailureCallback onFailed) {
    if (!onFailed) return {};
    return [onFailed = std::move(onFailed)](bool) { onFailed(); };
}

}  // namespace

void NakamaService::SendInbox(const std::string& room_name, const std::string& recipientId,
                              const std::string& command, const platform::Json& data, InboxCallback onSent,
                              FailureCallback onFailed) {
    Instance()->SendInboxRequest(room_name, recipientId, command, data, std::move(onSent),
                                 std::move(onFailed));
}

// This overload keeps the outcome flag, so it goes straight to the private sendInbox; the one
// above goes through SendInboxRequest, which drops the flag. A call that leaves out onFailed picks
// the other overload, since only that one has a default for it.
void NakamaService::SendInbox(const std::string& room_name, const std::string& recipientId,
                              const std::string& command, const platform::Json& data, InboxCallback onSent,
                              CallFailedCallback onFailed) {
    Instance()->sendInbox(room_name, recipientId, command, data, std::move(onSent), std::move(onFailed));
}

void NakamaService::LoadInbox(const std::string& room_name, InboxCallback onLoaded,
                              FailureCallback onFailed) {
    Instance()->LoadInboxRequest(room_name, std::move(onLoaded), std::move(onFailed));
}

void NakamaService::DeleteInbox(const std::string& room_name, const std::vector<std::string>& messageIds,
                                InboxCallback onDeleted, FailureCallback onFailed) {
    Instance()->DeleteInboxRequest(room_name, messageIds, std::move(onDeleted), std::move(onFailed));
}

NakamaTask NakamaService::SendInboxRequest(const std::string& room_name, const std::string& recipientId,
                                           const std::string& command, const platform::Json& data,
                                           InboxCallback onSent, FailureCallback onFailed) {
    return sendInbox(room_name, recipientId, command, data, std::move(onSent),
                     ignoringOutcome(std::move(onFailed)));
}

NakamaTask NakamaService::sendInbox(const std::string& room_name, const std::string& recipientId,
                                    const std::string& command, const platform::Json& data,
                                    InboxCallback onSent, CallFailedCallback onFailed) {
    // The sender is read from the session at the time of the call. Without a session it is empty,
    // but such a payload never goes out, because callInbox stops at its own session check.
    std::string sender = session ? session->userId() : std::string();
    return callInbox(Inbox::SendFunction, "HUB Message Sent",
                     Inbox::SendPayload(room_name, recipientId, sender, command, data), std::move(onSent),
                     std::move(onFailed));
}

NakamaTask NakamaService::LoadInboxRequest(const std::string& room_name, InboxCallback onLoaded,
                                           FailureCallback onFailed) {
    std::string owner = session ? session->userId() : std::string();
    return callInbox(Inbox::RetrieveFunction, "HUB Message Retrieved", Inbox::LoadPayload(room_name, owner),
                     std::move(onLoaded), ignoringOutcome(std::move(onFailed)));
}

// Unlike sending and loading, this passes no user id to the payload, only the room and the message
// ids. An empty id list is not held back here and makes a request like any other.
NakamaTask NakamaService::DeleteInboxRequest(const std::string& room_name,
                                             const std::vector<std::string>& messageIds,
                                             InboxCallback onDeleted, FailureCallback onFailed) {
    return callInbox(Inbox::DeleteFunction, "HUB Message Deleted",
                     Inbox::DeletePayload(room_name, messageIds), std::move(onDeleted),
                     ignoringOutcome(std::move(onFailed)));
}

// All three inbox functions end here. With a client and a session the request starts at once, and
// its outcome settles the task first and runs the matching callback second, so a callback that
// looks at the task finds it done.
NakamaTask NakamaService::callInbox(const char* function, const char* logLine, const platform::Json& payload,
                                    InboxCallback onReply, CallFailedCallback onFailed) {
    NakamaTask task;
    // The name is copied into a string because the callbacks below keep it after this call has
    // returned. The log line is kept as a bare pointer, so callers must pass a string literal or
    // other text that lives as long as the program.
    std::string name = function;
    // The lambda holds a copy of the task, and copies share one state, so finishing it here also
    // ends the task handed to the caller.
    auto fail = [task, name, onFailed](const std::string& why, bool mayHaveBeenCarriedOut) {
        platform::log("[Nakama] " + name + " failed: " + why);
        task.finish(false);
        if (onFailed) onFailed(mayHaveBeenCarriedOut);
    };
    if (!client || !session) {
        // Failures are reported from a later frame, never inside the call.
        platform::startRoutine(runNextFrame([fail] { fail("not authenticated", false); }));
        return task;
    }
    platform::Ref<NakamaService> self(this);
    client->rpc(
        name, platform::dumpJson(payload),
        [self, task, logLine, fail, onReply = std::move(onReply)](const std::string& text) {
            // The client may have renewed its session during the call. Copying it back keeps ID()
            // and the sender of later payloads in step, and it happens before parsing so that an
            // unusable reply does not lose it.
            if (auto* service = self.get())
                if (service->client && service->client->session())
                    service->session = *service->client->session();  // refreshed tokens
            platform::log(logLine);
            auto reply = platform::parseJsonObject(text);
            if (!reply) {
                // A reply did arrive, so the server may have done the work. A reply of [1,2], for
                // example, is valid JSON but no object: the caller gets onFailed(true), and a
                // sender that repeats only on false does not send twice.
                fail("the reply payload is not a JSON object", true);
                return;
            }
            task.finish(true);
            if (onReply) onReply(*reply);
        },
        [fail](const platform::nakama::Error& error) {
            fail(platform::nakama::describe(error), platform::nakama::mayHaveBeenCarriedOut(error));
        });
    return task;
}

}  // namespace Brightfield
