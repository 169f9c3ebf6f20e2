// Statuses: "status_update" sets or drops the socket's status, "status_follow" and
// "status_unfollow" choose whose status changes the socket hears, with the real server's
// replies and errors.
#include <set>

#include "hub/realtime/handlers.h"
#include "hub/realtime/socket_session.h"
#include "hub/util/random.h"

namespace brightfield::hub::realtime {
namespace {

constexpr size_t kMaxStatusBytes = 2048;
constexpr std::string_view kSystemUser = "00000000-0000-0000-0000-000000000000";

// The texts of the body's array `name`; false when it holds anything else.
bool texts(const Message& m, const char* name, std::vector<std::string>& out) {
    // A missing or null field counts as an empty list. On a false return `out` may already hold
    // the texts before the bad element, so callers must not use it.
    auto it = m.body.find(name);
    if (it == m.body.end() || it->is_null()) return true;
    if (!it->is_array()) return false;
    for (const auto& v : *it) {
        if (!v.is_string()) return false;
        out.push_back(v.get<std::string>());
    }
    return true;
}

// Dropping a status that was never set changes nothing, and then no event is sent.
void tellFollowers(SocketSession& session, const StatusRegistry::Change& change) {
    if (change.joined || change.left) session.broadcast(change.followers, statusPresenceEvent(change));
}

}  // namespace

// A missing or null "status" drops the status, while an empty text still sets one.
void statusUpdate(const Message& m) {
    std::optional<std::string> status;
    if (auto it = m.body.find("status"); it != m.body.end() && !it->is_null()) {
        if (!it->is_string()) return m.error(kBadInput, "Invalid status");
        status = it->get<std::string>();
        // The size is counted in bytes: 2048 pass, 2049 are refused.
        if (status->size() > kMaxStatusBytes)
            return m.error(kBadInput, "Status must be 2048 characters or less");
    }
    SocketSession& session = m.session;
    auto change = session.statuses().update(session.sessionId(), session.claims().userId,
                                            session.claims().username, status);
    // The socket follows its own user and so gets the event too; replying first puts the answer
    // ahead of it.
    m.reply();
    tellFollowers(session, change);
}

void statusFollow(const Message& m) {
    std::vector<std::string> ids, names;
    if (!texts(m, "user_ids", ids)) return m.error(kBadInput, "Invalid user identifier");
    if (!texts(m, "usernames", names)) return m.error(kBadInput, "Invalid username");
    SocketSession& session = m.session;
    const auto& self = session.claims();
    // Only users that exist, never the caller nor the system user.
    std::set<std::string> follow;
    // Every id and name is checked before the first lookup, so one malformed entry refuses the
    // whole request and no follow is added.
    for (const auto& id : ids) {
        if (!isUuid(id)) return m.error(kBadInput, "Invalid user identifier");
    }
    for (const auto& name : names) {
        if (name.empty()) return m.error(kBadInput, "Invalid username");
    }
    // Unknown users are skipped without an error. The set merges a user given both by id and by
    // name.
    for (const auto& id : ids)
        if (id != self.userId && id != kSystemUser && session.accounts().find(id)) follow.insert(id);
    for (const auto& name : names) {
        if (name == self.username) continue;
        // The account found is compared by id as well, since the test above only compares the name
        // as it was sent.
        if (auto account = session.accounts().findByUsername(name);
            account && account->userId != self.userId && account->userId != kSystemUser)
            follow.insert(account->userId);
    }
    Json status = Json::object();
    // Users without a status are followed too, but only existing presences come back; with none,
    // the reply has no "presences" field.
    auto present = session.statuses().follow(session.sessionId(), follow);
    if (!present.empty()) {
        Json presences = Json::array();
        for (const auto& p : present) presences.push_back(statusPresenceJson(p));
        status["presences"] = std::move(presences);
    }
    m.reply("status", std::move(status));
}

void statusUnfollow(const Message& m) {
    std::vector<std::string> ids;
    if (!texts(m, "user_ids", ids)) return m.error(kBadInput, "Invalid user identifier");
    SocketSession& session = m.session;
    // Ids are collected first, so a malformed one late in the list leaves all follows as they
    // were. The registry would remove the socket's own user if asked, which makes the filter below
    // necessary.
    std::vector<std::string> unfollow;
    for (const auto& id : ids) {
        if (!isUuid(id)) return m.error(kBadInput, "Invalid user identifier");
        if (id != session.claims().userId) unfollow.push_back(id);  // a socket always follows its own user
    }
    session.statuses().unfollow(session.sessionId(), unfollow);
    m.reply();
}

}  // namespace brightfield::hub::realtime
