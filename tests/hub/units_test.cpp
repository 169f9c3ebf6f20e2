// Unit tests of the hub's small parts: ids and clock, picture checks, JSON <-> Lua, tokens,
// passwords, CSV cells, command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <zlib.h>
#include <lua.hpp>
#include <nlohmann/json.hpp>

#include "hub/analytics/analytics.h"
#include "hub/auth/password.h"
#include "hub/auth/tokens.h"
#include "hub/images/picture.h"
#include "hub/options.h"
#include "hub/runtime/lua_json.h"
#include "hub/runtime/runtime.h"
#include "hub/util/clock.h"
#include "hub/util/random.h"
#include "pictures.h"

namespace bfh = brightfield::hub;

TEST(Ids, RandomUuidsHaveTheUuidForm) {
    EXPECT_TRUE(bfh::isUuid(bfh::uuidV4()));
    // Length and hyphens are right and only the last character is not a hex digit, so a check of
    // the shape alone would let it through.
    EXPECT_FALSE(bfh::isUuid("00000000-0000-0000-0000-00000000000g"));
}

// Time zero has a known text, and the "Z" marks UTC, so a result in local time would differ
// wherever the zone has an offset.
TEST(Clock, Rfc3339IsUtcWithSeconds) { EXPECT_EQ(bfh::rfc3339(0), "1970-01-01T00:00:00Z"); }

TEST(Pictures, RealPngAndJpegPass) {
    // Only the bytes are handed over, so type and size must come from the data. Width and height
    // differ in both pictures to show a swap.
    auto png = bfh::inspectPicture(makePng(3, 2));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->mime, "image/png");
    EXPECT_EQ(png->width, 3);
    EXPECT_EQ(png->height, 2);
    auto jpeg = bfh::inspectPicture(makeJpeg(17, 9));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->mime, "image/jpeg");
    EXPECT_EQ(jpeg->width, 17);
    EXPECT_EQ(jpeg->height, 9);
}

TEST(Pictures, DamagedOrForeignDataFails) {
    std::string png = makePng(4, 4);
    std::string jpeg = makeJpeg(8, 8);
    std::string flipped = png;
    flipped[png.size() / 2] ^= 0x40;  // a checksum no longer matches
    std::string cutJpeg = jpeg.substr(0, jpeg.size() / 2);
    const char* cases[][2] = {{"empty", ""}, {"text", "hello, world"}, {"gif", "GIF89a\x01\x00\x01\x00"}};
    for (auto& c : cases) EXPECT_FALSE(bfh::inspectPicture(c[1])) << c[0];
    EXPECT_FALSE(bfh::inspectPicture(flipped));
    // The closing IEND chunk has no data and takes 12 bytes: 4 of length, 4 of type and 4 of
    // checksum.
    EXPECT_FALSE(bfh::inspectPicture(png.substr(0, png.size() - 12)));  // no IEND
    // Bytes after the end of the picture are refused too, even though the picture before them is
    // whole.
    EXPECT_FALSE(bfh::inspectPicture(png + "trailing"));
    EXPECT_FALSE(bfh::inspectPicture(cutJpeg));
}

TEST(Pictures, TheDeclaredSizeIsJudgedBeforeDecoding) {
    struct Case {
        const char* name;
        std::string picture;
        int64_t maxPixels;
        bool passes;
    };
    // The limit counts pixels and includes the limit itself: 40 x 40 is 1600, which passes at 1600
    // and fails at 1599; 40 x 30 is 1200.
    const Case cases[] = {
        {"a PNG at the limit", makePng(40, 40), 1600, true},
        {"a PNG one pixel over", makePng(40, 40), 1599, false},
        {"a JPEG at the limit", makeJpeg(40, 30), 1200, true},
        {"a JPEG over", makeJpeg(40, 30), 1000, false},
    };
    for (const Case& c : cases) {
        // The header reads well in every case, so a refusal on the next line comes from the pixel
        // limit and not from a damaged header.
        ASSERT_TRUE(bfh::readPictureHeader(c.picture)) << c.name;
        EXPECT_EQ(bfh::inspectPicture(c.picture, c.maxPixels).has_value(), c.passes) << c.name;
    }
    // A PNG whose header says 20000 x 20000 over the pixel data of 2 x 2: its size is read
    // from the header alone, and it is refused without being decoded.
    std::string bomb = makePng(2, 2);
    // The explicit length is needed because the text starts with zero bytes, which would otherwise
    // end it at once. 0x4E20 is 20000, with the high byte first as PNG stores it.
    const std::string side("\x00\x00\x4e\x20", 4);  // 20000
    // In a PNG the signature takes bytes 0 to 7, the IHDR length 8 to 11 and its type 12 to 15.
    // The width follows at 16, the height at 20 and the chunk's checksum at 29.
    bomb.replace(16, 4, side);
    bomb.replace(20, 4, side);
    // The checksum covers the 4 bytes of type and the 13 of data, 17 from offset 12. It is written
    // back high byte first; with the old one the picture would be refused for damage, and its size
    // would not be what is tested.
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bomb.data() + 12), 17));
    for (int i = 0; i < 4; ++i) bomb[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
    auto header = bfh::readPictureHeader(bomb);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->pixels(), 400'000'000);
    EXPECT_FALSE(bfh::inspectPicture(bomb));
    EXPECT_FALSE(bfh::readPictureHeader("not a picture"));
}

namespace {
// Owns one Lua state and closes it at the end of the scope, also when an ASSERT returns early. No
// standard libraries are opened, so the chunks run in these tests can use only the language
// itself.
struct Lua {
    lua_State* L = luaL_newstate();
    ~Lua() { lua_close(L); }
};
// Parses the text to a Lua value on top of a fresh stack and encodes that value again. What a Lua
// table cannot keep is lost on the way, such as key order, null members and the difference between
// {} and [].
std::string roundTrip(const std::string& text) {
    Lua lua;
    bfh::pushJson(lua.L, text);
    return bfh::encodeJson(lua.L, -1);
}
}  // namespace

TEST(LuaJson, RoundTripsLikeTheRealRuntime) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
        {R"([1,"two",true,false])", R"([1,"two",true,false])"},
        {R"({})", R"({})"},
        {R"([])", R"({})"},  // an empty table is an object
        {R"({"n":null,"k":1})", R"({"k":1})"},
        {R"({"f":0.5,"big":1700000000123,"neg":-3})", R"({"big":1700000000123,"f":0.5,"neg":-3})"},
        {R"("a\"b\\c\n\u00e9<>&")", R"("a\"b\\c\n\u00e9\u003c\u003e\u0026")"},
        {R"({"1":"x"})", R"({"1":"x"})"},
        {R"({"nested":{"list":[{"x":[1]}]}})", R"({"nested":{"list":[{"x":[1]}]}})"},
        // A null is a missing element: the array runs to its last value, so nulls between
        // values stay and trailing ones go; an array of nothing but nulls is an empty table.
        {R"([1,null,3])", R"([1,null,3])"},
        {R"([null,2])", R"([null,2])"},
        {R"([null,null,"x",null])", R"([null,null,"x"])"},
        {R"([null])", R"({})"},
        {R"({"a":[null,{"b":[null,[],[null,1]]}]})", R"({"a":[null,{"b":[null,{},[null,1]]}]})"},
        // Numbers as the real server writes them.
        {R"([1e-7,0.000001,1e21,-2.5e-8,123.456,1e20])",
         R"([1e-7,0.000001,1e+21,-2.5e-8,123.456,100000000000000000000])"},
    };
    for (const auto& c : cases) {
        std::string out = roundTrip(c.in);
        // \u00e9 decodes to UTF-8 and is written back as UTF-8.
        if (std::string(c.in).find("u00e9") != std::string::npos) {
            EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\xC3\xA9\\u003c\\u003e\\u0026\"");
            continue;
        }
        EXPECT_EQ(out, c.out) << c.in;
    }
}

// In these cases a whole-number key from 1 up makes the table an array, unless it is as large as
// 67108864. Other keys become object keys in text order: "-1" comes before "0", and "0" before
// "1.5". The string '1' stays an object key although it looks like a number.
TEST(LuaJson, TablesMadeInLuaEncodeLikeTheRealRuntime) {
    struct Case {
        const char* lua;
        const char* json;
    } cases[] = {
        {"return {1, nil, 3}", "[1,null,3]"},
        {"local t = {} t[3] = 'c' return t", R"([null,null,"c"])"},
        {"local t = {1, 2, 3} t[3] = nil return t", "[1,2]"},
        {"return {10, 20, name = 'dropped'}", "[10,20]"},  // an array keeps only its elements
        {"return {[0] = 'a', [-1] = 'b', [1.5] = 'c'}", R"({"-1":"b","0":"a","1.5":"c"})"},
        {"return {[67108864] = 'x'}", R"({"67108864":"x"})"},  // past the array part
        {"return {['1'] = 'text key'}", R"({"1":"text key"})"},
        {"return {}", "{}"},
        {"return {10, [{}] = 'x', [1 / 0] = 'y'}", "[10]"},  // keys an object could not hold
        {"return {[true] = 't', [2.5] = 'f', b = 1}", R"({"2.5":"f","b":1,"true":"t"})"},
    };
    for (const auto& c : cases) {
        Lua lua;
        // A result of 0 means that the chunk ran. Its return value is then on top of the stack,
        // where index -1 finds it, so each chunk must return exactly one value.
        ASSERT_EQ(luaL_dostring(lua.L, c.lua), 0) << c.lua;
        EXPECT_EQ(bfh::encodeJson(lua.L, -1), c.json) << c.lua;
    }
    // A few values far apart would make millions of nulls: refused, not written.
    Lua lua;
    // The key is below the 67108864 that became an object key above, so this table counts as an
    // array, and writing it would take 59,999,999 nulls before the single value.
    ASSERT_EQ(luaL_dostring(lua.L, "return {[60000000] = 1}"), 0);
    EXPECT_THROW(bfh::encodeJson(lua.L, -1), bfh::JsonError);
}

TEST(LuaJson, ObjectsOfManyKeysEncodeEveryValueInKeyOrder) {
    // More keys than the encoder keeps values for on the Lua stack, nested, written in reverse.
    Lua lua;
    // Adding 1000 gives every key four digits, k1001 to k1150, so that text order equals number
    // order. Without it "k10" would sort before "k2" and the loop below could not build the
    // expected text by counting.
    ASSERT_EQ(luaL_dostring(lua.L,
                            "local t = {} for i = 150, 1, -1 do "
                            "t['k' .. (1000 + i)] = {i, {v = 'x' .. i}} end "
                            "return {outer = t, last = true}"),
              0);
    // "last" sorts before "outer", although the chunk names it second. The loop then adds entries
    // such as "k1001":[1,{"v":"x1"}].
    std::string expected = R"({"last":true,"outer":{)";
    for (int i = 1; i <= 150; ++i) {
        if (i > 1) expected += ',';
        expected += "\"k" + std::to_string(1000 + i) + "\":[" + std::to_string(i) + R"(,{"v":"x)" +
                    std::to_string(i) + "\"}]";
    }
    expected += "}}";
    EXPECT_EQ(bfh::encodeJson(lua.L, -1), expected);
    // Only the table itself is left: whatever the encoder pushed for keys and values must be
    // popped again.
    EXPECT_EQ(lua_gettop(lua.L), 1);
}

TEST(LuaJson, RefusesWhatJsonCannotHold) {
    Lua lua;
    for (const char* bad : {"{", "[1,]", "nul", "{\"a\":1} x", ""})
        EXPECT_THROW(bfh::pushJson(lua.L, bad), bfh::JsonError) << bad;
    // A refused text must leave nothing half built on the stack, even when the error comes after a
    // value was already read, as in "[1,]".
    EXPECT_EQ(lua_gettop(lua.L), 0);
    // The brackets are balanced, so the grammar is fine and only the depth of 200 can be the
    // reason for the refusal.
    std::string deep(200, '[');
    EXPECT_THROW(bfh::pushJson(lua.L, deep + std::string(200, ']')), bfh::JsonError);
    // A table that contains itself has no end, so the encoder must give up with an error. The
    // chunk returns nothing, which is why the table is fetched as a global.
    luaL_dostring(lua.L, "t = {} t.self = t");
    lua_getglobal(lua.L, "t");
    EXPECT_THROW(bfh::encodeJson(lua.L, -1), bfh::JsonError);
    // Each value is pushed right before it is encoded, so -1 names it whatever the earlier checks
    // left below.
    lua_pushcfunction(lua.L, [](lua_State*) { return 0; });
    EXPECT_THROW(bfh::encodeJson(lua.L, -1), bfh::JsonError);
    lua_pushnumber(lua.L, 0.0 / 0.0);
    EXPECT_THROW(bfh::encodeJson(lua.L, -1), bfh::JsonError);
}

// The reader takes the common text itself and leaves the rest to the full parser: both must
// agree on every edge of JSON's grammar and of UTF-8.
TEST(LuaJson, ReadsTheEdgesOfJsonAsTheFullParserDoes) {
    struct Case {
        std::string in, out;
    } accepted[] = {
        {" {\"a\" :\t[ 1 ,\r\n2 ] } ", R"({"a":[1,2]})"},
        {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        {R"("\u0041\/\b\f\r\t")", R"("A/\u0008\u000c\r\t")"},
        {"\"caf\xC3\xA9 \xE2\x82\xAC\"", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
        {"-0", "0"},
        {"[1E2,1e+2,2.5E-1,-12.75]", "[100,100,0.25,-12.75]"},
        {"[123456789012345,1234567890123456,12345678901234567890]",
         "[123456789012345,1234567890123456,12345678901234567168]"},
        {R"({"a":1,"a":2})", R"({"a":2})"},
        {R"({"x":null,"y":[null,false]})", R"({"y":[null,false]})"},
    };
    for (const auto& c : accepted) {
        // Keeps the table honest: each text must be valid for the full parser before the hub's
        // reader is measured against it.
        ASSERT_TRUE(nlohmann::json::accept(c.in)) << c.in;
        EXPECT_EQ(roundTrip(c.in), c.out) << c.in;
    }
    // The last groups are about Unicode: a high surrogate alone, a low one alone, and a high one
    // followed by a plain letter. Then, as raw bytes, a control character, an overlong slash (C0
    // AF), an encoded surrogate (ED A0 80), a code point above U+10FFFF (F4 90 80 80), a sequence
    // cut short, and a byte that UTF-8 does not use.
    const std::string refused[] = {
        "01",
        "1.",
        ".5",
        "+1",
        "1e",
        "-",
        "[1 2]",
        R"({"a" 1})",
        R"({"a":1,})",
        R"({"a":1}})",
        "tru",
        "nulll",
        R"("abc)",
        R"("\ud800")",
        R"("\udc00")",
        R"("\ud800\u0041")",
        R"("\x")",
        R"("\u12")",
        "\"\x01\"",
        "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xE2\x82\"",
        "\"\xFF\"",
    };
    // One state serves all refused texts, and the stack is looked at after each, so a leftover is
    // reported with the text that caused it.
    Lua lua;
    for (const auto& bad : refused) {
        ASSERT_FALSE(nlohmann::json::accept(bad)) << bad;
        EXPECT_THROW(bfh::pushJson(lua.L, bad), bfh::JsonError) << bad;
        EXPECT_EQ(lua_gettop(lua.L), 0) << bad;
    }
}

TEST(LuaErrors, PositionsAreStripped) {
    EXPECT_EQ(bfh::stripLuaPosition("/srv/modules/hub_inbox.lua:12: boom"), "boom");
    // Only the position goes: a source name, a line number and the colon after it. Later colons
    // belong to the message, so "x: y" stays whole, and "plain: message" has no line number and is
    // not cut.
    EXPECT_EQ(bfh::stripLuaPosition("...long/path/hub_inbox.lua:3: x: y"), "x: y");
    EXPECT_EQ(bfh::stripLuaPosition("[string \"chunk\"]:1: bad"), "bad");
    EXPECT_EQ(bfh::stripLuaPosition("plain: message"), "plain: message");
}

TEST(Tokens, SignedExpiringAndSeparate) {
    bfh::TokenService tokens("secret-of-test", 60, 3600);
    auto t = tokens.issueToken("uid-1", "name", {{"k", "v"}});
    auto claims = tokens.verifyToken(t);
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->userId, "uid-1");
    EXPECT_EQ(claims->vars.at("k"), "v");
    // The two kinds are not interchangeable: an ordinary token is no refresh token, even from the
    // same service and before it expires.
    EXPECT_FALSE(tokens.verifyRefreshToken(t));
    EXPECT_TRUE(tokens.verifyRefreshToken(tokens.issueRefreshToken("uid-1", "name", {})));
    std::string tampered = t;
    // Flips the lowest bit of the third character after the first dot and leaves the rest as
    // issued, so the signature no longer fits the content.
    tampered[tampered.find('.') + 3] ^= 1;
    EXPECT_FALSE(tokens.verifyToken(tampered));
    // A restart (a new service with the same secret) invalidates earlier tokens.
    bfh::TokenService restarted("secret-of-test", 60, 3600);
    EXPECT_FALSE(restarted.verifyToken(t));
}

TEST(Passwords, HashAndVerify) {
    std::string stored = bfh::hashPassword("correct horse");
    EXPECT_TRUE(bfh::verifyPassword("correct horse", stored));
    EXPECT_FALSE(bfh::verifyPassword("correct horsE", stored));
    // A stored text that is not a hash at all counts as a wrong password and does not throw.
    EXPECT_FALSE(bfh::verifyPassword("x", "garbage"));
    EXPECT_NE(bfh::hashPassword("correct horse"), stored);  // salted
}

TEST(Csv, CellsAreQuotedAndDefused) {
    EXPECT_EQ(bfh::csvCell("plain"), "plain");
    EXPECT_EQ(bfh::csvCell("a,b"), "\"a,b\"");
    EXPECT_EQ(bfh::csvCell("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(bfh::csvCell("=HYPERLINK(1)"), "'=HYPERLINK(1)");
    // A leading minus alone does not make a formula: "-2" is a number and must stay one in the
    // export, while "-2+3" would be calculated and gets the quote mark.
    EXPECT_EQ(bfh::csvCell("-2"), "-2");
    EXPECT_EQ(bfh::csvCell("-2+3"), "'-2+3");
}

// Whatever separator a spreadsheet splits the text on (comma, semicolon, tab), no piece of it
// starts a formula: each such piece gets its own leading "'"; plain numbers stay numbers.
TEST(Csv, NoPartOfACellStartsAFormulaWhateverTheSeparator) {
    // Marking comes per piece and quoting per cell, so "x,=1+1" needs both. "a;+cmd;@SUM(A1);-2+3"
    // has four pieces, of which all but "a" are marked. A plain number here is a sign, digits and
    // a point, so "-1e5" and "-inf" are marked, and signs inside a piece, as in "a=b", are left
    // alone.
    const struct {
        const char* value;
        const char* cell;
    } cases[] = {
        {"x;=1+1", "x;'=1+1"},
        {"x,=1+1", "\"x,'=1+1\""},
        {"x\t=1+1", "x\t'=1+1"},
        {"a;+cmd;@SUM(A1);-2+3", "a;'+cmd;'@SUM(A1);'-2+3"},
        {"=a;=b", "'=a;'=b"},
        {"\t=x", "'\t'=x"},
        {"\rx", "\"'\rx\""},
        {"@", "'@"},
        {"-3", "-3"},
        {"+2.5", "+2.5"},
        {"a;-3;b", "a;-3;b"},
        {"-3;=1", "-3;'=1"},
        {"-", "'-"},
        {"-1e5", "'-1e5"},
        {"-inf", "'-inf"},
        {"a=b;c-d", "a=b;c-d"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(bfh::csvCell(c.value), c.cell) << c.value;
}

TEST(CommandLine, FlagsAndErrors) {
    auto cl = bfh::parseCommandLine({"--listen", "0.0.0.0:0", "--data", "d", "--server-key", "k2",
                                     "--token-lifetime", "5", "--inbox-max-age", "9", "--client-id", "abc"});
    // The parser reports problems as text and does not throw; an empty error means that the
    // options can be used.
    ASSERT_TRUE(cl.error.empty()) << cl.error;
    EXPECT_EQ(cl.options.listenAddress, "0.0.0.0");
    // Port 0 is accepted. To the system it means "pick a free port".
    EXPECT_EQ(cl.options.port, 0);
    EXPECT_EQ(cl.options.serverKey, "k2");
    EXPECT_EQ(cl.options.tokenLifetime, 5);
    EXPECT_EQ(cl.options.inboxMaxAge, 9);
    EXPECT_EQ(cl.options.imageClientIds, std::vector<std::string>{"abc"});
    // Each line has a single fault: an address without a port, a lifetime of zero, an unknown
    // flag, a flag without its value, and an empty key.
    for (auto bad : std::vector<std::vector<std::string>>{{"--listen", "nope"},
                                                          {"--token-lifetime", "0"},
                                                          {"--bogus", "1"},
                                                          {"--data"},
                                                          {"--server-key", ""}})
        EXPECT_FALSE(bfh::parseCommandLine(bad).error.empty()) << bad[0];
    EXPECT_TRUE(bfh::parseCommandLine({"--help"}).help);
}

TEST(CommandLine, RetentionDaysOperatorKeyAndErase) {
    auto cl = bfh::parseCommandLine({"--keep-pictures-days", "3", "--keep-analytics-days", "30"});
    ASSERT_TRUE(cl.error.empty()) << cl.error;
    EXPECT_EQ(cl.options.keepPicturesDays, 3);
    EXPECT_EQ(cl.options.keepAnalyticsDays, 30);
    // With no arguments at all the parser still succeeds and gives the defaults, here 7 and 90
    // days.
    EXPECT_EQ(bfh::parseCommandLine({}).options.keepPicturesDays, 7);
    EXPECT_EQ(bfh::parseCommandLine({}).options.keepAnalyticsDays, 90);

    // "erase" is a command word and not a flag, but ordinary options such as --data are still read
    // after it.
    auto erase = bfh::parseCommandLine({"erase", "--visit", "visit-7", "--data", "d"});
    ASSERT_TRUE(erase.error.empty()) << erase.error;
    EXPECT_TRUE(erase.erase);
    EXPECT_EQ(erase.eraseVisit, "visit-7");
    EXPECT_EQ(erase.options.dataDir, "d");
    // A keeping time must be a number of at least one day. Erasing needs a visit that is not
    // empty, and --visit has no meaning without the command.
    for (auto bad : std::vector<std::vector<std::string>>{{"--keep-pictures-days", "0"},
                                                          {"--keep-analytics-days", "x"},
                                                          {"erase"},
                                                          {"erase", "--visit", ""},
                                                          {"--visit", "v"}})
        EXPECT_FALSE(bfh::parseCommandLine(bad).error.empty()) << bad[0];

    // A fresh UUID in the name keeps test runs at the same time from writing to each other's file.
    const auto file = std::filesystem::temp_directory_path() / ("bf-hub-settings-" + bfh::uuidV4());
    {
        // The inner scope closes the stream, so the text is on disk before the parser opens the
        // file.
        std::ofstream out(file);
        out << "[hub]\noperator_key = \"from-the-settings\"\nkeep_pictures_days = 2\n"
               "keep_analytics_days = 14\n";
    }
    auto fromFile = bfh::parseCommandLine({"--settings", file.string()});
    // From here on only EXPECT is used, so a failed check does not return before the file is
    // removed.
    EXPECT_TRUE(fromFile.error.empty()) << fromFile.error;
    EXPECT_EQ(fromFile.options.operatorKey, "from-the-settings");
    EXPECT_EQ(fromFile.options.keepPicturesDays, 2);
    EXPECT_EQ(fromFile.options.keepAnalyticsDays, 14);
    {
        // Opening the file again empties it, so the zero is the only setting left and the only
        // reason for an error.
        std::ofstream out(file);
        out << "[hub]\nkeep_pictures_days = 0\n";
    }
    EXPECT_FALSE(bfh::parseCommandLine({"--settings", file.string()}).error.empty());
    std::filesystem::remove(file);
}

TEST(CommandLine, LimitsFromTheSettings) {
    const bfh::Options defaults = bfh::parseCommandLine({}).options;
    EXPECT_EQ(defaults.maxPixels, 4'000'000);
    EXPECT_EQ(defaults.headerTimeout, 5);
    EXPECT_EQ(defaults.writeTimeout, 5);
    const auto file = std::filesystem::temp_directory_path() / ("bf-hub-limits-" + bfh::uuidV4());
    // Writes the text over the file's old content and parses it. The stream is a temporary that
    // closes at the end of its statement, before the file is read.
    auto parse = [&](const std::string& text) {
        std::ofstream(file) << text;
        return bfh::parseCommandLine({"--settings", file.string()});
    };
    // The pixel limit belongs to [image_host] and the rest to [hub]. The values differ from the
    // defaults above, so a setting that was not read would show.
    auto cl = parse(
        "[image_host]\nmax_pixels = 1000000\n[hub]\nmax_connections = 50\nheader_timeout = 2\n"
        "body_timeout = 9\nidle_timeout = 11\nwrite_timeout = 3\nmax_sockets_per_user = 2\n"
        "max_rooms_per_socket = 5\n");
    ASSERT_TRUE(cl.error.empty()) << cl.error;
    const bfh::Options& o = cl.options;
    EXPECT_EQ(o.maxPixels, 1'000'000);
    EXPECT_EQ(o.maxConnections, 50);
    EXPECT_EQ(o.headerTimeout, 2);
    EXPECT_EQ(o.bodyTimeout, 9);
    EXPECT_EQ(o.idleTimeout, 11);
    EXPECT_EQ(o.writeTimeout, 3);
    EXPECT_EQ(o.maxSocketsPerUser, 2);
    EXPECT_EQ(o.maxRoomsPerSocket, 5);
    // Settings follow the same rule as flags: zero, a negative number, or text where a number
    // belongs is an error and is not replaced by the default.
    for (const char* bad : {"[image_host]\nmax_pixels = 0\n", "[hub]\nwrite_timeout = 0\n",
                            "[hub]\nmax_connections = \"many\"\n", "[hub]\nheader_timeout = -1\n"})
        EXPECT_FALSE(parse(bad).error.empty()) << bad;
    std::filesystem::remove(file);
}
