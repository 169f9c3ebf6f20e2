// Writes of the storage store that name the version they expect, on a real database file:
// whichever of the object's fields change (its value only, or its read permission as well),
// the write lands exactly when the version matches, and the listing order by read permission
// follows the stored permission.
#include <gtest/gtest.h>

#include "hub/storage/database.h"
#include "hub/storage/objects.h"
#include "hub_fixture.h"

namespace {

struct VersionedCase {
    const char* name;
    int readBefore, readAfter;
    bool matching;  // the write names the stored version, else an older one
};

std::vector<std::string> listedKeys(bfh::StorageStore& store) {
    std::vector<std::string> keys;
    for (const auto& o : store.list("", "c", 10, "").objects) keys.push_back(o.key);
    return keys;
}

}  // namespace

TEST(StorageVersions, AVersionedWriteLandsOnlyOnItsVersionWhicheverFieldsChange) {
    const VersionedCase cases[] = {
        {"value only", 1, 1, true},
        {"value and read permission", 1, 2, true},
        {"read permission lowered", 2, 0, true},
        {"stale version, same permission", 1, 1, false},
        {"stale version, new permission", 1, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        bfh::Database db((dir.path() / "hub.db").string());
        bfh::StorageStore store(db);
        const std::string owner(bfh::kSystemUserId);
        // "b" sorts after "a" (read permission 1) by key; read permission 0 puts it first.
        store.write({{"c", "a", owner, R"({"n":0})", std::nullopt, 1, 0}});
        const auto first = store.write({{"c", "b", owner, R"({"n":1})", std::nullopt, c.readBefore, 0}});
        const auto second = store.write({{"c", "b", owner, R"({"n":2})", std::nullopt, c.readBefore, 0}});
        const std::string version = c.matching ? second[0].version : first[0].version;
        ASSERT_NE(first[0].version, second[0].version);

        bool rejected = false;
        std::vector<bfh::StorageAck> ack;
        try {
            ack = store.write({{"c", "b", owner, R"({"n":3})", version, c.readAfter, 0}});
        } catch (const bfh::StorageRejected&) {
            rejected = true;
        }
        EXPECT_EQ(rejected, !c.matching);
        const auto stored = store.read({{"c", "b", owner, std::nullopt}});
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].value, c.matching ? R"({"n":3})" : R"({"n":2})");
        EXPECT_EQ(stored[0].version, c.matching ? ack[0].version : second[0].version);
        const int read = c.matching ? c.readAfter : c.readBefore;
        EXPECT_EQ(stored[0].read, read);
        // The listing reads the index of (read permission, key): it must show the stored one.
        const std::vector<std::string> order =
            read < 1 ? std::vector<std::string>{"b", "a"} : std::vector<std::string>{"a", "b"};
        EXPECT_EQ(listedKeys(store), order);
        EXPECT_EQ(store.list("", "c", 10, "").objects[read < 1 ? 0 : 1].read, read);
    }
}
