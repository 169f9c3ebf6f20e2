/*
 * Keeps, under one mutex, which sessions sit in which room, and hands callers the sockets to
 * notify. Entries hold weak pointers, so membership never keeps a socket alive; each lookup turns
 * them into shared pointers that stay valid after the lock is released, which lets callers deliver
 * frames without holding it. A room exists from its first join until leave removes its last
 * session. A socket that has gone is skipped as a recipient, but its entry stays until leave is
 * called for it.
 */
#include "hub/realtime/channels.h"

namespace brightfield::hub {

ChannelRegistry::Joined ChannelRegistry::join(const std::string& room, const Presence& presence,
                                              std::weak_ptr<ChannelMember> member) {
    Joined result;
    std::lock_guard lock(mutex_);
    auto& members = rooms_[room];
    for (auto& [session, entry] : members) {
        // On a repeated join the session already has an entry, which must not show up among the
        // others.
        if (session == presence.sessionId) continue;
        // Hidden members are left out of this list only; they still receive the room's events as
        // recipients.
        if (!entry.presence.hidden) result.others.push_back(entry.presence);
    }
    // try_emplace leaves an existing entry untouched: a session that joined with persistence false
    // and joins again with true stays at false, and isNew is false.
    auto [it, inserted] = members.try_emplace(presence.sessionId, Entry{presence, member});
    result.isNew = inserted;
    // Runs after the insertion so that the joining socket is among the recipients.
    for (auto& [session, entry] : members)
        if (auto m = entry.member.lock()) result.recipients.push_back(std::move(m));
    return result;
}

std::vector<std::shared_ptr<ChannelMember>> ChannelRegistry::leave(const std::string& room,
                                                                   const std::string& sessionId,
                                                                   Presence* left) {
    std::vector<std::shared_ptr<ChannelMember>> rest;
    std::lock_guard lock(mutex_);
    auto r = rooms_.find(room);
    if (r == rooms_.end()) return rest;
    auto e = r->second.find(sessionId);
    if (e == r->second.end()) return rest;
    // Copied before the erase, which destroys the entry; when the session was not a member, *left
    // keeps what the caller put there.
    if (left) *left = e->second.presence;
    r->second.erase(e);
    for (auto& [session, entry] : r->second)
        if (auto m = entry.member.lock()) rest.push_back(std::move(m));
    if (r->second.empty()) rooms_.erase(r);
    return rest;
}

bool ChannelRegistry::isMember(const std::string& room, const std::string& sessionId) const {
    std::lock_guard lock(mutex_);
    // find instead of operator[], which would create an empty room and raise roomCount.
    auto r = rooms_.find(room);
    return r != rooms_.end() && r->second.count(sessionId) > 0;
}

std::optional<Presence> ChannelRegistry::presenceOf(const std::string& room,
                                                    const std::string& sessionId) const {
    std::lock_guard lock(mutex_);
    auto r = rooms_.find(room);
    if (r == rooms_.end()) return std::nullopt;
    auto e = r->second.find(sessionId);
    if (e == r->second.end()) return std::nullopt;
    return e->second.presence;
}

std::vector<std::shared_ptr<ChannelMember>> ChannelRegistry::members(const std::string& room) const {
    std::vector<std::shared_ptr<ChannelMember>> out;
    std::lock_guard lock(mutex_);
    auto r = rooms_.find(room);
    if (r == rooms_.end()) return out;
    for (auto& [session, entry] : r->second)
        if (auto m = entry.member.lock()) out.push_back(std::move(m));
    return out;
}

size_t ChannelRegistry::roomCount() const {
    std::lock_guard lock(mutex_);
    return rooms_.size();
}

std::string roomChannelId(const std::string& room) { return "2..." + room; }

std::string roomOfChannelId(const std::string& channelId) {
    // "2...lobby" gives "lobby", while "2..." alone has size 4 and gives an empty text, like any
    // other prefix.
    if (channelId.size() <= 4 || channelId.compare(0, 4, "2...") != 0) return {};
    return channelId.substr(4);
}

}  // namespace brightfield::hub
