#include "services/online/own_announcement.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "model/new_visit.h"
#include "platform/base/log.h"
#include "services/online/inbox_payloads.h"
#include "services/online/nakama_service.h"

namespace Brightfield::OwnAnnouncement {

namespace {

// Messages named in one deletion at most (the server module's limit).
constexpr size_t kMaxDeleteIds = 100;

struct Deletion {
    std::string room;
    std::string id;
    bool inFlight = false;
};

struct State {
    std::string owner;    // the account that sent them: only it can delete them
    std::string room;     // the room of the current "Info" and of the sends out
    std::string current;  // the stored "Info" that counts now
    // Raised by every withdrawal: a send started before it is deleted once stored.
    uint64_t generation = 0;
    std::vector<Deletion> pending;  // deletions not confirmed yet
};

State& state() {
    static State s;
    return s;
}

std::string joined(const std::vector<std::string>& ids) {
    std::string text;
    for (const auto& id : ids) text += (text.empty() ? "" : ", ") + id;
    return text;
}

// What is known belongs to the account that sent it; another account (another device id)
// could not delete it, so it is let go.
void followAccount() {
    State& s = state();
    const std::string id = NakamaService::ID();
    if (id.empty() || id == s.owner) return;
    s.owner = id;
    s.room.clear();
    s.current.clear();
    s.pending.clear();
}

Deletion* findPending(const std::string& room, const std::string& id) {
    for (auto& d : state().pending)
        if (d.room == room && d.id == id) return &d;
    return nullptr;
}

void deleteNow(const std::string& room, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    for (const auto& id : ids) {
        Deletion* known = findPending(room, id);
        if (!known) {
            state().pending.push_back({room, id, false});
            known = &state().pending.back();
        }
        known->inFlight = NakamaService::IsConnected();
    }
    // Offline: kept for the next visit or announcement, when the device is connected again.
    if (!NakamaService::IsConnected()) return;
    InboxCall call = InboxCalls::Delete(room, ids);
    call.then([room, ids](const InboxResult& result) {
        for (const auto& id : ids) {
            if (result.answered()) {
                std::erase_if(state().pending,
                              [&](const Deletion& d) { return d.room == room && d.id == id; });
            } else if (Deletion* d = findPending(room, id)) {
                d->inFlight = false;
            }
        }
        if (!result.answered())
            platform::log("[Nakama] The own Info " + joined(ids) +
                          " could not be deleted; it is deleted again at the next visit");
    });
}

// The deletions of `room` (every room when empty) that are not out, again.
void retryPending(const std::string& room) {
    std::vector<std::pair<std::string, std::vector<std::string>>> batches;
    for (const auto& d : state().pending) {
        if (d.inFlight || (!room.empty() && d.room != room)) continue;
        auto batch = std::find_if(batches.begin(), batches.end(), [&](const auto& b) {
            return b.first == d.room && b.second.size() < kMaxDeleteIds;
        });
        if (batch == batches.end()) batches.push_back({d.room, {d.id}});
        else batch->second.push_back(d.id);
    }
    for (const auto& [batchRoom, ids] : batches) deleteNow(batchRoom, ids);
}

// Every visit starts without the last player's "Info".
static const bool kDeletedAtEveryVisit = (AddNewVisitHook([] { DeleteLeftovers(); }), true);

}  // namespace

InboxCall Announce(const std::string& room, const platform::Json& record) {
    followAccount();
    State& s = state();
    if (s.room != room && !s.current.empty()) {
        deleteNow(s.room, {s.current});
        s.current.clear();
    }
    s.room = room;
    retryPending(room);
    const uint64_t generation = s.generation;
    InboxCall call = InboxCalls::Send(room, Inbox::AnyRecipient, "Info", record);
    call.then([room, generation](const InboxResult& result) {
        if (!result.answered() || !platform::getBool(result.reply, "success")) return;
        std::string id = platform::getString(result.reply, "message_id");
        if (id.empty()) return;
        State& now = state();
        if (generation != now.generation || room != now.room) {
            platform::log("[Nakama] Info " + id + " was stored after the player left the room; deleted");
            deleteNow(room, {id});
            return;
        }
        // A refresh: the new one is stored, the one it replaces goes.
        if (!now.current.empty() && now.current != id) deleteNow(room, {now.current});
        now.current = id;
    });
    return call;
}

const std::string& CurrentId() { return state().current; }

void Adopt(const std::string& room, const std::string& id) {
    State& s = state();
    if (!s.current.empty() || room != s.room || id.empty() || findPending(room, id)) return;
    s.current = id;
}

void Deleted(const std::string& id) {
    State& s = state();
    if (!id.empty() && s.current == id) s.current.clear();
}

void Withdraw() {
    State& s = state();
    ++s.generation;
    if (s.current.empty()) return;
    followAccount();
    if (s.current.empty()) return;
    std::string id = std::exchange(s.current, {});
    deleteNow(s.room, {id});
}

void DeleteLeftovers() {
    Withdraw();
    if (state().pending.empty()) return;
    followAccount();
    retryPending({});
}

std::vector<std::string> PendingDeletions() {
    std::vector<std::string> ids;
    for (const auto& d : state().pending) ids.push_back(d.id);
    return ids;
}

}  // namespace Brightfield::OwnAnnouncement
