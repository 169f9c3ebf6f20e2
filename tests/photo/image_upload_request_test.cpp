/*
 * Checks how an upload request is built from the image host settings and base64 text, and how the
 * host's answer is read into a link or an error. The tables call these functions directly on
 * made-up values. One test joins the two halves: it sends a built request through the HTTP client
 * to loopback servers and hands the response to the reply reader. The last test parses settings
 * text for the timeout and authority file that such a request carries.
 */
#include "services/share/image_upload_request.h"

#include <gtest/gtest.h>

#include "platform/base/base64.h"
#include "platform/base/log.h"
#include "platform/io/settings.h"
#include "test_http_server.h"

namespace Brightfield {
namespace {

using platform::HttpResponse;

TEST(ImageUploadUrl, BaseAndPath) {
    struct Case {
        std::string base;
        std::optional<std::string> url;
    };
    // A base without a scheme gets https, so "localhost:8443" has to be read as host and port and
    // not as a scheme named "localhost". A trailing slash must not be doubled, and a base with its
    // own path keeps it in front of the fixed one. An empty base, a scheme with no host and any
    // scheme but http or https give no URL at all.
    for (const auto& c : std::vector<Case>{{"https://api.imgur.com", "https://api.imgur.com/3/image.xml"},
                                           {"https://api.imgur.com/", "https://api.imgur.com/3/image.xml"},
                                           {"api.imgur.com", "https://api.imgur.com/3/image.xml"},
                                           {"localhost:8443", "https://localhost:8443/3/image.xml"},
                                           {"http://127.0.0.1:7350", "http://127.0.0.1:7350/3/image.xml"},
                                           {"HTTPS://Host/base", "HTTPS://Host/base/3/image.xml"},
                                           {"", std::nullopt},
                                           {"https://", std::nullopt},
                                           {"ftp://host", std::nullopt},
                                           {"file:///tmp", std::nullopt}})
        EXPECT_EQ(ImageUploadUrl(c.base), c.url) << c.base;
}

TEST(ImageUploadRequest, FormFieldsInOrderAndTheClientHeader) {
    ImageHostSettings settings{"https://images.example", "0123456789abcde", 60, "/tmp/ca.pem"};
    std::string error;
    auto request = BuildImageUploadRequest(settings, "QUJD", &error);
    ASSERT_TRUE(request) << error;
    // Plus, slash and equals sign all occur in base64 and have to be escaped: in a form body a
    // bare "+" is read back as a space, which would corrupt the picture. So "a+b/c==" travels as
    // "a%2Bb%2Fc%3D%3D".
    EXPECT_EQ(BuildImageUploadRequest(settings, "a+b/c==", &error)->body,
              "image=a%2Bb%2Fc%3D%3D&type=base64");
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->url, "https://images.example/3/image.xml");
    EXPECT_EQ(request->headers,
              (platform::HttpFields{{"AUTHORIZATION", "Client-ID 0123456789abcde"},
                                    {"Content-Type", "application/x-www-form-urlencoded"}}));
    // The fields are already encoded into the body, so the request's own form list has to stay
    // empty.
    EXPECT_TRUE(request->form.empty());
    EXPECT_EQ(request->body, "image=QUJD&type=base64");
    EXPECT_EQ(request->timeoutSeconds, 60.0);
    EXPECT_EQ(request->caFile, std::optional<std::string>("/tmp/ca.pem"));
    // This only shows that a cap is set. Its size, 16384 bytes, is pinned by the error texts in
    // the test with the loopback hosts below.
    EXPECT_GT(request->maxResponseBytes, 0u);

    // An empty authority path must turn into an absent value, not into an empty file name handed
    // to the HTTP client.
    settings.caFile.clear();
    settings.timeoutSeconds = 0;
    request = BuildImageUploadRequest(settings, "QUJD", &error);
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->caFile);            // the platform's default: the system store
    EXPECT_EQ(request->timeoutSeconds, 0.0);  // no limit

    settings.baseUrl = "gopher://images.example";
    EXPECT_FALSE(BuildImageUploadRequest(settings, "QUJD", &error));
    // The error quotes the refused base address, so whoever reads it can tell which setting to
    // correct.
    EXPECT_NE(error.find("gopher://images.example"), std::string::npos);
}

TEST(ImageUploadRequest, OnePixelTravelsAsACompletePaddedPng) {
    platform::Texture pixel(1, 1);
    pixel.setPixel(0, 0, {10, 20, 30, 255});
    std::string text = EncodeImageForUpload(pixel);
    ASSERT_FALSE(text.empty());
    // Base64 writes four characters for every three bytes and pads the last group, so a complete
    // text has a length divisible by four. A line break inside it would also break that form.
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    auto bytes = platform::base64Decode(text);
    ASSERT_TRUE(bytes);
    // Encoding the decoded bytes again must give the same text, which a lenient decoder skipping
    // stray characters would not show by itself.
    EXPECT_EQ(platform::base64Encode(*bytes), text);
    platform::Texture back;
    ASSERT_TRUE(back.loadImage(std::vector<uint8_t>(bytes->begin(), bytes->end())));
    EXPECT_EQ(back.width(), 1);
    EXPECT_EQ(back.getPixel(0, 0), (platform::Color32{10, 20, 30, 255}));
    // The PNG's size depends on its encoder, so padding is expected only when the bytes do not
    // fill whole groups of three. For example, 70 bytes make 24 groups, 96 characters, ending in
    // "==".
    if (bytes->size() % 3 != 0) {
        EXPECT_EQ(text.back(), '=');
    }
}

// Builds a response by hand. Status 0 stands for no answer at all, so ok is false and the given
// error remains. A status of 400 or more without an error text gets "HTTP 400" and the like, while
// ok stays true because the host did answer.
HttpResponse reply(long status, std::string body, std::string error = {}) {
    HttpResponse r;
    r.ok = status > 0;
    r.status = status;
    r.body = std::move(body);
    r.error = error.empty() && status >= 400 ? "HTTP " + std::to_string(status) : error;
    return r;
}

TEST(ImageUploadReply, WhatCountsAsALink) {
    const std::string ok =
        "<?xml version=\"1.0\"?><data success=\"1\"><id>x</id><link>https://i.example/x.png</link></data>";
    struct Case {
        HttpResponse response;
        std::optional<std::string> link;
        std::string error;
    };
    // The status is judged before the body: a 400 gives no link even when its body holds a good
    // one, and an error element in the body is added in brackets. With status 200 the root has to
    // be "data" and the link its direct child, so the nested "deep" does not count. Entities and
    // CDATA are resolved.
    for (const auto& c : std::vector<Case>{
             {reply(200, ok), "https://i.example/x.png", ""},
             {reply(201, "<data><link> L &amp; M </link></data>"), " L & M ", ""},  // no trimming
             {reply(200, "<data><link><![CDATA[https://a/b?c=1]]></link></data>"), "https://a/b?c=1", ""},
             {reply(400, "<data><error>Bad image</error></data>"), std::nullopt, "HTTP 400 (Bad image)"},
             {reply(400, ok), std::nullopt, "HTTP 400"},
             {reply(503, "down"), std::nullopt, "HTTP 503"},
             {reply(0, "", "Connection refused"), std::nullopt, "Connection refused"},
             {reply(200, "<html>hello</html"), std::nullopt, "not XML"},
             {reply(200, "link: https://x"), std::nullopt, "not XML"},
             {reply(200, ""), std::nullopt, "not XML"},
             {reply(200, "<reply><link>x</link></reply>"), std::nullopt, "root element is not \"data\""},
             {reply(200, "<data><id>x</id></data>"), std::nullopt, "no \"link\""},
             {reply(200, "<data><x><link>deep</link></x></data>"), std::nullopt, "no \"link\""},
             {reply(200, "<data><link></link></data>"), std::nullopt, "empty"}}) {
        ImageUploadReply r = ReadImageUploadReply(c.response);
        EXPECT_EQ(r.link, c.link) << c.response.body;
        // The expected error is a fragment to be found in the message. Rows that give a link leave
        // it empty and skip this check.
        if (!c.error.empty()) {
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        }
    }
}

// The request as the uploader sends it, to a host that redirects it elsewhere, streams a
// reply without end, or answers with more than the small cap: each upload fails with a clear
// error, and the other server never sees the picture.
TEST(ImageUploadRequest, AHostileHostGetsTheUploadOnceAndItsReplyIsCapped) {
    // This server would answer with a usable link, so a followed redirect would show twice: as a
    // link in the reply and in this server's request count.
    testsupport::TestHttpServer elsewhere([](const testsupport::ServerRequest&) {
        return testsupport::ServerReply(200, "<data><link>x</link></data>");
    });
    const std::string link = "<data><link>https://i.example/x.png</link></data>";
    struct Case {
        testsupport::ServerReply reply;
        std::string error;
    };
    // The third reply starts with a complete, valid link and then runs past the cap with 20000
    // spaces. It must fail as a whole: a link is not taken from the part that fitted.
    const std::vector<Case> cases = {
        {testsupport::ServerReply(307, "", {{"Location", elsewhere.url("/3/image.xml")}}),
         "HTTP 307: redirects are not followed"},
        {testsupport::endlessReply(size_t(64) << 20), "response larger than 16384 bytes"},
        {testsupport::ServerReply(200, link + std::string(20000, ' ')), "response larger than 16384 bytes"},
        {testsupport::ServerReply(200, link), ""}};
    for (const auto& c : cases) {
        // Each case has its own server, so its request count covers that one upload only.
        testsupport::TestHttpServer host([&](const testsupport::ServerRequest&) { return c.reply; });
        std::string error;
        auto request = BuildImageUploadRequest({host.url(""), "0123456789abcde", 10, ""}, "QUJD", &error);
        ASSERT_TRUE(request) << error;
        platform::HttpHandle handle = platform::Http::send(std::move(*request));
        // The number of polls is bounded, so a transfer that never ends fails at the next
        // assertion and does not hang the test.
        for (int i = 0; i < 1000 && !handle.done(); ++i) platform::Http::poll(10);
        ASSERT_TRUE(handle.done());
        ImageUploadReply reply = ReadImageUploadReply(handle.response());
        // Exactly one request per case also shows that a failed upload is not sent again.
        EXPECT_EQ(host.requests(), 1) << c.error;
        if (c.error.empty()) {
            EXPECT_EQ(reply.link, std::optional<std::string>("https://i.example/x.png")) << reply.error;
        } else {
            EXPECT_FALSE(reply.link) << c.error;
            EXPECT_EQ(reply.error, c.error);
        }
    }
    EXPECT_EQ(elsewhere.requests(), 0);
}

}  // namespace
}  // namespace Brightfield

namespace Brightfield {
namespace {

TEST(ImageHostSettingsFile, TimeoutAndAuthorities) {
    platform::Log::setQuiet(true);
    // Empty settings text yields the defaults, here 60 seconds and no authority file.
    auto defaults = platform::Settings::parse("", "settings.toml");
    EXPECT_EQ(defaults.imageHost.timeoutSeconds, 60.0);
    EXPECT_TRUE(defaults.imageHost.caFile.empty());
    struct Case {
        std::string toml;
        double timeout;
    };
    // Whole and fractional numbers are both accepted as seconds.
    for (const auto& c : std::vector<Case>{{"timeout_seconds = 5", 5}, {"timeout_seconds = 2.5", 2.5}}) {
        auto s = platform::Settings::parse("[image_host]\nca_file = \"/etc/test-ca.pem\"\n" + c.toml,
                                           "settings.toml");
        EXPECT_EQ(s.imageHost.timeoutSeconds, c.timeout) << c.toml;
        EXPECT_EQ(s.imageHost.caFile, "/etc/test-ca.pem");
    }
    // A value of the wrong type is an error for the caller, not a silent return to the default of
    // 60.
    EXPECT_THROW(platform::Settings::parse("[image_host]\ntimeout_seconds = \"soon\"\n", "settings.toml"),
                 platform::SettingsError);
}

}  // namespace
}  // namespace Brightfield
