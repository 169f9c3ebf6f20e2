/*
 * Keeps versioned objects in the SQLite table storage. Each change runs as one Database::write
 * job, so a StorageRejected thrown inside it rolls back the whole batch, while reads lease a
 * pooled connection and stay out of the write queue. Conditional writes and deletes put the
 * expected version into the statement itself and then ask changes() whether it held. Prepared
 * statements are cached per connection and reused by later calls, so the methods reset them after
 * use.
 */
#include "hub/storage/objects.h"

#include <openssl/evp.h>

#include "hub/util/clock.h"
#include "platform/base/base64.h"
#include "platform/base/hex.h"

namespace brightfield::hub {
namespace {

// EVP_Digest sets length to the 16 bytes MD5 fills of the larger buffer, which gives 32 hex
// digits.
std::string md5Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    return platform::hexEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// Reads columns by position, so a SELECT feeding it must list them in exactly this order. text()
// returns owned strings, so the object outlives the next step.
StorageObject rowToObject(const Statement& s) {
    StorageObject o;
    o.collection = s.text(0);
    o.key = s.text(1);
    o.userId = s.text(2);
    o.value = s.text(3);
    o.version = s.text(4);
    o.read = int(s.integer(5));
    o.write = int(s.integer(6));
    o.createTime = s.integer(7);
    o.updateTime = s.integer(8);
    return o;
}

}  // namespace

// Acks come back in input order, and only after the commit. Later writes in a batch see earlier
// ones: two "*" writes of the same object make the second fail, which undoes both.
std::vector<StorageAck> StorageStore::write(const std::vector<StorageWrite>& writes) {
    if (writes.empty()) return {};
    // The versions first, outside the writer's turn.
    std::vector<StorageAck> acks;
    acks.reserve(writes.size());
    for (const auto& w : writes) acks.push_back({w.collection, w.key, w.userId, md5Hex(w.value)});
    db_.write([&](Connection& c) {
        // One timestamp serves the whole batch.
        const int64_t now = unixSeconds();
        for (size_t i = 0; i < writes.size(); ++i) {
            const StorageWrite& w = writes[i];
            const std::string& version = acks[i].version;
            // One statement each: a write that must not find the object inserts it or does
            // nothing, one that must find its version updates it or does nothing.
            const bool absent = w.version && *w.version == "*";
            // A missing or empty version means an unconditional upsert, "*" means insert only, and
            // anything else must equal the stored version.
            const bool matching = w.version && !w.version->empty() && !absent;
            if (matching) {
                // The statement cache is keyed by the pointer, not the text, so pass string
                // literals here rather than SQL built at run time.
                auto& u = c.prepare(
                    "UPDATE storage SET value=?4, version=?5, read=?6, write=?7, update_time=?8 "
                    "WHERE collection=?1 AND key=?2 AND user_id=?3 AND version=?9");
                u.bind(1, w.collection).bind(2, w.key).bind(3, w.userId).bind(4, w.value).bind(5, version);
                u.bind(6, int64_t(w.read)).bind(7, int64_t(w.write)).bind(8, now).bind(9, *w.version);
                u.step();
                u.reset();
            } else {
                auto& u = c.prepare(
                    absent
                        ? "INSERT INTO "
                          "storage(collection,key,user_id,value,version,read,write,create_time,update_time) "
                          "VALUES(?,?,?,?,?,?,?,?,?) ON CONFLICT(collection,key,user_id) DO NOTHING"
                        : "INSERT INTO "
                          "storage(collection,key,user_id,value,version,read,write,create_time,update_time) "
                          "VALUES(?,?,?,?,?,?,?,?,?) ON CONFLICT(collection,key,user_id) DO UPDATE SET "
                          "value=excluded.value, version=excluded.version, read=excluded.read, "
                          "write=excluded.write, update_time=excluded.update_time");
                // The time is bound twice, as create_time and update_time. The upsert's update
                // list leaves out create_time, so an overwritten object keeps its original one.
                u.bind(1, w.collection).bind(2, w.key).bind(3, w.userId).bind(4, w.value).bind(5, version);
                u.bind(6, int64_t(w.read)).bind(7, int64_t(w.write)).bind(8, now).bind(9, now);
                u.step();
                u.reset();
            }
            // No changed row means the condition did not hold: the object existed already, was
            // missing or had another version. Throwing out of the job also rolls back the batch's
            // earlier writes.
            if ((absent || matching) && c.changes() == 0)
                throw StorageRejected("Storage write rejected - version check failed.");
        }
    });
    return acks;
}

// Results follow the order of the keys, but missing objects leave no gap, so match them by key and
// not by index. A repeated key yields its object twice, and the version in a key is ignored. No
// transaction spans the lookups, so a write may commit between two of them.
std::vector<StorageObject> StorageStore::read(const std::vector<StorageKey>& keys) {
    std::vector<StorageObject> out;
    if (keys.empty()) return out;
    auto c = db_.acquire();
    auto& q = c->prepare(
        "SELECT collection,key,user_id,value,version,read,write,create_time,update_time FROM storage "
        "WHERE collection=? AND key=? AND user_id=?");
    for (const auto& k : keys) {
        // SQLite refuses new bindings while a statement still stands on a row, as it does after
        // the previous key was found.
        q.reset();
        q.bind(1, k.collection).bind(2, k.key).bind(3, k.userId);
        if (q.step()) out.push_back(rowToObject(q));
    }
    // Ends the read before the connection goes back to the pool; an open one would pin its WAL
    // snapshot and hold up checkpoints.
    q.reset();
    return out;
}

// Copies every view into owned strings, because the views die when the visit ends.
StoragePage StorageStore::list(std::string_view userId, std::string_view collection, int limit,
                               std::string_view cursor) {
    StoragePage page;
    page.cursor = list(userId, collection, limit, cursor, [&](const StorageObjectView& v) {
        page.objects.push_back({std::string(v.collection), std::string(v.key), std::string(v.userId),
                                std::string(v.value), std::string(v.version), v.read, v.write, v.createTime,
                                v.updateTime});
    });
    return page;
}

// Pages by position in the sort order instead of by offset, so objects added or removed before the
// cursor do not shift the next page. The visitor runs while the connection is leased and the read
// is open.
std::string StorageStore::list(std::string_view userId, std::string_view collection, int limit,
                               std::string_view cursor,
                               const std::function<void(const StorageObjectView&)>& visit) {
    // The cursor names the last object handed out: its read permission, key and owner.
    int64_t afterRead = 0;
    std::string afterKey, afterUser;
    bool hasCursor = false;
    if (!cursor.empty()) {
        auto decoded = platform::base64UrlDecode(cursor);
        // For "1\nprofile\nabc" the breaks are at 1 and 9, giving read permission 1, key "profile"
        // and owner "abc". Failed decoding becomes npos and carries through to the check below,
        // which then stops before it dereferences decoded.
        size_t first = decoded ? decoded->find('\n') : std::string::npos;
        size_t second = first == std::string::npos ? first : decoded->find('\n', first + 1);
        if (second == std::string::npos || first != 1 || (*decoded)[0] < '0' || (*decoded)[0] > '2')
            throw StorageRejected("Malformed cursor was used.");
        afterRead = (*decoded)[0] - '0';
        afterKey = decoded->substr(first + 1, second - first - 1);
        afterUser = decoded->substr(second + 1);
        hasCursor = true;
    }
    auto c = db_.acquire();
    // The real server's order: by read permission, then key, then owner. Four statements, so that
    // each can seek the listing index (collection, read, key, user_id).
    Statement* q;
    if (userId.empty() && !hasCursor) {
        q = &c->prepare(
            "SELECT collection,key,user_id,value,version,read,write,create_time,update_time FROM storage "
            "WHERE collection=?1 ORDER BY read, key, user_id LIMIT ?5");
    } else if (userId.empty()) {
        q = &c->prepare(
            "SELECT collection,key,user_id,value,version,read,write,create_time,update_time FROM storage "
            "WHERE collection=?1 AND (read, key, user_id) > (?2, ?3, ?4) ORDER BY read, key, user_id LIMIT "
            "?5");
    } else if (!hasCursor) {
        q = &c->prepare(
            "SELECT collection,key,user_id,value,version,read,write,create_time,update_time FROM storage "
            "WHERE collection=?1 AND user_id=?6 ORDER BY read, key, user_id LIMIT ?5");
    } else {
        q = &c->prepare(
            "SELECT collection,key,user_id,value,version,read,write,create_time,update_time FROM storage "
            "WHERE collection=?1 AND user_id=?6 AND (read, key, user_id) > (?2, ?3, ?4) ORDER BY read, key, "
            "user_id LIMIT ?5");
    }
    q->bind(1, collection);
    if (hasCursor) q->bind(2, afterRead).bind(3, afterKey).bind(4, afterUser);
    // Only the statements with an owner filter have a ?6; binding it on the others would be out of
    // range.
    if (!userId.empty()) q->bind(6, userId);
    // Asks for one row more than the page holds, to learn whether another page follows. Widening
    // before adding keeps the largest int from overflowing.
    q->bind(5, int64_t(limit) + 1);
    int count = 0;
    int lastRead = 0;
    std::string lastKey, lastUser, next;
    try {
        while (q->step()) {
            // With a limit of 2 and three matches, the third row is not visited; it only causes a
            // cursor naming the second. With exactly two matches the loop ends by itself and the
            // cursor stays empty.
            if (count == limit) {
                next = platform::base64UrlEncode(std::to_string(lastRead) + "\n" + lastKey + "\n" + lastUser);
                break;
            }
            StorageObjectView v{q->view(0),         q->view(1),    q->view(2),
                                q->view(3),         q->view(4),    int(q->integer(5)),
                                int(q->integer(6)), q->integer(7), q->integer(8)};
            // The position is copied because the views do not survive the next step, which is when
            // the cursor gets built.
            lastRead = v.read;
            lastKey.assign(v.key);
            lastUser.assign(v.userId);
            visit(v);
            ++count;
        }
    } catch (...) {
        // The visitor may throw, and the cached statement must not return to the pool in the
        // middle of a read.
        q->reset();
        throw;
    }
    q->reset();
    return next;
}

// Deleting a missing object without a version is not an error. With a version it is, and it
// restores what the batch had already deleted. "*" has no special meaning here.
void StorageStore::remove(const std::vector<StorageKey>& keys) {
    if (keys.empty()) return;
    db_.write([&](Connection& c) {
        for (const auto& k : keys) {
            // A delete with a version removes the object only while it still has that version,
            // in one statement: of two deletes of one object, exactly one removes it.
            const bool conditional = k.version && !k.version->empty();
            auto& d =
                c.prepare(conditional ? "DELETE FROM storage WHERE collection=? AND key=? AND user_id=? AND "
                                        "version=?"
                                      : "DELETE FROM storage WHERE collection=? AND key=? AND user_id=?");
            d.bind(1, k.collection).bind(2, k.key).bind(3, k.userId);
            if (conditional) d.bind(4, *k.version);
            d.step();
            d.reset();
            if (conditional && c.changes() == 0)
                throw StorageRejected(
                    "Storage delete rejected - not found, version check failed, or permission denied.");
        }
    });
}

size_t StorageStore::removeUpdatedBefore(std::string_view prefix, int64_t updatedBefore, int limit) {
    // An empty prefix has no last byte to raise, and SQLite takes a negative LIMIT as no limit at
    // all.
    if (prefix.empty() || limit < 1) return 0;
    // Every name starting with the prefix sorts between the prefix and the prefix with its last
    // byte raised by one, so the primary key's order finds them without a scan.
    std::string end(prefix);
    // For the prefix "tmp" the range is from "tmp" up to but not including "tmq".
    end.back() = char(static_cast<unsigned char>(end.back()) + 1);
    size_t removed = 0;
    db_.write([&](Connection& c) {
        // The limit sits in a subquery because SQLite accepts DELETE ... LIMIT only when built
        // with that option.
        auto& d = c.prepare(
            "DELETE FROM storage WHERE (collection, key, user_id) IN (SELECT collection, key, user_id FROM "
            "storage "
            "WHERE collection >= ? AND collection < ? AND user_id = ? AND update_time < ? LIMIT ?)");
        d.bind(1, prefix).bind(2, end).bind(3, kSystemUserId).bind(4, updatedBefore).bind(5, int64_t(limit));
        d.step();
        d.reset();
        // Read inside the job, while no other write can use the connection and replace the count.
        removed = size_t(c.changes());
    });
    return removed;
}

}  // namespace brightfield::hub
