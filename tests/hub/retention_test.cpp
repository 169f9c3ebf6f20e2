// What the hub keeps of a visit and for how long: pictures and analytics records past their
// days are removed (exactly those, a batch at a time), one visit is erased on the operator's
// request and nothing else is, and a picture is kept only as the PNG the hub wrote from its
// pixels, under an id too long to guess, served private and not to be sniffed.
#include <array>
#include <cctype>
#include <chrono>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "hub/images/picture.h"
#include "hub/services/retention.h"
#include "hub/storage/database.h"
#include "hub_fixture.h"
#include "pictures.h"
#include "platform/base/base64.h"
#include "platform/base/form.h"
#include "platform/base/strings.h"

namespace {

using platform::base64Encode;
using platform::formEncode;

const bfc::Headers kForm{{"Content-Type", "application/x-www-form-urlencoded"}};
constexpr int64_t kDay = 86400;

// Uploads a picture; returns its link's path ("/i/ID.png").
std::string upload(const TestHub& hub, const std::string& picture) {
    auto r = hub.http().request("POST", "/3/image.xml",
                                formEncode({{"image", base64Encode(picture)}, {"type", "base64"}}), kForm);
    EXPECT_EQ(r.status, 200) << r.body;
    std::string link = xmlText(r.body, "link");
    return link.substr(link.find("/i/"));
}

void postRecord(const TestHub& hub, const std::string& visit, const std::string& avatar) {
    auto r = hub.http().request("POST", "/analytics", formEncode({{"id", visit}, {"avatar", avatar}}), kForm);
    EXPECT_EQ(r.status, 200) << r.body;
}

std::string exportAll(const TestHub& hub) {
    return hub.http().request("GET", "/analytics.csv?all=1", {}, hub.operatorHeaders()).body;
}

using Kept = std::vector<std::pair<std::string, bool>>;

// Each picture is still served, or not, and each visit id still exported, or not, as expected.
void expectKept(const TestHub& hub, const Kept& pictures, const Kept& visits) {
    for (const auto& [path, kept] : pictures)
        EXPECT_EQ(hub.http().request("GET", path).status, kept ? 200 : 404) << path;
    const std::string csv = exportAll(hub);
    for (const auto& [visit, kept] : visits)
        EXPECT_EQ(csv.find("," + visit + ",") != std::string::npos, kept) << visit << "\n" << csv;
}

std::string idOf(const std::string& path) { return path.substr(3, path.size() - 7); }

// The hub's own database, opened beside the running hub to age rows and count them.
class StoredRows {
public:
    explicit StoredRows(const TestHub& hub)
        : db_((std::filesystem::path(hub.options().dataDir) / "hub.sqlite").string()) {}
    // The stored time of one picture (Unix seconds) or of one visit's records (milliseconds).
    void agePicture(const std::string& id, int64_t createTime) {
        set("UPDATE images SET create_time=? WHERE id=?", createTime, id);
    }
    void ageRecords(const std::string& visit, int64_t timeMillis) {
        set("UPDATE analytics SET time=? WHERE id=?", timeMillis, visit);
    }
    int64_t count(const char* sql) {
        auto c = db_.acquire();
        auto& q = c->prepare(sql);
        int64_t n = q.step() ? q.integer(0) : -1;
        q.reset();
        return n;
    }
    bfh::Database& db() { return db_; }

private:
    void set(const char* sql, int64_t value, const std::string& key) {
        db_.write([&](bfh::Connection& c) {
            auto& s = c.prepare(sql);
            s.bind(1, value).bind(2, key);
            s.step();
            s.reset();
        });
    }

    bfh::Database db_;
};

TEST(Retention, PurgeRemovesExactlyThePicturesAndRecordsPastTheirDays) {
    TestHub hub;
    const int64_t now = 1'800'000'000;  // the purge's clock, given to it
    const std::string kept = upload(hub, makePng(3, 3)), edge = upload(hub, makePng(3, 4)),
                      old = upload(hub, makePng(4, 3));
    for (const char* visit : {"visit-new", "visit-edge", "visit-old"}) postRecord(hub, visit, "");
    StoredRows rows(hub);
    // Pictures are kept 7 days, records 90: one of each just inside, one just past.
    rows.agePicture(idOf(kept), now - 1 * kDay);
    rows.agePicture(idOf(edge), now - 7 * kDay);
    rows.agePicture(idOf(old), now - 7 * kDay - 1);
    rows.ageRecords("visit-new", (now - 1 * kDay) * 1000);
    rows.ageRecords("visit-edge", (now - 90 * kDay) * 1000);
    rows.ageRecords("visit-old", (now - 90 * kDay) * 1000 - 1);

    bfh::ImageHost images(rows.db(), {});
    bfh::AnalyticsSink analytics(rows.db());
    bfh::Removed removed = bfh::purgeExpired(images, analytics, now, 7, 90);
    EXPECT_EQ(removed.pictures, 1u);
    EXPECT_EQ(removed.records, 1u);
    expectKept(hub, {{kept, true}, {edge, true}, {old, false}},
               {{"visit-new", true}, {"visit-edge", true}, {"visit-old", false}});
}

TEST(Retention, PurgeGoesOnInBatchesUntilNothingExpiredIsLeft) {
    TestHub hub;
    for (int i = 0; i < 7; ++i) postRecord(hub, "visit-" + std::to_string(i), "");
    StoredRows rows(hub);
    for (int i = 0; i < 5; ++i) rows.ageRecords("visit-" + std::to_string(i), 1000);
    bfh::ImageHost images(rows.db(), {});
    bfh::AnalyticsSink analytics(rows.db());
    // Two rows a transaction: three batches for five expired records.
    EXPECT_EQ(bfh::purgeExpired(images, analytics, 1'800'000'000, 7, 90, 2).records, 5u);
    EXPECT_EQ(rows.count("SELECT COUNT(*) FROM analytics"), 2);
}

TEST(Retention, TheHubPurgesWhenItStarts) {
    TestHub hub;
    const std::string old = upload(hub, makePng(2, 2)), fresh = upload(hub, makePng(2, 3));
    postRecord(hub, "visit-ancient", "");
    postRecord(hub, "visit-today", "");
    {
        StoredRows rows(hub);
        rows.agePicture(idOf(old), 1000);
        rows.ageRecords("visit-ancient", 1000);
    }
    hub.restart();
    // The start's purge runs on the hub's own workers.
    EXPECT_TRUE(eventually([&] { return hub.http().request("GET", old).status == 404; }));
    EXPECT_EQ(hub.http().request("GET", fresh).status, 200);
    std::string csv;
    EXPECT_TRUE(eventually([&] {
        csv = exportAll(hub);
        return csv.find("visit-ancient") == std::string::npos;
    })) << csv;
    EXPECT_NE(csv.find("visit-today"), std::string::npos) << csv;
}

TEST(Erase, OneVisitsRecordsAndPicturesGoAndNothingElse) {
    TestHub hub([](bfh::Options& o) { o.publicUrl = "http://192.0.2.7:7350"; });
    const std::string mine = upload(hub, makePng(3, 3)), theirs = upload(hub, makePng(3, 5)),
                      loose = upload(hub, makePng(5, 3));
    postRecord(hub, "visit-erased", "");
    postRecord(hub, "visit-erased", "http://192.0.2.7:7350" + mine);
    postRecord(hub, "visit-kept", "http://192.0.2.7:7350" + theirs);
    postRecord(hub, "visit-erased-too", "");  // a longer id that starts the same

    EXPECT_EQ(hub.http().request("DELETE", "/operator/visits/visit-erased").status, 401);
    auto r = hub.http().request("DELETE", "/operator/visits/visit-erased", {}, hub.operatorHeaders());
    ASSERT_EQ(r.status, 200) << r.body;
    Json reply = parse(r.body);
    EXPECT_EQ(reply["records"], 2);
    EXPECT_EQ(reply["pictures"], 1);

    expectKept(hub, {{mine, false}, {theirs, true}, {loose, true}},
               {{"visit-erased", false}, {"visit-kept", true}, {"visit-erased-too", true}});
    // Erasing it again finds nothing.
    r = hub.http().request("DELETE", "/operator/visits/visit-erased", {}, hub.operatorHeaders());
    EXPECT_EQ(parse(r.body)["records"], 0);
}

// A PNG chunk: length, type, data, checksum.
std::string pngChunk(const std::string& type, const std::string& data) {
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char ch : type + data) {
        crc ^= ch;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return be32(uint32_t(data.size())) + type + data + be32(crc ^ 0xFFFFFFFFu);
}

TEST(Pictures, OnlyTheHubsOwnPngOfThePixelsIsServed) {
    TestHub hub;
    const std::string plain = makePng(6, 4);
    // The same picture with a text chunk after its header, as a camera or editor may add.
    const std::string marker = "visitor-name-Alice";
    std::string tagged = plain;
    tagged.insert(8 + 25, pngChunk("tEXt", "Author" + std::string(1, '\0') + marker));
    bfh::Pixels pixels;
    ASSERT_TRUE(bfh::decodePicture(tagged, pixels));

    const std::string path = upload(hub, tagged);
    auto got = hub.http().request("GET", path);
    ASSERT_EQ(got.status, 200);
    EXPECT_NE(got.body, tagged);
    EXPECT_EQ(got.body.find(marker), std::string::npos);
    EXPECT_EQ(got.body.find("tEXt"), std::string::npos);
    bfh::Pixels served;
    ASSERT_TRUE(bfh::decodePicture(got.body, served));
    EXPECT_EQ(served.width, 6);
    EXPECT_EQ(served.height, 4);
    EXPECT_EQ(served.rgba, pixels.rgba);
    EXPECT_EQ(got.contentType, "image/png");
    EXPECT_EQ(replyHeader(got, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(replyHeader(got, "Cache-Control"), "private");
}

TEST(Pictures, LinksCarryAtLeast96RandomBits) {
    TestHub hub;
    std::set<std::string> ids;
    for (int i = 0; i < 8; ++i) {
        const std::string id = idOf(upload(hub, makePng(2, 2)));
        // Letters and digits: 62 kinds, so 17 of them hold more than 96 bits.
        EXPECT_GE(id.size(), 17u) << id;
        for (char c : id) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 8u);
}

}  // namespace
