// The image host round trip, the analytics store and its CSV, and a hub restart.
#include "hub/images/picture.h"
#include "hub_fixture.h"
#include "pictures.h"
#include "platform/base/base64.h"
#include "platform/base/form.h"

namespace {

using platform::base64Encode;
using platform::formEncode;

// Goes with every form POST in these tests. The client id test copies it and appends to the
// copies, so the shared list itself stays const.
const bfc::Headers kForm{{"Content-Type", "application/x-www-form-urlencoded"}};

// The pixels of a picture, 8-bit RGBA, as the hub decodes them.
bfh::Pixels pixelsOf(const std::string& picture) {
    bfh::Pixels pixels;
    // EXPECT rather than ASSERT, since an ASSERT can only return from a void function. A picture
    // that fails to decode is therefore recorded as a failure and the helper still returns.
    EXPECT_TRUE(bfh::decodePicture(picture, pixels));
    return pixels;
}

TEST(ImageHost, UploadLinkDownloadSamePixelsAsPng) {
    // The public URL ends in a slash, and the links below are expected to have a single slash
    // before "i/", so the hub must not double it when it joins the two.
    TestHub hub([](bfh::Options& o) { o.publicUrl = "http://192.0.2.7:7350/"; });
    // One lossless and one lossy format, neither of them square, so that a swap of width and
    // height would show.
    for (const std::string& picture : {makePng(32, 24), makeJpeg(40, 30)}) {
        auto r =
            hub.http().request("POST", "/3/image.xml",
                               formEncode({{"image", base64Encode(picture)}, {"type", "base64"}}), kForm);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(r.body.rfind("<?xml", 0), 0u);
        EXPECT_NE(r.body.find("<data "), std::string::npos);
        std::string link = xmlText(r.body, "link");
        const std::string base = "http://192.0.2.7:7350/i/";
        // An ASSERT, because the substr calls below rely on the link being at least as long as
        // this prefix.
        ASSERT_EQ(link.rfind(base, 0), 0u) << link;
        ASSERT_EQ(link.substr(link.size() - 4), ".png");
        // The public host is only a name in the link. Cutting it off without its trailing slash
        // leaves a path such as "/i/name.png", which is then asked of the test hub itself.
        auto got = hub.http().request("GET", link.substr(std::string("http://192.0.2.7:7350").size()));
        ASSERT_EQ(got.status, 200);
        // Served as the PNG the hub wrote from the decoded pixels, whatever was uploaded.
        EXPECT_EQ(got.contentType, "image/png");
        EXPECT_EQ(got.body.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
        // Both sides go through the same decoder. A JPEG loses detail when it is made, so the
        // served PNG can only be compared with what the upload decodes to.
        const bfh::Pixels sent = pixelsOf(picture), served = pixelsOf(got.body);
        EXPECT_EQ(served.width, sent.width);
        EXPECT_EQ(served.height, sent.height);
        EXPECT_EQ(served.rgba, sent.rgba);
    }
    EXPECT_EQ(hub.http().request("GET", "/i/doesnotexist.png").status, 404);
    // "%2F" is an escaped slash, so the name would decode to "../hub.sqlite.png". It has to end as
    // an unknown picture and not as a path out of the picture folder.
    EXPECT_EQ(hub.http().request("GET", "/i/..%2Fhub.sqlite.png").status, 404);
}

TEST(ImageHost, RefusalsAreXmlWithAnErrorStatus) {
    TestHub hub([](bfh::Options& o) { o.maxImageBytes = 4096; });
    std::string big = makePng(40, 40);  // over the picture limit, within the request limit
    // Guards the "too big" case: if the PNG compressed to 4096 bytes or less, that upload would no
    // longer be over the limit.
    ASSERT_GT(big.size(), 4096u);
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"no image", formEncode({{"type", "base64"}})},
        {"not base64", formEncode({{"image", "***"}, {"type", "base64"}})},
        {"not a picture", formEncode({{"image", base64Encode("hello there")}, {"type", "base64"}})},
        {"too big", formEncode({{"image", base64Encode(big)}, {"type", "base64"}})},
        {"unsupported type", formEncode({{"image", base64Encode(makePng(2, 2))}, {"type", "url"}})},
    };
    for (const auto& c : cases) {
        auto r = hub.http().request("POST", "/3/image.xml", c.body, kForm);
        EXPECT_EQ(r.status, 400) << c.name;
        // The status alone is not enough: the body must also be XML that carries success="0" and a
        // non-empty error text.
        EXPECT_NE(r.body.find("success=\"0\""), std::string::npos) << c.name;
        EXPECT_FALSE(xmlText(r.body, "error").empty()) << c.name;
    }
    // An unescaped "+" arrives as a space and is still read as Base64.
    std::string b64 = base64Encode(makePng(5, 5));
    // The body is joined by hand so that the Base64 text goes out without form escaping.
    auto r = hub.http().request("POST", "/3/image.xml", "type=base64&image=" + b64, kForm);
    EXPECT_EQ(r.status, 200) << r.body;
}

TEST(ImageHost, ClientIdsAreCheckedWhenConfigured) {
    TestHub hub([](bfh::Options& o) { o.imageClientIds = {"0123456789abcde"}; });
    std::string body = formEncode({{"image", base64Encode(makePng(2, 2))}, {"type", "base64"}});
    auto none = hub.http().request("POST", "/3/image.xml", body, kForm);
    EXPECT_GE(none.status, 400);
    EXPECT_NE(none.body.find("<error>"), std::string::npos);
    // Both start as copies of kForm, so the three requests share body and content type and differ
    // only in the client id.
    bfc::Headers wrong = kForm, right = kForm;
    wrong.push_back({"AUTHORIZATION", "Client-ID fffffffffffffff"});
    right.push_back({"AUTHORIZATION", "Client-ID 0123456789abcde"});
    EXPECT_GE(hub.http().request("POST", "/3/image.xml", body, wrong).status, 400);
    EXPECT_EQ(hub.http().request("POST", "/3/image.xml", body, right).status, 200);
}

// One analytics form. The fields are not in the order of the CSV columns, "sport" holds a comma to
// force quoting, "avatar" is empty, and "extra" has no column and must not reach the export.
std::vector<std::pair<std::string, std::string>> record(const std::string& id, const std::string& duration) {
    return {{"language", "en"},     {"id", id},
            {"flag", "flag_jo"},    {"sport", "sport, running"},
            {"avatar", ""},         {"scenarios", "101"},
            {"rating", "4"},        {"score", "-1"},
            {"multiplayer", "1"},   {"singleplayer", "0"},
            {"duration", duration}, {"age", "2"},
            {"extra", "dropped"}};
}

// Splits at CRLF and leaves the line ends out: "a\r\nb\r\n" gives "a" and "b", with no empty row
// after them. Every row must end in CRLF, the last one too, as pos moves past the pair by adding
// 2.
std::vector<std::string> lines(const std::string& csv) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < csv.size()) {
        size_t end = csv.find("\r\n", pos);
        out.push_back(csv.substr(pos, end - pos));
        pos = end + 2;
    }
    return out;
}

TEST(Analytics, StoresFormsAndExportsTheLatestPerVisit) {
    TestHub hub;
    // visit-1 reports twice with another visit between, so the latest record per visit and the
    // full history give different exports.
    for (auto [id, duration] : {std::pair{"visit-1", "10.5"}, {"visit-2", "3"}, {"visit-1", "99.25"}})
        ASSERT_EQ(hub.http().request("POST", "/analytics", formEncode(record(id, duration)), kForm).status,
                  200);
    // A form with only a language is refused, and the row counts below show that it left no row
    // behind.
    EXPECT_EQ(hub.http().request("POST", "/analytics", formEncode({{"language", "en"}}), kForm).status, 400);

    auto latest = hub.http().request("GET", "/analytics.csv", {}, hub.operatorHeaders());
    ASSERT_EQ(latest.status, 200);
    EXPECT_EQ(latest.contentType.rfind("text/csv", 0), 0u);
    auto rows = lines(latest.body);
    // The header and one row for each of the two visits.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(
        rows[0],
        "time,id,language,flag,sport,avatar,scenarios,rating,score,multiplayer,singleplayer,duration,age");
    // Matched from the second column on, because the first holds the time of storing. visit-2
    // comes first since the latest record of visit-1 arrived after it. The ",," is the empty
    // avatar.
    EXPECT_NE(rows[1].find(",visit-2,en,flag_jo,\"sport, running\",,101,4,-1,1,0,3,2"), std::string::npos)
        << rows[1];
    EXPECT_NE(rows[2].find(",visit-1,"), std::string::npos);
    EXPECT_NE(rows[2].find(",99.25,"), std::string::npos);
    EXPECT_EQ(latest.body.find("dropped"), std::string::npos);

    auto all = lines(hub.http().request("GET", "/analytics.csv?all=1", {}, hub.operatorHeaders()).body);
    // With all=1 the first visit-1 record is back: the header and three rows, in the order they
    // were posted.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_NE(all[1].find(",10.5,"), std::string::npos);
    EXPECT_NE(all[3].find(",99.25,"), std::string::npos);
}

TEST(Restart, DataIsKeptAndClientsAuthenticateAgain) {
    TestHub hub;
    auto s = hub.device("device-restart-01");
    Json sent = hub.rpcJson(
        s, "send_hub_inbox",
        {{"room_name", "Kept"}, {"recipient_id", "Any"}, {"command", "Info"}, {"content", Json::object()}});
    auto picture = makePng(3, 3);
    auto up = hub.http().request("POST", "/3/image.xml",
                                 formEncode({{"image", base64Encode(picture)}, {"type", "base64"}}), kForm);
    std::string link = xmlText(up.body, "link");
    // Keeps only the path, so the same request can be sent before and after the restart.
    std::string path = link.substr(link.find("/i/"));
    const std::string stored = hub.http().request("GET", path).body;
    ASSERT_FALSE(stored.empty());

    hub.restart();
    // The old session is refused although its account is kept, which is why the device signs in
    // again below.
    EXPECT_EQ(hub.rpc(s, "retrieve_hub_inbox", R"({"room_name":"Kept"})").status, 401);
    auto again = hub.device("device-restart-01");
    // The same device id must lead back to the same account, or the message stored under the old
    // user id could not be listed.
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.userId, s.userId);
    Json listed =
        hub.rpcJson(again, "retrieve_hub_inbox", {{"room_name", "Kept"}, {"owner_id", again.userId}});
    // The listing's content is an object keyed by message id, so the id returned by the send is
    // looked up as a key.
    EXPECT_TRUE(listed["content"].contains(sent["message_id"].get<std::string>()));
    EXPECT_EQ(hub.http().request("GET", path).body, stored);
}

}  // namespace
