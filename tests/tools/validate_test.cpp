// brightfield-content validate, run as a program on small packs: a sound fixture pack and
// copies of it with one fault each.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "model/scenes.h"
#include "platform/core/registry.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = BF_TEST_FIXTURES;

// A copy of the fixture pack with a variant's files laid over it; the paths listed in the
// variant's removed.txt are taken out.
class PackCopy {
public:
    // An empty variant gives a plain copy of the fixture pack. Otherwise the variant is the name
    // of a fixture folder, laid over the copy file by file, and it also labels the temporary
    // folder.
    explicit PackCopy(const std::string& variant) : dir_(MakeTempDir(variant.empty() ? "pack" : variant)) {
        fs::copy(kFixtures / "tools_pack", content(), fs::copy_options::recursive);
        if (variant.empty()) return;
        fs::path over = kFixtures / variant;
        // The iterator gives a folder before its contents, so the folder exists in the copy by the
        // time its files are copied.
        for (const auto& e : fs::recursive_directory_iterator(over)) {
            fs::path rel = fs::relative(e.path(), over);
            // The list itself is not copied into the pack. Its lines are paths relative to the
            // content folder, and blank lines are skipped. A path should not be both listed and
            // supplied by the variant, because the iteration order would decide which of the two
            // wins.
            if (rel == "removed.txt") {
                std::ifstream in(e.path());
                for (std::string line; std::getline(in, line);)
                    if (!line.empty()) fs::remove(content() / line);
            } else if (e.is_directory()) {
                fs::create_directories(content() / rel);
            } else {
                fs::copy_file(e.path(), content() / rel, fs::copy_options::overwrite_existing);
            }
        }
    }
    ~PackCopy() {
        // The error_code overload is used so that a failed clean-up does not throw out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path content() const { return dir_ / "content"; }
    // Generated files are looked for in an empty build folder, so only the pack counts.
    ProgramResult validate() const {
        fs::create_directories(dir_ / "built");
        return RunContentTool({"validate", content().string(), "--built", (dir_ / "built").string()});
    }

private:
    fs::path dir_;
};

// The fixture pack's own lines with the folder name taken out, so that runs on different
// copies compare.
std::vector<std::string> relative(const ProgramResult& r, const fs::path& dir) {
    std::vector<std::string> out;
    std::string prefix = dir.string();
    for (std::string line : r.lines) {
        // Replaces every occurrence, since one line can name the pack's folder more than once. A
        // path ending in "/content/stories/Tiny.csv" becomes "PACK/stories/Tiny.csv", which is the
        // form the expected lines below use.
        for (size_t at; (at = line.find(prefix)) != std::string::npos;)
            line.replace(at, prefix.size(), "PACK");
        out.push_back(line);
    }
    return out;
}

// The lines the unbroken fixture pack gives, worked out at the first call and shared by all the
// fault cases. The temporary copy is gone once the lines are stored, which is why they are kept in
// their PACK form.
const std::vector<std::string>& baseLines() {
    static const std::vector<std::string> lines = [] {
        PackCopy pack("");
        return relative(pack.validate(), pack.content());
    }();
    return lines;
}

}  // namespace

// Every scene holds its screen; until the game registers all of them, some scenes are faulty
// whatever the pack holds.
std::string unbuiltScreens() {
    std::string missing;
    // The scene Splash, for example, needs "SplashScreen". Each missing name is added with a space
    // before it, so an empty result means that every screen is registered. The registry asked is
    // the one in this test program, not the one in the tool's process.
    for (int i = 0; i < Brightfield::SceneCount; ++i) {
        std::string screen =
            std::string(Brightfield::SceneName(static_cast<Brightfield::Scenes>(i))) + "Screen";
        if (!platform::ComponentRegistry::has(screen)) missing += " " + screen;
    }
    return missing;
}

TEST(ContentValidate, RealPackIsSound) {
    if (auto missing = unbuiltScreens(); !missing.empty())
        GTEST_SKIP() << "screens not built yet:" << missing;
    auto r = RunContentTool({"validate"});
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(r.lines) << r.errors;
}

TEST(ContentValidate, FixturePackIsSound) {
    if (auto missing = unbuiltScreens(); !missing.empty())
        GTEST_SKIP() << "screens not built yet:" << missing;
    PackCopy pack("");
    auto r = pack.validate();
    EXPECT_EQ(r.status, 0) << r.errors;
    // This has to be an ASSERT, because the next line reads the first entry.
    ASSERT_EQ(r.lines.size(), 1u) << ::testing::PrintToString(r.lines);
    EXPECT_NE(r.lines[0].find("is sound"), std::string::npos) << r.lines[0];
}

TEST(ContentValidate, MissingFolderIsAUsageError) {
    auto r = RunContentTool({"validate", "/nonexistent/content"});
    // A usage error exits with 2, which keeps it apart from a pack that was read and found faulty,
    // where the status is 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("no content folder"), std::string::npos) << r.errors;
}

// One broken pack and the report it should cause. The variant is also the test's name suffix, so
// it may hold only letters, digits and underscores.
struct FaultCase {
    std::string variant;                // tests/fixtures/tools_<variant>
    std::vector<std::string> expected;  // every new line holds one of these; each is seen
};

// GoogleTest finds this overload by argument type and prints the variant's name as the parameter,
// not the raw bytes of the struct. It must stay in the same namespace as FaultCase.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.variant; }

class ContentFault : public ::testing::TestWithParam<FaultCase> {};

// Compares in both directions: each new line must contain one of the expected texts, and each
// expected text must occur in some new line. The first catches side reports, the second a fault
// that goes unreported.
TEST_P(ContentFault, IsReportedAlone) {
    const FaultCase& c = GetParam();
    PackCopy pack("tools_" + c.variant);
    auto r = pack.validate();
    EXPECT_EQ(r.status, 1) << r.errors;
    // Only the lines this fault adds to what the unbroken pack reports.
    const auto& base = baseLines();
    // Lines are compared by their whole text, so a line the unbroken pack also gives is never
    // counted as new, however often it appears.
    std::set<std::string> old(base.begin(), base.end());
    std::vector<std::string> fresh;
    for (const auto& line : relative(r, pack.content()))
        if (!old.count(line)) fresh.push_back(line);
    // Without new lines the loop that follows would have nothing to test, so the case stops here.
    ASSERT_FALSE(fresh.empty()) << "no new fault line";
    for (const auto& line : fresh) {
        bool matches = std::any_of(c.expected.begin(), c.expected.end(),
                                   [&](const std::string& e) { return line.find(e) != std::string::npos; });
        EXPECT_TRUE(matches) << "unexpected line: " << line;
    }
    for (const auto& e : c.expected) {
        bool seen = std::any_of(fresh.begin(), fresh.end(),
                                [&](const std::string& line) { return line.find(e) != std::string::npos; });
        EXPECT_TRUE(seen) << "no line holds: " << e << "\n" << ::testing::PrintToString(fresh);
    }
}

// Row numbers in the expected texts count the header as row 1, so row 4 is the third data row,
// while catalogue indexes start at 0. The missing_sound case expects only the quoted name, because
// one sound can be reported both for its recipe and for its place in the clip lists; both lines
// contain that name.
INSTANTIATE_TEST_SUITE_P(
    Packs, ContentFault,
    ::testing::Values(
        FaultCase{"missing_reference",
                  {"PACK/stories/Tiny.csv: story sheet Tiny, row 4 (Tiny_Hello): next names no row "
                   "\"Tiny_Nowhere\"",
                   "PACK/stories/Tiny.csv: way row 2 (Tiny_Title) -> row 3 (Tiny_BgPark) -> row 4 "
                   "(Tiny_Hello) stops there"}},
        FaultCase{"bad_speaker",
                  {"PACK/stories/Tiny.csv: story sheet Tiny, row 4 (Tiny_Hello): speaker \"Coahc\" is not a "
                   "speaker name"}},
        FaultCase{"bad_score",
                  {"PACK/stories/Tiny.csv: story sheet Tiny, row 7 (Tiny_No): score \"minus 5\" is not an "
                   "integer"}},
        FaultCase{
            "dead_end",
            {"PACK/stories/Tiny.csv: way row 2 (Tiny_Title) -> row 3 (Tiny_BgPark) -> row 4 (Tiny_Hello) -> "
             "row 5 (Tiny_Ask) -> row 6 (Tiny_Yes) -> row 8 (Tiny_Retry) -> row 5 (Tiny_Ask) goes round for "
             "ever"}},
        FaultCase{"missing_key",
                  {"PACK/localization.csv: key \"Tiny_Hello\" has no Arabic (ar) text (needed by "
                   "PACK/stories/Tiny.csv row 4)"}},
        FaultCase{"missing_placeholder",
                  {"PACK/localization.csv: key \"Instruction_Partner_Wait\" in English (en) has no {0}"}},
        FaultCase{"missing_sprite", {"PACK/catalogue.json: flags[1]: no sprite \"flag_gone\""}},
        FaultCase{
            "bad_role",
            {"PACK/catalogue.json: scenarios[0].roles[1]: \"Coachh\" is not a speaker a player can take"}},
        FaultCase{"bad_font",
                  {"PACK/catalogue.json: languages[1].font: no installed font \"NoSuchFontAnywhere\""}},
        FaultCase{"bad_binding",
                  {"PACK/scenes/Splash.json: Canvas/Play: Button.onClick: no handler \"Plya\"",
                   "PACK/scenes/Splash.json: Canvas/List: ScrollList.content: no object \"Canvas/Items\""}},
        FaultCase{"missing_sound", {"\"SFX_Choice\""}},
        FaultCase{"missing_scene", {"PACK/scenes/Share.json: no scene for Scenes::Share"}}),
    [](const auto& info) { return info.param.variant; });
