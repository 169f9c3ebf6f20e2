/*
 * Checks which addresses may be handed to the desktop's opener and how the program is started.
 * openUrl tests the address first and then calls a replaceable spawner, so most tests install a
 * fake one and no browser opens. spawnProgram is run for real with harmless commands.
 */
#include "platform/devices/url_opener.h"

#include <gtest/gtest.h>

#include "platform/base/log.h"

using namespace platform;

namespace {

struct UrlCase {
    const char* url;
    bool openable;
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << '"' << c.url << '"'; }

class UrlCheck : public ::testing::TestWithParam<UrlCase> {};

// Runs the check alone and the full opening for one address, and requires both to agree.
TEST_P(UrlCheck, OnlyWebAddressesAreOpened) {
    std::vector<std::vector<std::string>> started;
    // The lambda holds a reference to the local list, so it must be taken out again before the
    // test ends.
    setUrlSpawner([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
    });
    const auto& c = GetParam();
    EXPECT_EQ(isOpenableUrl(c.url), c.openable);
    EXPECT_EQ(openUrl(c.url), c.openable);
    if (c.openable) {
        ASSERT_EQ(started.size(), 1u);
        // The address travels as one unchanged argument of its own, capitals included.
        EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", c.url}));
    } else {
        EXPECT_TRUE(started.empty());
        EXPECT_TRUE(Log::contains("Open URL refused"));
    }
    setUrlSpawner(nullptr);
}

// The scheme is matched without regard to case and needs two slashes and a host after it. Spaces
// and line breaks are refused anywhere, and --help would otherwise reach the opener as an option.
INSTANTIATE_TEST_SUITE_P(
    Schemes, UrlCheck,
    ::testing::Values(UrlCase{"https://example.org/path?q=1#top", true},
                      UrlCase{"http://127.0.0.1:7350/i/abc.png", true}, UrlCase{"HTTPS://EXAMPLE.ORG", true},
                      UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                      UrlCase{"mailto:coach@example.org", false}, UrlCase{"ftp://example.org", false},
                      UrlCase{"--help", false}, UrlCase{"example.org", false}, UrlCase{"https://", false},
                      UrlCase{"https:///path", false}, UrlCase{"http:/example.org", false},
                      UrlCase{"https://example.org/a b", false}, UrlCase{"https://example.org/\n--x", false},
                      UrlCase{"", false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(UrlOpenerTest, OverlongAddressIsRefused) {
    // Well formed, so its 5020 characters are the only reason to refuse it.
    EXPECT_FALSE(isOpenableUrl("https://example.org/" + std::string(5000, 'a')));
}

TEST(UrlOpenerTest, SpawnsWithoutAShell) {
    // A shell would expand the $(...) part; as an element of the argument list it is plain text,
    // which the program true ignores.
    EXPECT_TRUE(spawnProgram({"true", "https://example.org/$(touch x)"}));
    EXPECT_FALSE(spawnProgram({"no-such-program-anywhere"}));
    EXPECT_TRUE(Log::contains("Cannot start no-such-program-anywhere"));
    // An empty list names no program to start.
    EXPECT_FALSE(spawnProgram({}));
}

TEST(UrlOpenerTest, AFailedStartIsReported) {
    setUrlSpawner([](const std::vector<std::string>&) { return false; });
    // The address is acceptable, so the false can only come from the spawner.
    EXPECT_FALSE(openUrl("https://example.org"));
    setUrlSpawner(nullptr);
}

}  // namespace
