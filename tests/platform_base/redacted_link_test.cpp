// A picture's link as the log shows it: the host and the folder stay, the id is cut to its first
// letters, and nothing after the id (extension, query, fragment) or before the host (a user
// name) is shown.
#include "platform/base/redacted_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::redactedId;
using platform::redactedLink;

TEST(RedactedLink, KeepsTheHostAndFolderAndTheIdsFirstLetters) {
    struct Case {
        std::string in, out;
    };
    for (const auto& c : std::vector<Case>{
             {"http://127.0.0.1:7350/i/AbCdEfGhIjKlMnOpQrStUv.png", "http://127.0.0.1:7350/i/AbCd..."},
             {"https://i.example.com/AbCdEf123.png", "https://i.example.com/AbCd..."},
             {"https://i.example.com/a/b/AbCdEf123", "https://i.example.com/a/b/AbCd..."},
             {"http://host/i/AbCdEf123.png?key=secret#top", "http://host/i/AbCd..."},
             {"http://host/i/AbCdEf123/", "http://host/i/AbCd..."},
             {"http://user:pass@host:80/i/AbCdEf123.png", "http://host:80/i/AbCd..."},
             {"http://host?AbCdEf123", "http://host"},
             {"http://host/", "http://host/"},
             {"http://host", "http://host"},
             {"http://host/i/.png", "http://host/i/"},
             {"https://i.example/abc.png", "https://i.example/a..."},
             {"AbCdEfGh", "AbCd..."},
             {"", ""},
         }) {
        EXPECT_EQ(redactedLink(c.in), c.out) << c.in;
    }
}

TEST(RedactedLink, NeverShowsAnIdWhole) {
    for (const std::string id : {"a", "ab", "abc", "abcd", "abcdefgh", "AbCdEfGhIjKlMnOpQrStUv"}) {
        const std::string shown = redactedId(id);
        ASSERT_GE(shown.size(), 3u) << id;
        const std::string kept = shown.substr(0, shown.size() - 3);
        EXPECT_EQ(shown.substr(kept.size()), "...") << id;
        EXPECT_EQ(id.rfind(kept, 0), 0u) << id;
        EXPECT_LT(kept.size(), id.size()) << id;
        EXPECT_LE(kept.size(), platform::kShownIdCharacters) << id;
        EXPECT_EQ(redactedLink("http://h/i/" + id + ".png"), "http://h/i/" + shown) << id;
    }
    EXPECT_EQ(redactedId(""), "");
}

TEST(RedactedLink, CutsNoUtf8CharacterInTwo) {
    // Three two-byte letters after "ab" (the cut falls between two letters) and after "a" (the
    // cut falls inside the second letter and moves back to its start).
    EXPECT_EQ(redactedId("ab\xD8\xB3\xD8\xB3\xD8\xB3"), "ab\xD8\xB3...");
    EXPECT_EQ(redactedId("a\xD8\xB3\xD8\xB3\xD8\xB3x"), "a\xD8\xB3...");
}

}  // namespace
