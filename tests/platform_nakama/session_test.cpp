// Sessions read from hand-made JWTs.
#include "platform/nakama/session.h"

#include "fake_rest_server.h"

#include <gtest/gtest.h>

using fake::makeJwt;
using platform::nakama::Session;

namespace {

// The vrs object mixes a string and a number on purpose, since only the string entry may survive
// into vars(), and the user name holds non-ASCII letters to show that UTF-8 passes through
// unchanged.
const std::string kClaims =
    R"({"tid":"x","uid":"5f6a2b1c-0000-4000-8000-000000000001","usn":"Ünïcode","vrs":{"a":"1","n":2},"exp":1700000060})";

// The two expiry times come from different tokens: 1700000060 from the session token and
// 1700003600 from the refresh token's own exp claim. Both tokens must also be handed back exactly
// as they were passed in.
TEST(Session, ReadsTheClaimsOfTheToken) {
    std::string refresh = makeJwt(R"({"uid":"u","exp":1700003600})");
    auto s = Session::restore(makeJwt(kClaims), refresh, true);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->userId(), "5f6a2b1c-0000-4000-8000-000000000001");
    EXPECT_EQ(s->username(), "Ünïcode");
    EXPECT_EQ(s->expireTime(), 1700000060);
    EXPECT_EQ(s->refreshExpireTime(), 1700003600);
    EXPECT_TRUE(s->created());
    EXPECT_EQ(s->vars(), (std::map<std::string, std::string>{{"a", "1"}})) << "only string vars are kept";
    EXPECT_EQ(s->token(), makeJwt(kClaims));
    EXPECT_EQ(s->refreshToken(), refresh);
}

// An empty refresh token has no exp to read, so its expiry reads as 0 and does not stop the
// session from being restored.
TEST(Session, CreatedDefaultsToFalseAndVarsMayBeAbsent) {
    auto s = Session::restore(makeJwt(R"({"uid":"u1","usn":"n","exp":5})"), "");
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->created());
    EXPECT_TRUE(s->vars().empty());
    EXPECT_EQ(s->refreshExpireTime(), 0);
}

// uid and exp are the claims a session cannot do without, and both must have the right JSON type:
// text for uid, a number for exp.
TEST(Session, TokensThatCannotBeReadGiveNoSession) {
    const std::string header = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9";
    struct Case {
        const char* name;
        std::string token;
    };
    // Cases that break the token's outer shape are built by hand from the header, while those with
    // only a wrong payload go through makeJwt, so that the payload is the one thing at fault.
    std::vector<Case> cases = {
        {"empty", ""},
        {"no dots", "abcdef"},
        {"two parts", header + ".eyJ1aWQiOiJ1In0"},
        {"four parts", makeJwt(kClaims) + ".x"},
        {"payload not base64", header + ".!!!.sig"},
        {"standard alphabet instead of url-safe", header + ".eyJ1aWQiOiJ1+In0.sig"},
        {"payload not JSON", header + ".bm90IGpzb24.sig"},
        {"payload an array", makeJwt("[1,2]")},
        {"no uid", makeJwt(R"({"usn":"n","exp":5})")},
        {"empty uid", makeJwt(R"({"uid":"","exp":5})")},
        {"no exp", makeJwt(R"({"uid":"u"})")},
        {"exp as text", makeJwt(R"({"uid":"u","exp":"5"})")},
        {"uid a number", makeJwt(R"({"uid":7,"exp":5})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Session::restore(c.token, ""));
    }
}

TEST(Session, ExpiryWithAMargin) {
    auto s = Session::restore(makeJwt(R"({"uid":"u","exp":1000})"), makeJwt(R"({"uid":"u","exp":4000})"));
    ASSERT_TRUE(s);
    struct Case {
        int64_t now, margin;
        bool expired;
    };
    // A session counts as expired once now + margin reaches exp. With exp 1000 and margin 5, 994
    // gives 999 and is still valid, while 995 gives 1000 and is expired.
    for (auto c : {Case{999, 0, false}, Case{1000, 0, true}, Case{1001, 0, true}, Case{994, 5, false},
                   Case{995, 5, true}, Case{0, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.now) + " margin " + std::to_string(c.margin));
        EXPECT_EQ(s->isExpired(c.now, c.margin), c.expired);
    }
    EXPECT_FALSE(s->isRefreshExpired(3999));
    EXPECT_TRUE(s->isRefreshExpired(4000));
}

// The fraction is cut off rather than rounded up, so 1000.5 reads as 1000.
TEST(Session, ExpiryWrittenWithAFractionIsRead) {
    auto s = Session::restore(makeJwt(R"({"uid":"u","exp":1000.5})"), "");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->expireTime(), 1000);
}

// An unreadable refresh token and an absent one are treated as opposites. "opaque" is not reported
// as expired however late it is, whereas an empty one is expired even at time 0, as there is
// nothing to refresh with.
TEST(Session, RefreshTokenExpiry) {
    auto unreadable = Session::restore(makeJwt(R"({"uid":"u","exp":1000})"), "opaque");
    ASSERT_TRUE(unreadable);
    EXPECT_FALSE(unreadable->isRefreshExpired(1'000'000)) << "unknown: the server decides";
    auto none = Session::restore(makeJwt(R"({"uid":"u","exp":1000})"), "");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isRefreshExpired(0));
}

TEST(Session, UpdateReplacesTokensAndKeepsTheCreatedFlag) {
    auto s = Session::restore(makeJwt(R"({"uid":"u","usn":"old","exp":1000})"), "r1", true);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->update(makeJwt(R"({"uid":"u","usn":"new","exp":2000})"), ""));
    EXPECT_EQ(s->username(), "new");
    EXPECT_EQ(s->expireTime(), 2000);
    EXPECT_EQ(s->refreshToken(), "r1") << "an empty refresh token keeps the old one";
    EXPECT_TRUE(s->created());

    // A failed update must change nothing. "r2" is a usable non-empty refresh token, yet it is not
    // taken over because the session token beside it cannot be read.
    Session before = *s;
    EXPECT_FALSE(s->update("garbage", "r2"));
    EXPECT_EQ(s->token(), before.token());
    EXPECT_EQ(s->refreshToken(), "r1");
}

TEST(Session, TextFormNamesTheUserButNeverTheTokens) {
    std::string token = makeJwt(R"({"uid":"u-1","usn":"anna","exp":1000})");
    std::string refresh = makeJwt(R"({"uid":"u-1","exp":9000})");
    auto s = Session::restore(token, refresh, true);
    ASSERT_TRUE(s);
    std::string text = s->toString();
    EXPECT_NE(text.find("u-1"), std::string::npos);
    EXPECT_NE(text.find("anna"), std::string::npos);
    EXPECT_NE(text.find("Created=True"), std::string::npos);
    EXPECT_EQ(text.find(token), std::string::npos);
    EXPECT_EQ(text.find(refresh), std::string::npos);
    // Encoded JWT headers start with eyJ, so this check also catches a shortened token that the
    // two whole-token searches above would miss.
    EXPECT_EQ(text.find("eyJ"), std::string::npos);
}

}  // namespace
