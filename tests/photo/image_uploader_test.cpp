// The uploader's routine against a loopback HTTPS image host whose certificate comes from a
// test authority the settings trust, and against the hub's own image host.
#include "services/share/image_uploader.h"

#include <filesystem>
#include <mutex>

#include "model/new_visit.h"
#include "model/session.h"
#include "photo_fixture.h"
#include "platform/base/base64.h"
#include "platform/base/form.h"
#include "platform/core/scene.h"
#include "platform/io/settings.h"
#include "test_http_server.h"
#include "test_tls.h"

#ifdef BF_WITH_HUB
#include "hub/hub.h"
#endif

namespace Brightfield {
namespace {

using testsupport::ServerReply;
using testsupport::ServerRequest;
using testsupport::TestHttpServer;

// Sent in the authorization header and also searched for in the log, where it must not turn up.
constexpr const char* kClientId = "0123456789abcde";

// Colours depend on the position, so a flipped, shifted or cropped picture would not compare
// equal. The values wrap at 256: column 29 gives 261, stored as 5. The same size gives the same
// pixels each time, so a test can call this again to get the expected picture.
std::shared_ptr<platform::Texture> picture(int w, int h) {
    auto t = std::make_shared<platform::Texture>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->setPixel(x, y, {uint8_t(x * 9), uint8_t(y * 5), 77, 255});
    t->apply();
    return t;
}

// The form body as the host reads it.
std::string field(const std::string& body, const std::string& name) {
    // A body that cannot be parsed and a field that is absent both give "<missing>", which then
    // shows up in the failed comparison.
    auto fields = platform::parseForm(body);
    const std::string* value = fields ? platform::formValue(*fields, name) : nullptr;
    return value ? *value : "<missing>";
}

// Gives each test its own HTTPS host, which records every request and answers with whatever
// `reply` holds. A test changes `reply` or the settings first, then uploads, then looks at the
// callbacks, the log, `received` and the session. The certificate authority is shared by the whole
// suite.
class Uploads : public PhotoTest {
protected:
    static void SetUpTestSuite() {
        // The certificate has to name "localhost", because the tests reach the host by that name.
        // The authority and its file are made once and used by every test, so a test must not
        // change them.
        ca = new testsupport::TestCa(testsupport::makeTestCa({"DNS:localhost", "IP:127.0.0.1"}));
        caFile = new std::string(testsupport::writeTempFile("bf_photo_ca", ca->caPem));
    }
    static void TearDownTestSuite() {
        std::filesystem::remove(*caFile);
        delete caFile;
        delete ca;
    }

    void SetUp() override {
        PhotoTest::SetUp();
        server = std::make_unique<TestHttpServer>(
            [this](const ServerRequest& r) {
                // The handler and the test both touch `received`, so it is guarded here. A test
                // that reads it while an upload is still running has to take the same lock.
                std::lock_guard lock(mutex);
                received.push_back(r);
                return reply;
            },
            ca->server);
        // The starting point is a trusted host. Tests that need another address, authority or
        // timeout call useHost again, which replaces these settings.
        useHost(server->url("", "localhost"), *caFile);
    }
    void TearDown() override {
        // The server is declared before the mutex and the list its handler uses, so plain member
        // destruction would take those away first. Ending the server here keeps them alive for as
        // long as it can call the handler.
        server.reset();
        PhotoTest::TearDown();
    }

    static void useHost(const std::string& baseUrl, const std::string& trusted, double timeout = 60) {
        // Starts from default settings and replaces the current ones whole, so nothing set by an
        // earlier call is carried over.
        platform::Settings s;
        s.imageHost.baseUrl = baseUrl;
        s.imageHost.clientId = kClientId;
        s.imageHost.caFile = trusted;
        s.imageHost.timeoutSeconds = timeout;
        platform::Settings::setCurrent(s);
    }

    // Uploads and runs the frames until the upload is over; the links the callback got.
    std::vector<std::string> upload(std::shared_ptr<platform::Texture> texture, bool analytics = false) {
        std::vector<std::string> links;
        ImageUploader::Upload(
            std::move(texture), [&links](const std::string& l) { links.push_back(l); }, analytics);
        // The callback writes to the local `links` by reference, so the upload has to be over
        // before this method returns. A failed upload also brings the count to zero, and the list
        // then comes back empty.
        EXPECT_TRUE(runUntil([] { return ImageUploader::InFlight() == 0; }));
        return links;
    }

    // The client id is what the host accepts an upload by, so it must not appear in the log after
    // a success or after a failure.
    static void expectNoSecretInLog() {
        for (const auto& line : platform::Log::lines())
            EXPECT_EQ(line.find(kClientId), std::string::npos) << line;
    }

    static inline testsupport::TestCa* ca = nullptr;
    static inline std::string* caFile = nullptr;
    std::unique_ptr<TestHttpServer> server;
    std::mutex mutex;
    std::vector<ServerRequest> received;
    // The default answer is a success. Tests that want something else assign it before they
    // upload.
    ServerReply reply{200,
                      "<?xml version=\"1.0\"?><data success=\"1\"><id>abc</id>"
                      "<link>https://i.example/abc.png</link></data>",
                      {{"Content-Type", "text/xml"}}};
};

TEST_F(Uploads, SuccessCallsBackWithTheLinkAndSendsTheSpecifiedForm) {
    auto links = upload(picture(30, 20));
    EXPECT_EQ(links, std::vector<std::string>{"https://i.example/abc.png"});
    // The log names the link by its host and the first letters of its id, never whole.
    EXPECT_TRUE(platform::Log::contains("URL: https://i.example/a..."));
    EXPECT_FALSE(platform::Log::contains("abc.png"));
    ASSERT_EQ(received.size(), 1u);
    const ServerRequest& r = received.front();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/3/image.xml");
    // The recorded headers are looked up in lower case, although the request is built with
    // "AUTHORIZATION".
    EXPECT_EQ(r.headers.at("authorization"), std::string("Client-ID ") + kClientId);
    EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.body.find("image="), 0u);  // "image" first, then "type"
    EXPECT_LT(r.body.find("image="), r.body.find("&type=base64"));
    EXPECT_EQ(field(r.body, "type"), "base64");
    auto png = platform::base64Decode(field(r.body, "image"));
    ASSERT_TRUE(png);
    platform::Texture back;
    ASSERT_TRUE(back.loadImage(std::vector<uint8_t>(png->begin(), png->end())));
    EXPECT_EQ(back.width(), 30);
    EXPECT_EQ(back.height(), 20);
    // PNG keeps pixels exactly, so the decoded upload has to equal a freshly made picture of the
    // same size.
    EXPECT_EQ(back.getPixels32(), picture(30, 20)->getPixels32());
    EXPECT_TRUE(Session::ActiveScreenshotUrl.empty());  // no analytics flag: untouched
    expectNoSecretInLog();
}

TEST_F(Uploads, FailuresLogAndNeverCallBack) {
    struct Case {
        ServerReply reply;
        std::string logged;
    };
    // The second case carries a valid link under status 400, and the sixth has one under the wrong
    // root element. Neither link may be used.
    const std::vector<Case> cases{
        {{400, "<?xml version=\"1.0\"?><data success=\"0\"><error>Bad image</error></data>"},
         "HTTP 400 (Bad image)"},
        {{400, "<data><link>https://i.example/x.png</link></data>"}, "HTTP 400"},
        {{200, "<html><body>It works</body></html"}, "not XML"},
        {{200, "no xml at all"}, "not XML"},
        {{200, "<data><id>abc</id></data>"}, "no \"link\""},
        {{200, "<upload><link>https://i.example/x.png</link></upload>"}, "not \"data\""},
        {{500, "oops"}, "HTTP 500"}};
    for (const auto& c : cases) {
        platform::Log::clear();
        reply = c.reply;
        // Stands for a link stored before this upload. The uploads here ask for the analytics link
        // to be stored, so only the failure can leave this value as it was.
        Session::ActiveScreenshotUrl = "earlier";
        EXPECT_TRUE(upload(picture(2, 2), true).empty()) << c.logged;
        EXPECT_TRUE(platform::Log::contains("ImageUploader: ")) << c.logged;
        EXPECT_TRUE(platform::Log::contains(c.logged)) << c.logged;
        // "URL: " begins the line logged for a link received, so its absence shows that the upload
        // was not also reported as a success.
        EXPECT_FALSE(platform::Log::contains("URL: "));
        EXPECT_EQ(Session::ActiveScreenshotUrl, "earlier");
    }
    expectNoSecretInLog();
}

TEST_F(Uploads, AnUntrustedCertificateFailsLikeAnyNetworkError) {
    // This authority is made for the same host name, so the connection fails because the issuer is
    // not trusted and not because the name differs.
    auto other = testsupport::makeTestCa({"DNS:localhost"});
    std::string otherFile = testsupport::writeTempFile("bf_photo_other_ca", other.caPem);
    useHost(server->url("", "localhost"), otherFile);
    EXPECT_TRUE(upload(picture(2, 2)).empty());
    EXPECT_TRUE(platform::Log::contains("ImageUploader: "));
    EXPECT_FALSE(platform::Log::contains("URL: "));
    EXPECT_TRUE(received.empty());  // no request got through
    // The system store does not know the test authority either.
    useHost(server->url("", "localhost"), "");
    EXPECT_TRUE(upload(picture(2, 2)).empty());
    std::filesystem::remove(otherFile);
    expectNoSecretInLog();
}

TEST_F(Uploads, AHungUploadEndsAtTheTimeout) {
    // The body holds a well-formed link, so only the 0.3 second limit set below can make this
    // upload end without a callback.
    reply = ServerReply{200, "<data><link>late</link></data>", {}, false, 10000};
    useHost(server->url("", "localhost"), *caFile, 0.3);
    EXPECT_TRUE(upload(picture(2, 2)).empty());
    EXPECT_TRUE(platform::Log::contains("ImageUploader: "));
    EXPECT_FALSE(platform::Log::contains("URL: "));
}

TEST_F(Uploads, UnusableSettingsAndPicturesAreLogged) {
    // The unusable address and the null picture are both stopped before anything is sent, which
    // the empty `received` at the end shows. Both must also leave no upload in flight, or the
    // waiting in upload() would fail.
    useHost("ftp://images.example", *caFile);
    EXPECT_TRUE(upload(picture(2, 2)).empty());
    EXPECT_TRUE(platform::Log::contains("is not an http or https address"));
    useHost(server->url("", "localhost"), *caFile);
    EXPECT_TRUE(upload(nullptr).empty());
    EXPECT_TRUE(platform::Log::contains("ImageUploader: no picture to upload"));
    EXPECT_TRUE(received.empty());
}

TEST_F(Uploads, TheAnalyticsFlagStoresTheLink) {
    // The callback gets the link as usual, and the session keeps it as well. Without the flag the
    // session is left alone, as the first test of this fixture checks.
    auto links = upload(picture(3, 3), true);
    EXPECT_EQ(links, std::vector<std::string>{"https://i.example/abc.png"});
    EXPECT_EQ(Session::ActiveScreenshotUrl, "https://i.example/abc.png");
}

TEST_F(Uploads, AResultArrivingAfterItsVisitEndedIsDropped) {
    const ServerReply success = reply;
    const ServerReply refusal{500, "oops"};
    struct Case {
        const char* what;
        ServerReply reply;
        bool visitEnds;
        int completed, failed;
    };
    // The four rows cross success and failure with a visit that has ended or is still going. After
    // the end neither callback may run, so both counts are 0. Within the visit exactly one of them
    // runs, once.
    const Case cases[] = {
        {"a link after the visit ended", success, true, 0, 0},
        {"a failure after the visit ended", refusal, true, 0, 0},
        {"a failure within the visit", refusal, false, 0, 1},
        {"a link within the visit", success, false, 1, 0},
    };
    int recordsSent = 0;
    // VisitRecordSender gives access to a replaceable function, so the test can count the calls
    // without sending a record.
    ImageUploader::VisitRecordSender() = [&recordsSent] { ++recordsSent; };
    for (const auto& c : cases) {
        platform::Log::clear();
        Session::ActiveScreenshotUrl.clear();
        recordsSent = 0;
        reply = c.reply;
        reply.delayMs = 300;  // the visit ends while the host is still answering
        int completed = 0, failed = 0;
        ImageUploader::Upload(
            picture(2, 2), [&](const std::string&) { ++completed; }, true, [&] { ++failed; });
        // Waits until the host has the request, so that the visit ends in the middle of the upload
        // and not before it was sent. The lock is needed because the handler may be adding to the
        // list at that moment.
        ASSERT_TRUE(runUntil([&] {
            std::lock_guard lock(mutex);
            return !received.empty();
        })) << c.what;
        if (c.visitEnds) StartNewVisit("next-visitor", 0);
        // A dropped result still has to end its upload, otherwise the count would never return to
        // zero.
        EXPECT_TRUE(runUntil([] { return ImageUploader::InFlight() == 0; })) << c.what;
        std::lock_guard lock(mutex);
        // Emptied for the next row, whose wait for a request would otherwise be satisfied at once
        // by this one.
        received.clear();
        EXPECT_EQ(completed, c.completed) << c.what;
        EXPECT_EQ(failed, c.failed) << c.what;
        // The record is sent exactly when the link is accepted. A refusal within the visit gives
        // failed 1 but no record, and a late link gives neither a callback nor a record.
        EXPECT_EQ(recordsSent, c.completed) << c.what;
        EXPECT_EQ(Session::ActiveScreenshotUrl, c.completed ? "https://i.example/abc.png" : "") << c.what;
        EXPECT_EQ(platform::Log::contains("the upload of an earlier visit has ended; its result is dropped"),
                  c.visitEnds)
            << c.what;
        if (c.visitEnds) {
            EXPECT_FALSE(platform::Log::contains("URL: ")) << c.what;
        }
    }
    // The counting function refers to a local of this test and the sender outlives the test, so it
    // has to be taken out again.
    ImageUploader::VisitRecordSender() = nullptr;
}

TEST_F(Uploads, SeveralAtOnceEachWithItsOwnCallback) {
    std::vector<std::string> first, second;
    ImageUploader::Upload(
        picture(4, 4), [&](const std::string& l) { first.push_back(l); }, false);
    ImageUploader::Upload(
        picture(5, 5), [&](const std::string& l) { second.push_back(l); }, false);
    // Both uploads count as soon as Upload returns, before any frame has run. The order in which
    // they finish is left open.
    EXPECT_EQ(ImageUploader::InFlight(), 2);
    EXPECT_TRUE(runUntil([] { return ImageUploader::InFlight() == 0; }));
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(Uploads, AnUploadOutlivesTheSceneThatStartedIt) {
    ASSERT_TRUE(platform::SceneManager::loadSceneFromText(R"({"objects": [{"name": "A"}]})", "First"));
    std::vector<std::string> links;
    ImageUploader::Upload(
        picture(2, 2), [&](const std::string& l) { links.push_back(l); }, false);
    // One frame runs in the first scene before it is replaced, so the upload is under way when its
    // scene goes.
    frames(1);
    ASSERT_TRUE(platform::SceneManager::loadSceneFromText(R"({"objects": [{"name": "B"}]})", "Second"));
    EXPECT_TRUE(runUntil([] { return ImageUploader::InFlight() == 0; }));
    EXPECT_EQ(links.size(), 1u);
    // The uploader itself has to survive the scene change, and the second scene must not gain
    // another one.
    EXPECT_EQ(platform::findObjectsOfType<ImageUploader>().size(), 1u);
}

TEST_F(Uploads, TwoUploadersInTheSceneAreReportedAndTheFirstServes) {
    auto& a = platform::createObject("U1");
    a.addComponent<ImageUploader>();
    auto& b = platform::createObject("U2");
    b.addComponent<ImageUploader>();
    // With two uploaders present the upload still has to happen once: a single link, and each of
    // the two log lines a single time.
    EXPECT_EQ(upload(picture(2, 2)).size(), 1u);
    EXPECT_EQ(logCount("Multiple instance of ImageUploader is not allowed!"), 1);
    EXPECT_EQ(logCount("Take the first recognized ImageUploader!"), 1);
    // The first uploader is kept across scene loads, which is what lets an upload outlive its
    // scene.
    EXPECT_TRUE(a.persistent());
}

#ifdef BF_WITH_HUB
// The hub's image host on loopback (plain http, as the embedded hub serves): the link it
// returns serves the uploaded PNG.
TEST_F(Uploads, TheHubStoresThePictureAndItsLinkServesIt) {
    brightfield::hub::Hub hub;
    brightfield::hub::Options options;
    // Port 0 lets the system choose a free port. The real one is known only from what start
    // returns, so the address is built after it.
    options.port = 0;
    options.dataDir = (dataDir / "hub").string();
    options.imageClientIds = {kClientId};
    options.logSink = [](std::string_view) {};
    const uint16_t port = hub.start(options);
    useHost("http://127.0.0.1:" + std::to_string(port), "");
    auto original = picture(60, 80);
    auto links = upload(original);
    ASSERT_EQ(links.size(), 1u);
    const std::string folder = "http://127.0.0.1:" + std::to_string(port) + "/i/";
    ASSERT_EQ(links[0].rfind(folder, 0), 0u) << links[0];
    // The log shows the picture's first letters only: its whole id opens it.
    const std::string id = links[0].substr(folder.size(), links[0].rfind('.') - folder.size());
    // The id is the text between the folder and the last dot, as "AbCd123" in ".../i/AbCd123.png".
    // Its length matters because the link is fetched below with no client id, so the id is all
    // that a reader needs.
    EXPECT_GE(id.size(), 16u) << links[0];
    EXPECT_TRUE(platform::Log::contains("URL: " + folder + id.substr(0, 4) + "..."));
    EXPECT_FALSE(platform::Log::contains(id.substr(0, 5)));

    platform::HttpRequest get;
    get.url = links[0];
    auto handle = platform::Http::send(get);
    ASSERT_TRUE(runUntil([&] { return handle.done(); }));
    ASSERT_TRUE(handle.response().succeeded()) << handle.response().error;
    platform::Texture served;
    ASSERT_TRUE(served.loadImage(handle.response().bytes()));
    // The picture has gone through PNG encoding, the form, the hub's storage and a download. None
    // of these may change a pixel.
    EXPECT_EQ(served.getPixels32(), original->getPixels32());

    // A client id the host does not know is refused: no link.
    platform::Settings s = platform::Settings::current();
    // The other settings are copied from the current ones, so the client id is the only difference
    // from the upload that succeeded.
    s.imageHost.clientId = "fffffffffffffff";
    platform::Settings::setCurrent(s);
    EXPECT_TRUE(upload(original).empty());
    EXPECT_TRUE(platform::Log::contains("HTTP 403"));
    hub.stop();
}
#endif

}  // namespace
}  // namespace Brightfield
