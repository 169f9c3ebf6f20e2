/*
 * Exercises the asynchronous HTTP client against small servers run by the tests themselves. A
 * request starts with Http::send, advances while the test thread calls Http::poll, and ends in a
 * response that is read from the handle or passed to a callback. The in-flight count and the
 * defaults belong to the client as a whole, so a test that changes the defaults must put them
 * back. One route function answers for both the plain and the TLS fixture. Handles own their
 * requests: dropping one cancels it unless it was detached.
 */
#include "platform/io/http.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "../support/gzip_bomb.h"
#include "test_http_server.h"
#include "test_tls.h"

using platform::Http;
using platform::HttpHandle;
using platform::HttpRequest;
using platform::HttpResponse;
using testsupport::ServerReply;
using testsupport::ServerRequest;
using testsupport::TestHttpServer;

namespace {

// Polls until the request is done; a guard against hanging, not a timing assertion.
HttpResponse finish(const HttpHandle& handle) {
    for (int i = 0; i < 1500 && !handle.done(); ++i) Http::poll(20);
    // A non-fatal check is needed here, since gtest's ASSERT macros work only in functions
    // returning void.
    EXPECT_TRUE(handle.done());
    return handle.response();
}

// Running out of rounds is not reported here, so a caller notices it only through its own checks
// afterwards.
void pollUntil(const std::function<bool()>& pred) {
    for (int i = 0; i < 1500 && !pred(); ++i) Http::poll(20);
}

HttpRequest get(const std::string& url) {
    HttpRequest r;
    r.url = url;
    return r;
}

// Answers the routes the tests use.
ServerReply routes(const ServerRequest& req) {
    if (req.target == "/hello") return {200, "hello", {{"X-Test", "yes"}}};
    if (req.target == "/missing") return {404, "nope"};
    // The timeout and cancel tests need a reply that is still outstanding when they act.
    if (req.target == "/slow") return {200, "late", {}, false, 5000};
    // The 5000-byte length is tied to the size-cap cases, which accept it at a cap of 5000 and
    // refuse it at 1000.
    if (req.target == "/big") return {200, std::string(5000, 'x')};
    if (req.target == "/big-chunked") return {200, std::string(5000, 'y'), {}, true};
    if (req.target == "/redirect") return {302, "", {{"Location", "/hello"}}};
    if (req.target == "/endless") return testsupport::endlessReply(size_t(64) << 20);
    if (req.target == "/gzip-bomb")
        return {
            200, testsupport::gzipBomb(64), {{"Content-Type", "text/plain"}, {"Content-Encoding", "gzip"}}};
    if (req.target == "/header-flood") {
        // The header values alone come to 2000 x 100 = 200,000 bytes while the body has five, so a
        // refusal has to come from the header limit and not from the body cap.
        ServerReply flood(200, "flood");
        for (int i = 0; i < 2000; ++i)
            flood.headers.emplace_back("X-Flood-" + std::to_string(i), std::string(100, 'h'));
        return flood;
    }
    // Sends back what arrived as method|content-type|authorization|body|accept-encoding, with "-"
    // for an absent header, so a test can compare the whole request as one string. Lookups use
    // lower-case names even though a test sends "AUTHORIZATION", so they rely on the server's map
    // finding them that way.
    if (req.target == "/echo") {
        auto h = [&](const char* n) {
            auto it = req.headers.find(n);
            return it == req.headers.end() ? std::string("-") : it->second;
        };
        return {200, req.method + "|" + h("content-type") + "|" + h("authorization") + "|" + req.body + "|" +
                         h("accept-encoding")};
    }
    return {500, "unknown route"};
}

class HttpPlain : public testing::Test {
protected:
    // gtest builds a new fixture for each test, so the server's request count starts afresh.
    TestHttpServer server{routes};
};

TEST_F(HttpPlain, GetRunsCallbackOnPollingThread) {
    // A default thread id stands for no thread, so the later comparison also fails if the callback
    // never ran.
    std::thread::id callbackThread;
    std::string body;
    auto handle = Http::send(get(server.url("/hello")), [&](const HttpResponse& r) {
        callbackThread = std::this_thread::get_id();
        body = r.body;
    });
    // No poll has run yet, so the request must still be open even if the server answers at once.
    EXPECT_FALSE(handle.done());
    const auto r = finish(handle);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.succeeded());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello");
    EXPECT_EQ(r.header("x-test"), "yes");
    EXPECT_EQ(body, "hello");
    EXPECT_EQ(callbackThread, std::this_thread::get_id());
    EXPECT_EQ(Http::inFlight(), 0u);
}

TEST_F(HttpPlain, PostsFormFieldsInOrderWithHeaders) {
    HttpRequest r = get(server.url("/echo"));
    r.method = "POST";
    r.headers = {{"AUTHORIZATION", "Client-ID 0123456789abcde"}};
    // The values hold characters that must be escaped: "+", "/" and "=" become %2B, %2F and %3D, a
    // space becomes %20 and not "+", and the two UTF-8 bytes of the accented letter are escaped
    // one by one. The server's echo also pins the field order.
    r.form = {{"image", "iVBOR+/w=="}, {"type", "base64"}, {"note", "a b&c=\xC3\xA9"}};
    const auto res = finish(Http::send(r));
    ASSERT_TRUE(res.succeeded()) << res.error;
    EXPECT_EQ(res.body,
              "POST|application/x-www-form-urlencoded|Client-ID 0123456789abcde|"
              "image=iVBOR%2B%2Fw%3D%3D&type=base64&note=a%20b%26c%3D%C3%A9|-");
}

TEST_F(HttpPlain, SendsRawBodyWithAnyMethod) {
    HttpRequest r = get(server.url("/echo"));
    r.method = "PUT";
    r.headers = {{"Content-Type", "application/json"}};
    r.body = "{\"a\":1}";
    const auto res = finish(Http::send(r));
    ASSERT_TRUE(res.succeeded()) << res.error;
    EXPECT_EQ(res.body, "PUT|application/json|-|{\"a\":1}|-");  // no compression asked for
}

TEST_F(HttpPlain, ErrorStatusIsAResponseThatDidNotSucceed) {
    const auto r = finish(Http::send(get(server.url("/missing"))));
    // A 404 is still a complete reply, so ok is true with status and body filled in; succeeded()
    // is what turns false, and the error text carries the status.
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.succeeded());
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "nope");
    EXPECT_EQ(r.error, "HTTP 404");
}

struct RedirectCase {
    int status;
    const char* method;
};

class HttpRedirect : public testing::TestWithParam<RedirectCase> {};

// The redirect points at another server: it must see nothing, neither the form nor a GET.
TEST_P(HttpRedirect, IsAFailureAndNothingIsSentAgain) {
    // Declared before the redirecting server, whose handler refers to it, so it is destroyed after
    // that server.
    TestHttpServer elsewhere(routes);
    TestHttpServer server([&](const ServerRequest&) {
        return ServerReply(GetParam().status, "moved", {{"Location", elsewhere.url("/echo")}});
    });
    HttpRequest r = get(server.url("/analytics"));
    r.method = GetParam().method;
    // The non-GET cases carry a form so that a repeated request would have data to give away.
    if (r.method != "GET") r.form = {{"id", "visit one"}, {"rating", "5"}};
    const auto res = finish(Http::send(r));
    EXPECT_TRUE(res.ok);
    EXPECT_FALSE(res.succeeded());
    EXPECT_EQ(res.status, GetParam().status);
    EXPECT_EQ(res.error, "HTTP " + std::to_string(GetParam().status) + ": redirects are not followed");
    // One request here and none at the target together show that the redirect was neither followed
    // nor retried.
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(elsewhere.requests(), 0);
}

// By the HTTP standard a client following 303 switches to GET, while 307 and 308 repeat the method
// and body; both kinds are covered.
INSTANTIATE_TEST_SUITE_P(Cases, HttpRedirect,
                         testing::Values(RedirectCase{301, "GET"}, RedirectCase{302, "GET"},
                                         RedirectCase{303, "POST"}, RedirectCase{307, "POST"},
                                         RedirectCase{308, "PUT"}, RedirectCase{307, "GET"}));

TEST_F(HttpPlain, TimeoutFailsTheRequest) {
    HttpRequest r = get(server.url("/slow"));
    r.timeoutSeconds = 0.2;
    const auto res = finish(Http::send(r));
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.status, 0);
    // Leaving out the first letter matches both "Timed out" and "timed out".
    EXPECT_NE(res.error.find("imed out"), std::string::npos) << res.error;
    EXPECT_TRUE(res.requestSent) << "the server had the request when the time ran out";
}

TEST_F(HttpPlain, DefaultTimeoutAppliesWhenUnset) {
    // The defaults outlive this test, so they are reset as soon as the request is over, before any
    // check. The request leaves its own timeout unset, which is what lets the default apply.
    Http::setDefaults({0.2, ""});
    const auto res = finish(Http::send(get(server.url("/slow"))));
    Http::setDefaults({});
    EXPECT_FALSE(res.ok);
    EXPECT_NE(res.error.find("imed out"), std::string::npos) << res.error;
}

struct CapCase {
    const char* path;
    size_t cap;
    bool ok;
};

// HttpPlain already derives from testing::Test, so the parameter support comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class HttpSizeCap : public HttpPlain, public testing::WithParamInterface<CapCase> {};

TEST_P(HttpSizeCap, RefusesLargerReplies) {
    HttpRequest r = get(server.url(GetParam().path));
    r.maxResponseBytes = GetParam().cap;
    const auto res = finish(Http::send(r));
    EXPECT_EQ(res.ok, GetParam().ok) << res.error;
    if (GetParam().ok) {
        EXPECT_EQ(res.body.size(), 5000u);
    } else {
        EXPECT_TRUE(res.body.empty());
        EXPECT_EQ(res.error, "response larger than " + std::to_string(GetParam().cap) + " bytes");
    }
}

// The cap is inclusive: 5000 bytes pass at a cap of 5000. A cap of 0 is a real limit and not
// "unlimited", so "/big" is refused with "response larger than 0 bytes". The chunked cases show
// that the limit does not hang on an announced length.
INSTANTIATE_TEST_SUITE_P(Cases, HttpSizeCap,
                         testing::Values(CapCase{"/big", 1000, false}, CapCase{"/big-chunked", 1000, false},
                                         CapCase{"/big", 5000, true}, CapCase{"/big-chunked", 5000, true},
                                         CapCase{"/big", 0, false}, CapCase{"/endless", 5000, false}));

TEST_F(HttpPlain, AReplyWithoutALengthStopsAtTheDefaultCap) {
    const auto res = finish(Http::send(get(server.url("/endless"))));  // 64 MiB on its way
    EXPECT_FALSE(res.ok);
    EXPECT_TRUE(res.body.empty());
    EXPECT_EQ(res.error,
              "response larger than " + std::to_string(platform::kDefaultMaxResponseBytes) + " bytes");
}

TEST_F(HttpPlain, ACompressedReplyIsRefusedUndecoded) {
    HttpRequest r = get(server.url("/gzip-bomb"));
    r.maxResponseBytes = size_t(256) << 20;  // a cap far above the compressed size
    const auto res = finish(Http::send(r));
    EXPECT_FALSE(res.ok);
    EXPECT_TRUE(res.body.empty());
    // The message names the encoding, which shows that the header caused the refusal and not the
    // size cap.
    EXPECT_EQ(res.error, "compressed response refused (Content-Encoding \"gzip\")");
}

TEST_F(HttpPlain, HeaderLinesHaveACapToo) {
    const auto res = finish(Http::send(get(server.url("/header-flood"))));
    EXPECT_FALSE(res.ok);
    EXPECT_TRUE(res.headers.size() < 2000u);
    EXPECT_EQ(res.error,
              "response headers larger than " + std::to_string(platform::kMaxResponseHeaderBytes) + " bytes");
}

TEST_F(HttpPlain, SeveralInFlightEachWithItsCallback) {
    std::vector<std::string> seen(4);
    // The handles must stay alive until the requests end, as destroying one cancels its request.
    // Each callback copies its index i and writes to its own slot, so the order of completion does
    // not matter.
    std::vector<HttpHandle> handles;
    const char* paths[] = {"/hello", "/missing", "/big", "/redirect"};
    for (size_t i = 0; i < 4; ++i)
        handles.push_back(Http::send(get(server.url(paths[i])), [&seen, i](const HttpResponse& r) {
            seen[i] = std::to_string(r.status);
        }));
    EXPECT_EQ(Http::inFlight(), 4u);
    pollUntil([&] { return Http::inFlight() == 0; });
    EXPECT_EQ(seen, (std::vector<std::string>{"200", "404", "200", "302"}));
}

TEST_F(HttpPlain, DestroyingTheHandleCancels) {
    bool called = false;
    {
        auto handle = Http::send(get(server.url("/slow")), [&](const HttpResponse&) { called = true; });
        // Waiting until the server has seen the request makes the cancel hit an exchange that is
        // under way, not one still connecting.
        pollUntil([&] { return server.requests() > 0; });
        EXPECT_EQ(Http::inFlight(), 1u);
    }
    EXPECT_EQ(Http::inFlight(), 0u);
    // Further polls give a callback that was wrongly kept a chance to run before the flag is
    // checked.
    for (int i = 0; i < 5; ++i) Http::poll(10);
    EXPECT_FALSE(called);
}

TEST_F(HttpPlain, CancelledInsideAnotherCallbackOfTheSameBatch) {
    // Two requests finish together; the first callback drops the second's handle.
    int secondCalls = 0;
    // Declared ahead of the first request so its callback can reach it. Assigning an empty handle
    // there drops the second request while the client is still delivering results, and callbacks
    // run inside poll, so the second handle is already set by then.
    HttpHandle second;
    auto first = Http::send(get(server.url("/hello")), [&](const HttpResponse&) { second = HttpHandle(); });
    second = Http::send(get(server.url("/hello")), [&](const HttpResponse&) { ++secondCalls; });
    pollUntil([&] { return first.done(); });
    for (int i = 0; i < 50 && Http::inFlight() > 0; ++i) Http::poll(20);
    EXPECT_TRUE(secondCalls == 0 || secondCalls == 1);  // 1 only when it finished in an earlier poll
    EXPECT_FALSE(second.valid());
}

TEST_F(HttpPlain, DetachedRequestStillCompletes) {
    bool called = false;
    // Without detach() the temporary handle would die at the end of this statement and cancel the
    // request.
    Http::send(get(server.url("/hello")), [&](const HttpResponse& r) { called = r.succeeded(); }).detach();
    pollUntil([&] { return called; });
    EXPECT_TRUE(called);
}

TEST_F(HttpPlain, CallbackMayStartAnotherRequest) {
    std::string second;
    // Kept outside the callback, because a handle local to it would cancel the new request on
    // return.
    HttpHandle next;
    auto first = Http::send(get(server.url("/hello")), [&](const HttpResponse&) {
        next = Http::send(get(server.url("/missing")), [&](const HttpResponse& r) { second = r.body; });
    });
    pollUntil([&] { return !second.empty(); });
    EXPECT_EQ(second, "nope");
}

TEST(Http, ConnectionRefused) {
    bool called = false;
    auto handle = Http::send(get("http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/"),
                             [&](const HttpResponse& r) { called = !r.ok; });
    const auto r = finish(handle);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.empty());
    // Together with the timeout test this fixes the meaning of requestSent: false when no
    // connection was made, true when the server may already have acted on the request.
    EXPECT_FALSE(r.requestSent);
    EXPECT_TRUE(called);
}

TEST(Http, OnlyHttpAndHttpsAddresses) {
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/", "", "gopher://x"}) {
        bool called = false;
        auto handle = Http::send(get(url), [&](const HttpResponse& r) { called = !r.ok; });
        // A refused address takes the usual path: send still returns a handle, and a single poll
        // finishes it and runs the callback.
        Http::poll();
        EXPECT_TRUE(handle.done()) << url;
        EXPECT_TRUE(called) << url;
        EXPECT_NE(handle.response().error.find("unsupported address"), std::string::npos) << url;
    }
}

// TLS: a certificate authority made for the test signs the server's certificate for
// "localhost" only.
class HttpTls : public testing::Test {
protected:
    // Runs once, before the first fixture is built. The order matters because each test's server
    // member is constructed from ca_->server.
    static void SetUpTestSuite() {
        ca_ = new testsupport::TestCa(testsupport::makeTestCa({"DNS:localhost"}));
        caFile_ = new std::string(testsupport::writeTempFile("bf_test_ca", ca_->caPem));
    }
    static void TearDownTestSuite() {
        std::filesystem::remove(*caFile_);
        delete caFile_;
        delete ca_;
    }
    // An empty optional leaves the choice of authority file to the client's defaults; a set value
    // overrides them for this request.
    HttpRequest request(const std::string& host, std::optional<std::string> caFile) {
        HttpRequest r = get(server.url("/hello", host));
        r.caFile = std::move(caFile);
        return r;
    }
    static testsupport::TestCa* ca_;
    static std::string* caFile_;
    TestHttpServer server{routes, ca_->server};
};
testsupport::TestCa* HttpTls::ca_ = nullptr;
std::string* HttpTls::caFile_ = nullptr;

TEST_F(HttpTls, TrustedAuthorityAccepted) {
    const auto r = finish(Http::send(request("localhost", *caFile_)));
    ASSERT_TRUE(r.succeeded()) << r.error;
    EXPECT_EQ(r.body, "hello");
}

TEST_F(HttpTls, DefaultAuthorityFileFromSettings) {
    Http::setDefaults({0, *caFile_});
    const auto r = finish(Http::send(request("localhost", std::nullopt)));
    Http::setDefaults({});
    EXPECT_TRUE(r.succeeded()) << r.error;
}

TEST_F(HttpTls, UntrustedCertificateRefused) {
    const auto r = finish(Http::send(request("localhost", std::string())));  // system store
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.error.find("certificate"), std::string::npos) << r.error;
}

TEST_F(HttpTls, HostNameMismatchRefused) {
    // The authority is the right one, but the certificate names only "localhost", so reaching the
    // same server by its IP address leaves the host name check as the cause of failure.
    const auto r = finish(Http::send(request("127.0.0.1", *caFile_)));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
}

TEST_F(HttpTls, RedirectIsNotFollowed) {
    HttpRequest r = request("localhost", *caFile_);
    r.url = server.url("/redirect", "localhost");
    const auto res = finish(Http::send(r));
    EXPECT_EQ(res.status, 302);
    EXPECT_EQ(res.error, "HTTP 302: redirects are not followed");
    // The Location is "/hello" on this same server, so a followed redirect would raise the count
    // to 2.
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(HttpTls, AnEndlessReplyStopsAtTheCap) {
    HttpRequest r = request("localhost", *caFile_);
    r.url = server.url("/endless", "localhost");
    r.maxResponseBytes = 4096;
    const auto res = finish(Http::send(r));
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.error, "response larger than 4096 bytes");
}

TEST_F(HttpTls, OtherAuthorityRefused) {
    // This authority also issues for "localhost", so the name would match and the signer is the
    // only difference.
    auto other = testsupport::makeTestCa({"DNS:localhost"});
    auto otherFile = testsupport::writeTempFile("bf_other_ca", other.caPem);
    const auto r = finish(Http::send(request("localhost", otherFile)));
    std::filesystem::remove(otherFile);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("certificate"), std::string::npos) << r.error;
}

}  // namespace
