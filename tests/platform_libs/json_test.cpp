/*
 * Checks the JSON helpers: writing keeps key order and survives bad UTF-8, parsing reports failure
 * through its result instead of throwing, and the member readers fall back to a default when a
 * value is absent or of the wrong type.
 */
#include "platform/io/json.h"

#include <gtest/gtest.h>

namespace {

using platform::Json;

TEST(JsonHelpers, KeepsKeyOrder) {
    Json j;
    j["room_name"] = "Story1";
    j["recipient_id"] = "Any";
    j["sender_id"] = "u1";
    j["command"] = "Invite";
    j["content"] = Json::object();
    // The keys were not added alphabetically, so a type that sorts them would fail here.
    EXPECT_EQ(
        platform::dumpJson(j),
        R"({"room_name":"Story1","recipient_id":"Any","sender_id":"u1","command":"Invite","content":{}})");
}

TEST(JsonHelpers, ParseNeverThrows) {
    EXPECT_TRUE(platform::parseJson("[1,2]"));
    EXPECT_TRUE(platform::parseJson(" {\"a\": 1} "));
    for (const char* bad : {"", "{", "{\"a\":}", "nul", "[1,]", "{} x", "\xFF"})
        EXPECT_FALSE(platform::parseJson(bad)) << bad;
    // Valid JSON is still refused when its top level is not an object.
    EXPECT_FALSE(platform::parseJsonObject("[1]"));
    EXPECT_FALSE(platform::parseJsonObject("\"text\""));
    EXPECT_TRUE(platform::parseJsonObject("{}"));
    // Very deep nesting must also end as an ordinary failure and not exhaust the stack.
    EXPECT_FALSE(platform::parseJson(std::string(100000, '[')));
}

TEST(JsonHelpers, DumpReplacesInvalidUtf8) {
    Json j = {{"name", std::string("a\xFF"
                                   "b")}};
    // The stray 0xFF byte comes out as EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(platform::dumpJson(j),
              "{\"name\":\"a\xEF\xBF\xBD"
              "b\"}");
}

TEST(JsonHelpers, MemberReadersWithDefaults) {
    auto j = *platform::parseJson(R"({"i":7,"neg":-3,"big":3000000000,"huge":18446744073709551615,
        "f":1.5,"s":"text","b":true,"n":null,"si":"7"})");
    struct IntCase {
        const char* key;
        int32_t i32;
        int64_t i64;
    };
    // Nothing is converted or truncated: 3000000000 exceeds the int32 maximum of 2147483647, so
    // getInt32 gives the default while getInt64 returns it. 18446744073709551615 is too large for
    // both, and 1.5, true and "7" do not count as integers.
    for (const auto& c : std::vector<IntCase>{{"i", 7, 7},
                                              {"neg", -3, -3},
                                              {"big", -1, 3000000000LL},
                                              {"huge", -1, -1},
                                              {"f", -1, -1},
                                              {"s", -1, -1},
                                              {"b", -1, -1},
                                              {"n", -1, -1},
                                              {"si", -1, -1},
                                              {"absent", -1, -1}}) {
        EXPECT_EQ(platform::getInt32(j, c.key, -1), c.i32) << c.key;
        EXPECT_EQ(platform::getInt64(j, c.key, -1), c.i64) << c.key;
    }
    EXPECT_EQ(platform::getString(j, "s"), "text");
    EXPECT_EQ(platform::getString(j, "i", "none"), "none");
    EXPECT_EQ(platform::getBool(j, "b"), true);
    EXPECT_EQ(platform::getBool(j, "i", false), false);
    Json notObject = Json::array({1, 2});
    EXPECT_EQ(platform::getInt32(notObject, "i", 5), 5);
    EXPECT_EQ(platform::getString(notObject, "s", "d"), "d");
}

}  // namespace
