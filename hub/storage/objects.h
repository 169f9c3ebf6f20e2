#pragma once
// Storage objects as the Nakama runtime sees them: (collection, key, owner) → JSON object value,
// with a version (the MD5 of the value) for conditional writes.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hub/storage/database.h"

namespace brightfield::hub {

inline constexpr std::string_view kSystemUserId = "00000000-0000-0000-0000-000000000000";

struct StorageObject {
    std::string collection, key, userId, value, version;
    int read = 1, write = 1;
    int64_t createTime = 0, updateTime = 0;  // unix seconds
};

// A listed object as read from the database; the texts are valid during the visit only.
struct StorageObjectView {
    std::string_view collection, key, userId, value, version;
    int read = 1, write = 1;
    int64_t createTime = 0, updateTime = 0;
};

struct StorageWrite {
    std::string collection, key, userId;  // userId: the owner, kSystemUserId for the system
    std::string value;                    // JSON object text
    std::optional<std::string> version;   // "*": must not exist; other: must match
    int read = 1, write = 1;
};

struct StorageAck {
    std::string collection, key, userId, version;
};

struct StorageKey {
    std::string collection, key, userId;
    std::optional<std::string> version;  // deletes only: must match when given
};

struct StoragePage {
    std::vector<StorageObject> objects;
    std::string cursor;  // empty at the end
};

// "Storage write rejected - version check failed." and friends.
class StorageRejected : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StorageStore {
public:
    explicit StorageStore(Database& db) : db_(db) {}

    // All or nothing, in one transaction.
    std::vector<StorageAck> write(const std::vector<StorageWrite>& writes);
    // Missing objects are absent from the result.
    std::vector<StorageObject> read(const std::vector<StorageKey>& keys);
    // Ordered by read permission, then key, then owner, as the real server lists; `userId`
    // empty = every owner.
    StoragePage list(std::string_view userId, std::string_view collection, int limit,
                     std::string_view cursor);
    // The same, handing each object to `visit` straight from the database; returns the cursor.
    std::string list(std::string_view userId, std::string_view collection, int limit, std::string_view cursor,
                     const std::function<void(const StorageObjectView&)>& visit);
    void remove(const std::vector<StorageKey>& keys);
    // Deletes up to `limit` system-owned objects of the collections whose names start with
    // `prefix` that were last written before `updatedBefore` (unix seconds); returns how many.
    size_t removeUpdatedBefore(std::string_view prefix, int64_t updatedBefore, int limit);

private:
    Database& db_;
};

}  // namespace brightfield::hub
