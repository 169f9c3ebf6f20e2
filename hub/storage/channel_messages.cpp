/*
 * Stores, edits and deletes chat messages, each operation running as a write job on the database.
 * Edits and deletions match on both message id and sender, and hand back the creation time through
 * SQL's RETURNING, so no separate lookup is needed.
 */
#include "hub/storage/channel_messages.h"

namespace brightfield::hub {
namespace {

// The creation time of the row the statement found and changed, when it found one.
std::optional<int64_t> changedRow(Statement& s) {
    // The column must be read before the reset, which ends the row and frees the cached statement
    // for its next use.
    std::optional<int64_t> createTime;
    if (s.step()) createTime = s.integer(0);
    s.reset();
    return createTime;
}

}  // namespace

void ChannelMessages::add(const ChannelMessage& m) {
    db_.write([&](Connection& c) {
        auto& s = c.prepare(
            "INSERT INTO channel_messages(id,room,sender_id,username,content,create_time,update_time) "
            "VALUES(?,?,?,?,?,?,?)");
        s.bind(1, m.id).bind(2, m.room).bind(3, m.senderId).bind(4, m.username).bind(5, m.content);
        // A new message starts with its update time equal to its creation time.
        s.bind(6, m.createTime).bind(7, m.createTime);
        // No constraint flag is passed, so an id already stored raises DatabaseError instead of
        // replacing the message.
        s.step();
        s.reset();
    });
}

std::optional<int64_t> ChannelMessages::update(std::string_view id, std::string_view senderId,
                                               std::string_view username, std::string_view content,
                                               int64_t updateTime) {
    return db_.write([&](Connection& c) {
        auto& s = c.prepare(
            "UPDATE channel_messages SET content=?, username=?, update_time=? WHERE id=? AND sender_id=? "
            "RETURNING create_time");
        // Bound in the order of the SQL text, so the id and sender come last.
        s.bind(1, content).bind(2, username).bind(3, updateTime).bind(4, id).bind(5, senderId);
        return changedRow(s);
    });
}

std::optional<int64_t> ChannelMessages::remove(std::string_view id, std::string_view senderId) {
    return db_.write([&](Connection& c) {
        auto& s = c.prepare("DELETE FROM channel_messages WHERE id=? AND sender_id=? RETURNING create_time");
        s.bind(1, id).bind(2, senderId);
        return changedRow(s);
    });
}

size_t ChannelMessages::removeCreatedBefore(int64_t createdBefore, int limit) {
    // The limit sits in a subquery because SQLite accepts LIMIT directly on DELETE only in
    // specially configured builds. Without an ORDER BY, which of the old rows go first is
    // unspecified.
    return removeBatch(db_,
                       "DELETE FROM channel_messages WHERE id IN (SELECT id FROM channel_messages WHERE "
                       "create_time < ? LIMIT ?)",
                       createdBefore, limit);
}

}  // namespace brightfield::hub
