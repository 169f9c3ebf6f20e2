/*
 * Records which sockets show a status and which users each socket follows, all behind one mutex.
 * Follows are kept twice, by session and by user, so a closing socket finds what to undo and a
 * status change finds whom to tell; both maps must change together. A status change is returned
 * with the sockets to tell, and sending is left to the caller. A session has to connect before its
 * follows are accepted.
 */
#include "hub/realtime/status.h"

namespace brightfield::hub {

void StatusRegistry::connect(const std::string& sessionId, const std::string& userId,
                             std::weak_ptr<ChannelMember> socket) {
    std::lock_guard lock(mutex_);
    sockets_[sessionId] = std::move(socket);
    follows_[sessionId].insert(userId);
    followers_[userId].insert(sessionId);
}

StatusRegistry::Change StatusRegistry::disconnect(const std::string& sessionId, const std::string& userId) {
    Change change;
    {
        std::lock_guard lock(mutex_);
        if (auto f = follows_.find(sessionId); f != follows_.end()) {
            for (const auto& user : f->second) {
                auto followers = followers_.find(user);
                if (followers == followers_.end()) continue;
                followers->second.erase(sessionId);
                if (followers->second.empty()) followers_.erase(followers);
            }
            follows_.erase(f);
        }
        sockets_.erase(sessionId);
    }
    // update locks the mutex itself and std::mutex is not recursive, so the block above has to end
    // first. The session's follows are gone by now, which keeps it out of the followers returned.
    if (auto dropped = update(sessionId, userId, {}, std::nullopt); dropped.left) change = std::move(dropped);
    return change;
}

StatusRegistry::Change StatusRegistry::update(const std::string& sessionId, const std::string& userId,
                                              const std::string& username,
                                              const std::optional<std::string>& status) {
    Change change;
    std::lock_guard lock(mutex_);
    auto& sessions = presences_[userId];
    if (auto previous = sessions.find(sessionId); previous != sessions.end()) {
        // Replacing a text fills both sides: going from "away" to "busy", left holds "away" and
        // joined "busy".
        change.left = previous->second;
        sessions.erase(previous);
    }
    if (status) {
        change.joined = StatusPresence{userId, sessionId, username, *status};
        sessions[sessionId] = *change.joined;
    }
    // The indexing above creates an entry for a user who had none, so an empty one is removed
    // here.
    if (sessions.empty()) presences_.erase(userId);
    if (change.joined || change.left) change.followers = followersOf(userId);
    return change;
}

std::vector<StatusPresence> StatusRegistry::follow(const std::string& sessionId,
                                                   const std::set<std::string>& userIds) {
    std::vector<StatusPresence> present;
    std::lock_guard lock(mutex_);
    if (!sockets_.count(sessionId)) return present;  // closed meanwhile
    auto& follows = follows_[sessionId];
    for (const auto& user : userIds) {
        // With 1023 follows and two new users, the first fits and the second ends the loop; the
        // set's sorted order decides which comes first.
        if (follows.size() >= kMaxFollows && !follows.count(user)) break;
        follows.insert(user);
        followers_[user].insert(sessionId);
        if (auto p = presences_.find(user); p != presences_.end())
            for (const auto& [session, presence] : p->second) present.push_back(presence);
    }
    return present;
}

void StatusRegistry::unfollow(const std::string& sessionId, const std::vector<std::string>& userIds) {
    std::lock_guard lock(mutex_);
    auto f = follows_.find(sessionId);
    if (f == follows_.end()) return;
    for (const auto& user : userIds) {
        f->second.erase(user);
        auto followers = followers_.find(user);
        if (followers == followers_.end()) continue;
        followers->second.erase(sessionId);
        if (followers->second.empty()) followers_.erase(followers);
    }
}

// Takes no lock, so the caller must hold mutex_. Sessions whose socket no longer exists are
// skipped.
std::vector<std::shared_ptr<ChannelMember>> StatusRegistry::followersOf(const std::string& userId) const {
    std::vector<std::shared_ptr<ChannelMember>> out;
    auto f = followers_.find(userId);
    if (f == followers_.end()) return out;
    for (const auto& session : f->second)
        if (auto s = sockets_.find(session); s != sockets_.end())
            if (auto member = s->second.lock()) out.push_back(std::move(member));
    return out;
}

}  // namespace brightfield::hub
