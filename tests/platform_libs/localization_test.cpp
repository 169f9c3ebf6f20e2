/*
 * Tests the localization table from CSV text to looked-up strings. Loading reads the languages
 * from the header row and picks a starting language from the locale variables; lookups then use
 * the current language and fall back to the key. A failed load leaves the manager empty and writes
 * a log line that the tests search for. Environment and log are shared by the whole process, so
 * the fixture clears the log and restores the variables, and the locale must be set before a table
 * is loaded.
 */
#include "platform/i18n/localization.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/base/log.h"

using platform::LanguageRecord;
using platform::LocalizationManager;

namespace {

// Each language cell reads English name|native name|code. The rows cover both ways a text can be
// missing: "Multi" has an empty French cell, while "Short" ends before the Arabic and French
// columns.
const char* kTable =
    "\xEF\xBB\xBFkey,English|English|en,Arabic|\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9|ar,"
    "French|Fran\xC3\xA7"
    "ais|fr\r\n"
    "Play,Play,\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA8,Jouer\r\n"
    "Multi,\"Line one\nLine two, with comma\",x,\r\n"
    "Short,Only English\r\n";

// Keeps the locale variables of the test process as they were.
class Env {
public:
    // Clears the variables after saving them, so each test starts without a locale whatever the
    // machine is set to.
    Env() {
        for (const char* n : kNames)
            saved_.emplace_back(std::getenv(n) ? std::optional<std::string>(std::getenv(n)) : std::nullopt);
        for (const char* n : kNames) ::unsetenv(n);
    }
    ~Env() {
        // Entries in saved_ line up with kNames by index. A variable that was unset is removed
        // again, since setting it to an empty text would not be the same state.
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) ::setenv(kNames[i], saved_[i]->c_str(), 1);
            else ::unsetenv(kNames[i]);
        }
    }
    // Listed from highest to lowest precedence; the system language test pairs its values with
    // these names by index.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

private:
    std::vector<std::optional<std::string>> saved_;
};

class Localization : public testing::Test {
protected:
    void SetUp() override {
        platform::Log::setQuiet(true);
        // The log is shared, so older lines could otherwise satisfy or spoil a later search.
        platform::Log::clear();
        ASSERT_TRUE(manager.loadText(kTable, "localization.csv"));
    }
    // Comes before any load: members are constructed ahead of SetUp, so the locale is already
    // cleared when the table picks its starting language.
    Env env;
    LocalizationManager manager;
};

TEST_F(Localization, ReadsLanguagesFromHeader) {
    ASSERT_EQ(manager.languageCount(), 3u);
    EXPECT_EQ(manager.languages()[1],
              (LanguageRecord{"Arabic", "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9", "ar"}));
    EXPECT_EQ(manager.languages()[2].nativeName,
              "Fran\xC3\xA7"
              "ais");
    EXPECT_EQ(manager.currentLanguage().code, "en");  // no locale set: the first language
}

TEST_F(Localization, TextByKeyInCurrentLanguage) {
    EXPECT_EQ(manager.text("Play"), "Play");
    EXPECT_EQ(manager.text("Multi"), "Line one\nLine two, with comma");
    ASSERT_TRUE(manager.setLanguage("fr"));
    EXPECT_EQ(manager.text("Play"), "Jouer");
    ASSERT_TRUE(manager.setLanguage(manager.languages()[1]));
    EXPECT_EQ(manager.currentLanguage().englishName, "Arabic");
    EXPECT_EQ(manager.text("Play"), "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA8");
    // Codes match without regard to case.
    EXPECT_TRUE(manager.setLanguage("AR"));
}

TEST_F(Localization, UnknownLanguageKeepsCurrent) {
    ASSERT_TRUE(manager.setLanguage("fr"));
    EXPECT_FALSE(manager.setLanguage("de"));
    EXPECT_FALSE(manager.setLanguage(LanguageRecord{"German", "Deutsch", "de"}));
    EXPECT_EQ(manager.currentLanguage().code, "fr");
    EXPECT_TRUE(platform::Log::contains("Localization: no language \"de\""));
}

TEST_F(Localization, MissingTextGivesTheKeyLoggedOnce) {
    ASSERT_TRUE(manager.setLanguage("fr"));
    // "Nope" is asked for twice to check that it is logged once. "Short" and "Multi" do exist as
    // rows, but their French cell is missing or empty, and both count as no text.
    for (const char* key : {"Nope", "Nope", "Short", "Multi"}) EXPECT_EQ(manager.text(key), key);
    size_t lines = 0;
    for (const auto& l : platform::Log::lines())
        lines += l.find("no text for \"Nope\" in \"fr\"") != std::string::npos;
    EXPECT_EQ(lines, 1u);
    EXPECT_TRUE(platform::Log::contains("no text for \"Short\" in \"fr\""));
    // Unlike text(), find() takes a language code, ignores the current language and returns no
    // value instead of the key.
    EXPECT_EQ(manager.find("Short", "en"), "Only English");
    EXPECT_FALSE(manager.find("Short", "ar"));
}

TEST_F(Localization, SystemLanguageFromEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* code;
        const char* chosen;
    };
    // LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty value counts as unset. The
    // code is the lower-cased part before "_", "." or "@", so "fr_FR@euro" gives "fr". "POSIX" in
    // LC_ALL still wins over LANG=ar and yields no code.
    for (const auto& c : std::vector<Case>{{nullptr, nullptr, "ar_EG.UTF-8", "ar", "ar"},
                                           {nullptr, "fr_FR@euro", "ar_EG.UTF-8", "fr", "fr"},
                                           {"en_GB.UTF-8", "fr_FR", "ar_EG", "en", "en"},
                                           {"", "", "FR", "fr", "fr"},
                                           {nullptr, nullptr, "de_DE.UTF-8", "de", "en"},
                                           {nullptr, nullptr, "C.UTF-8", "", "en"},
                                           {"POSIX", nullptr, "ar", "", "en"},
                                           {nullptr, nullptr, nullptr, "", "en"}}) {
        const char* values[] = {c.lcAll, c.lcMessages, c.lang};
        for (size_t i = 0; i < 3; ++i) {
            if (values[i]) ::setenv(Env::kNames[i], values[i], 1);
            else ::unsetenv(Env::kNames[i]);
        }
        EXPECT_EQ(LocalizationManager::systemLanguageCode(), c.code) << c.lang;
        EXPECT_EQ(manager.defaultLanguage()->code, c.chosen) << c.lang;
        // A system language is expected only if the table has it: "de" is a valid code but the
        // default falls back to "en", so systemLanguage() must be empty.
        EXPECT_EQ(manager.systemLanguage().has_value(), std::string(c.code) == c.chosen && *c.code) << c.lang;
    }
}

TEST_F(Localization, LoadStartsInTheDeviceLanguage) {
    ::setenv("LANG", "ar_EG.UTF-8", 1);
    // A new manager is needed because the starting language is chosen during loading, and the
    // fixture's table was loaded before LANG was set.
    LocalizationManager other;
    ASSERT_TRUE(other.loadText(kTable, "t.csv"));
    EXPECT_EQ(other.currentLanguage().code, "ar");
}

struct BadTable {
    const char* name;
    std::string csv;
    // A fragment of the expected message; the test puts the source name given to loadText in front
    // of it.
    const char* logged;
};

class LocalizationBad : public testing::TestWithParam<BadTable> {};

TEST_P(LocalizationBad, EmptyResultAndLog) {
    platform::Log::setQuiet(true);
    platform::Log::clear();
    LocalizationManager manager;
    // Loading a good table first shows that a failed load discards the earlier content and does
    // not keep it.
    ASSERT_TRUE(manager.loadText("key,English|English|en\nPlay,Play\n", "good.csv"));
    EXPECT_FALSE(manager.loadText(GetParam().csv, "bad.csv"));
    EXPECT_EQ(manager.languageCount(), 0u);
    EXPECT_EQ(manager.currentLanguage(), LanguageRecord{});
    EXPECT_EQ(manager.text("Play"), "Play");
    EXPECT_TRUE(platform::Log::contains(std::string("Localization table bad.csv: ") + GetParam().logged))
        << testing::PrintToString(platform::Log::lines());
}

// "en" and "EN" clash because codes ignore case. A row wider than the header is refused, although
// shorter rows are accepted, and a CSV syntax error passes its row and column on to the log.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalizationBad,
    testing::Values(BadTable{"Empty", "", "row 1: the first cell must be \"key\""},
                    BadTable{"NoKeyHeader", "id,English|English|en\n",
                             "row 1: the first cell must be \"key\""},
                    BadTable{"TwoParts", "key,English|en\n", "row 1, column 2: \"English|en\" is not"},
                    BadTable{"FourParts", "key,a|b|c|d\n", "row 1, column 2: \"a|b|c|d\" is not"},
                    BadTable{"NoCode", "key,English|English|\n",
                             "row 1, column 2: a language needs an English name and a code"},
                    BadTable{"RepeatedCode", "key,English|English|en,Other|Other|EN\n",
                             "row 1, column 3: language code \"EN\" appears twice"},
                    BadTable{"WideRow", "key,English|English|en\nPlay,Play,extra\n", "row 2: more cells"},
                    BadTable{"BadCsv", "key,English|English|en\n\"Play,Play\n", "row 2, column 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalizationFile, LoadsFileAndReportsMissingOne) {
    platform::Log::setQuiet(true);
    // The process id keeps test processes running at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("bf_loc_" + std::to_string(::getpid()) + ".csv");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path, std::ios::binary) << kTable;
    LocalizationManager manager;
    EXPECT_TRUE(manager.load(path.string()));
    EXPECT_EQ(manager.languageCount(), 3u);
    std::filesystem::remove(path);
    // The same manager still holds three languages here, so the following count shows that an
    // unreadable file empties it too.
    EXPECT_FALSE(manager.load(path.string()));
    EXPECT_EQ(manager.languageCount(), 0u);
    EXPECT_TRUE(platform::Log::contains("cannot read the file"));
}

}  // namespace
