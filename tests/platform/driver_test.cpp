/*
 * Runs the whole application headless on short scripts and judges it by exit code, log and
 * screenshots. Each run writes its script to a temporary folder, starts in the DriverStart fixture
 * scene and returns what runApp returns: 0 for a script that passed, 1 for one that failed or ran
 * out of frames, 2 for one that could not be parsed. A separate table checks command line parsing
 * without starting the application.
 */
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/command_line.h"
#include "app/driver.h"
#include "engine_fixture.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/io/device.h"
#include "platform/ui/widgets.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
// The scripts rely on this screen: its handler writes the log line they expect and then loads the
// scene they wait for.
struct DriverScreen : Component {
    Ref<Text> status;
    void declare(Fields& f) override {
        Component::declare(f);
        f.bind("status", status);
        f.handler("Go", [] {
            log("Go pressed");
            SceneManager::loadScene("DriverEnd");
        });
    }
};
PLATFORM_SCREEN(DriverScreen, "DriverScreen");
}  // namespace

class DriverTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        Log::setQuiet(true);
        Log::clear();
        // The process id keeps test processes running side by side out of each other's folder.
        dir = fs::temp_directory_path() / ("bf_driver_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The engine is reset before the folder that its run used is deleted.
        Engine::get().resetForTests();
        fs::remove_all(dir);
    }
    int run(const std::string& script, app::Options extra = {}) {
        fs::path file = dir / "play.txt";
        // The temporary stream closes at the end of this statement, so the script is completely on
        // disk before runApp opens it.
        std::ofstream(file) << script;
        app::Options o = extra;
        // Set after copying extra, so a test can add options such as frames or shots but cannot
        // change the ones below.
        o.headless = true;
        o.script = file.string();
        o.contentDir = BF_TEST_FIXTURES;
        o.dataDir = (dir / "data").string();
        o.scene = "DriverStart";
        return app::runApp(o);
    }
};

TEST_F(DriverTest, AScriptPlaysTheFixtureScenes) {
    int code = run(R"(# a whole run
frames 2
expect scene DriverStart
expect text Status Ready
wait 0.5s
tap Menu/Go
waitfor scene DriverEnd 5
expect log Go pressed
shot )" + (dir / "end.png").string() +
                   "\n");
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(Log::contains("Script "));
    auto shot = Texture::loadFile((dir / "end.png").string());
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->getPixel(540, 960), (Color32{255, 0, 0, 255}));
}

TEST_F(DriverTest, UntilTapsTheFirstTappableTarget) {
    // Missing stands first in the list and must be passed over, whereas a plain tap on an unknown
    // name fails the script.
    EXPECT_EQ(run("until scene DriverEnd tap Missing Go Status\nexpect scene DriverEnd\n"), 0);
}

TEST_F(DriverTest, TapAtCanvasCoordinatesGoesThroughHitTesting) {
    // Go is centred at (540, 960 - 400).
    EXPECT_EQ(run("tap 540,560\nframes 1\nexpect scene DriverEnd\n"), 0);
    // A tap on coordinates that hits nothing is no error: the script goes on and the scene stays
    // as it was.
    EXPECT_EQ(run("tap 100,100\nframes 1\nexpect scene DriverStart\n"), 0);
}

// A script that parses but fails while running, and a piece of the log message it must leave.
struct FailCase {
    const char* script;
    const char* reason;
};
class DriverFailures : public DriverTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(DriverFailures, PrintTheLineAndExitNonZero) {
    EXPECT_EQ(run(GetParam().script), 1);
    EXPECT_TRUE(Log::contains("Script failed: ")) << GetParam().script;
    EXPECT_TRUE(Log::contains(GetParam().reason)) << GetParam().script;
}

// Reasons with a position also fix its form, the file name written by run() and a line number
// counted from 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverFailures,
    ::testing::Values(FailCase{"frames 1\nexpect scene Elsewhere\n", "play.txt:2: expect scene Elsewhere"},
                      FailCase{"expect log never logged\n", "no log line contains \"never logged\""},
                      FailCase{"expect text Status hidden\n", "the label shows \"Ready\""},
                      FailCase{"tap Nowhere\n", "no active object \"Nowhere\""},
                      FailCase{"waitfor Nowhere 0.5s\n", "timed out"},
                      FailCase{"waitfor scene Elsewhere 1\n", "play.txt:1: waitfor scene Elsewhere 1"},
                      FailCase{"until scene Elsewhere tap Status\n", "not reached after 500 steps"},
                      FailCase{"drag Nowhere 540,560\n", "no active object \"Nowhere\""}));

TEST_F(DriverTest, AMalformedScriptDoesNotStart) {
    EXPECT_EQ(run("frames 1\njump Go\n"), 2);
    EXPECT_TRUE(Log::contains("play.txt:2: jump Go"));
    // Only one of the two points is given, so the log shows the expected form.
    EXPECT_EQ(run("drag 540,560\n"), 2);
    EXPECT_TRUE(Log::contains("drag FROM TO"));
}

TEST_F(DriverTest, TheRunLimitStopsAnUnfinishedScript) {
    app::Options o;
    o.frames = 10;
    // Ten frames are over long before the wait is, and running out of them counts as a failure.
    EXPECT_EQ(run("wait 60s\n", o), 1);
}

TEST_F(DriverTest, ShotsAfterEverySceneStartAndAtTheEnd) {
    app::Options o;
    o.shots = (dir / "shots").string();
    EXPECT_EQ(run("tap Go\nwaitfor scene DriverEnd\nframes 1\n", o), 0);
    // Numbers follow the order in which scenes start, and the last picture has a fixed name. The
    // test never creates the shots folder, so the run has to.
    EXPECT_TRUE(fs::exists(dir / "shots" / "001-DriverStart.png"));
    EXPECT_TRUE(fs::exists(dir / "shots" / "002-DriverEnd.png"));
    EXPECT_TRUE(fs::exists(dir / "shots" / "end.png"));
}

// Arguments as parseCommandLine takes them, without the program name, and whether they should be
// accepted.
struct ArgsCase {
    std::vector<std::string> args;
    bool ok;
};
class CommandLineTable : public ::testing::TestWithParam<ArgsCase> {};
TEST_P(CommandLineTable, Parses) {
    std::string error;
    auto o = app::parseCommandLine(GetParam().args, error);
    EXPECT_EQ(o.has_value(), GetParam().ok) << error;
}
// Rejected are a value that is no number, a missing value, both run limits at once, an unknown
// option and an unknown clock.
INSTANTIATE_TEST_SUITE_P(
    Args, CommandLineTable,
    ::testing::Values(ArgsCase{{"--headless", "--frames", "10", "--log", "x.log"}, true},
                      ArgsCase{{"--seconds", "2.5", "--script", "s.txt", "--shots", "d"}, true},
                      ArgsCase{{"--settings", "a.toml", "--data-dir", "d", "--device-id", "id", "--camera",
                                "synthetic"},
                               true},
                      ArgsCase{{"--frames", "ten"}, false}, ArgsCase{{"--frames"}, false},
                      ArgsCase{{"--seconds", "1", "--frames", "2"}, false}, ArgsCase{{"--nonsense"}, false},
                      ArgsCase{{"--headless", "--clock", "wall"}, true}, ArgsCase{{"--clock", "fixed"}, true},
                      ArgsCase{{"--clock", "sideways"}, false}, ArgsCase{{"--clock"}, false}));
