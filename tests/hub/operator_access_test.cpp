// Who may read the visitor data: the analytics export answers only with the operator key
// (Bearer, or Basic with the key as password), the key is made once in the data folder
// (owner-only) and kept; no reply invites other sites in, and browser posts from another site
// to the upload and analytics endpoints are refused while the game's posts pass.
#include <sys/stat.h>

#include <memory>
#include <mutex>

#include "hub_fixture.h"
#include "pictures.h"
#include "platform/base/base64.h"
#include "platform/base/form.h"
#include "platform/base/strings.h"

namespace {

using platform::base64Encode;
using platform::formEncode;

const bfc::Headers kForm{{"Content-Type", "application/x-www-form-urlencoded"}};

bfc::Headers with(bfc::Headers headers, const bfc::Headers& more) {
    headers.insert(headers.end(), more.begin(), more.end());
    return headers;
}

TEST(OperatorAccess, TheExportNeedsTheOperatorKey) {
    TestHub hub;
    const std::string key = hub.operatorKey();
    ASSERT_GE(key.size(), 32u);  // at least 128 bits in hex
    struct Case {
        const char* what;
        bfc::Headers headers;
        int status;
    };
    const Case cases[] = {
        {"no key", {}, 401},
        {"a wrong bearer key", {{"Authorization", "Bearer " + key.substr(1) + "x"}}, 401},
        {"a wrong basic password", {{"Authorization", "Basic " + base64Encode("op:" + key + "x")}}, 401},
        {"the server key", {{"Authorization", bfc::basicAuth(hub.options().serverKey)}}, 401},
        {"the bearer key", {{"Authorization", "Bearer " + key}}, 200},
        {"the key as basic password", {{"Authorization", "Basic " + base64Encode("anyone:" + key)}}, 200},
    };
    for (const auto& c : cases) {
        for (const char* target : {"/analytics.csv", "/analytics.csv?all=1"}) {
            auto r = hub.http().request("GET", target, {}, c.headers);
            EXPECT_EQ(r.status, c.status) << c.what << " " << target;
            if (c.status == 401) {
                EXPECT_EQ(replyHeader(r, "WWW-Authenticate"), "Basic realm=\"brightfield-hub\"") << c.what;
                EXPECT_EQ(r.body.find("time,id"), std::string::npos) << c.what;
            } else {
                EXPECT_EQ(r.body.rfind("time,id,", 0), 0u) << c.what;
            }
        }
    }
}

TEST(OperatorAccess, TheGeneratedKeyIsOwnerOnlyAndKeptAcrossStarts) {
    TestHub hub;
    const auto file = std::filesystem::path(hub.options().dataDir) / "operator.key";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string before = hub.operatorKey();
    hub.restart();
    EXPECT_EQ(hub.operatorKey(), before);
    EXPECT_EQ(hub.http().request("GET", "/analytics.csv", {}, hub.operatorHeaders()).status, 200);
}

TEST(OperatorAccess, TheKeyFromTheSettingsIsUsedAndNoFileIsMade) {
    TestHub hub([](bfh::Options& o) { o.operatorKey = "a-configured-operator-key"; });
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(hub.options().dataDir) / "operator.key"));
    EXPECT_EQ(
        hub.http()
            .request("GET", "/analytics.csv", {}, {{"Authorization", "Bearer a-configured-operator-key"}})
            .status,
        200);
}

TEST(OperatorAccess, TheKeyIsNeverLoggedAndOfferedOnlyByTheStartThatMadeIt) {
    auto lines = std::make_shared<std::vector<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    TestHub hub([&](bfh::Options& o) {
        o.logSink = [lines, mutex](std::string_view line) {
            std::lock_guard lock(*mutex);
            lines->emplace_back(line);
        };
    });
    const std::string key = hub.operatorKey();
    auto logMentions = [&] {
        std::lock_guard lock(*mutex);
        size_t n = 0;
        for (const auto& l : *lines) n += l.find(key) != std::string::npos;
        return n;
    };
    EXPECT_EQ(hub.newOperatorKey(), key);
    EXPECT_EQ(logMentions(), 0u);
    hub.restart();
    hub.http().request("GET", "/analytics.csv", {}, hub.operatorHeaders());
    EXPECT_EQ(hub.newOperatorKey(), "");
    EXPECT_EQ(logMentions(), 0u);
}

TEST(OperatorAccess, NoReplyCarriesACorsWildcard) {
    TestHub hub;
    const std::string picture = makePng(4, 4);
    struct Case {
        const char* method;
        std::string target, body;
        bfc::Headers headers;
    };
    const Case cases[] = {
        {"GET", "/healthcheck", {}, {}},
        {"OPTIONS", "/analytics", {}, {{"Origin", "http://evil.example"}}},
        {"GET", "/analytics.csv", {}, {}},
        {"GET", "/analytics.csv", {}, hub.operatorHeaders()},
        {"POST", "/analytics", formEncode({{"id", "visit-cors"}}), kForm},
        {"POST", "/3/image.xml", formEncode({{"image", base64Encode(picture)}}), kForm},
        {"GET", "/i/doesnotexist.png", {}, {}},
        {"POST",
         "/v2/account/authenticate/device",
         "{\"id\":\"device-cors-0001\"}",
         {{"Authorization", bfc::basicAuth(hub.options().serverKey)}}},
        {"POST", "/v2/rpc/unknown", "{}", {}},
        {"GET", "/nowhere", {}, {}},
    };
    for (const auto& c : cases) {
        auto r = hub.http().request(c.method, c.target, c.body, c.headers);
        EXPECT_NE(r.status, 0) << c.method << " " << c.target;
        EXPECT_EQ(replyHeader(r, "Access-Control-Allow-Origin"), "") << c.method << " " << c.target;
    }
}

TEST(OperatorAccess, CrossSitePostsAreRefusedAndTheGamesPostsPass) {
    TestHub hub([](bfh::Options& o) { o.publicUrl = "http://192.0.2.7:7350"; });
    const std::string picture = makePng(4, 4);
    const std::string upload = formEncode({{"image", base64Encode(picture)}, {"type", "base64"}});
    const std::string record = formEncode({{"id", "visit-csrf"}, {"language", "en"}});
    struct Case {
        const char* what;
        bfc::Headers headers;
        bool refused;
    };
    const Case cases[] = {
        {"no browser headers (the game)", {}, false},
        {"another site's origin", {{"Origin", "http://evil.example"}}, true},
        {"an opaque origin", {{"Origin", "null"}}, true},
        {"a cross-site fetch", {{"Sec-Fetch-Site", "cross-site"}}, true},
        {"the public URL's origin", {{"Origin", "http://192.0.2.7:7350"}}, false},
        {"the hub's own host", {{"Origin", "http://127.0.0.1:" + std::to_string(hub.port())}}, false},
        {"a same-origin fetch", {{"Sec-Fetch-Site", "same-origin"}}, false},
        {"a direct navigation", {{"Sec-Fetch-Site", "none"}}, false},
    };
    for (const auto& c : cases) {
        auto a = hub.http().request("POST", "/analytics", record, with(kForm, c.headers));
        auto i = hub.http().request("POST", "/3/image.xml", upload, with(kForm, c.headers));
        EXPECT_EQ(a.status, c.refused ? 403 : 200) << c.what << ": " << a.body;
        EXPECT_EQ(i.status, c.refused ? 403 : 200) << c.what << ": " << i.body;
    }
    // Only the posts that passed were stored.
    auto csv = hub.http().request("GET", "/analytics.csv?all=1", {}, hub.operatorHeaders()).body;
    size_t stored = 0;
    for (size_t at = csv.find("visit-csrf"); at != std::string::npos; at = csv.find("visit-csrf", at + 1))
        ++stored;
    EXPECT_EQ(stored, 5u) << csv;
}

}  // namespace
