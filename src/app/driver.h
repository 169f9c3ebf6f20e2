#pragma once
// The scripted driver: plays the game from a script as a person would, one verb a line
// ('#' starts a comment). Verbs: wait 2.5s | frames 10 | tap NAME | tap X,Y |
// waitfor NAME [S] | waitfor scene NAME [S] | waitfor log TEXT | until scene NAME tap A B C |
// drag FROM TO | shot FILE | expect scene NAME | expect log TEXT | expect text NAME TEXT.
// A failed expectation or time-out prints the script line and quits with exit code 1;
// the end of the script quits with 0.
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/core/routine.h"

namespace app {

struct ScriptLine {
    int number = 0;
    std::string text;                // as written
    std::vector<std::string> words;  // split at blanks
};

class Driver {
public:
    // false (with `error`) on a line that is not a known verb with the right arguments.
    bool loadFile(const std::string& path, std::string& error);
    bool loadText(const std::string& text, const std::string& name, std::string& error);

    // Starts the script as an engine routine.
    void start();
    bool running() const { return handle_.running(); }
    bool finished() const { return finished_; }
    bool failed() const { return failed_; }
    const std::string& failure() const { return failure_; }
    int currentLine() const { return current_; }
    const std::string& name() const { return name_; }

    // Each tap lasts two frames (press, release).
    static constexpr double kDefaultTimeout = 30;
    static constexpr int kUntilSteps = 500;
    // A drag presses, moves over this many frames in even steps, and releases.
    static constexpr int kDragFrames = 12;

private:
    platform::Routine run();
    platform::Routine tapAt(float x, float y);
    platform::Routine dragAlong(platform::Vec2 from, platform::Vec2 to);
    // An X,Y point, or the centre of the first active object of that name or path.
    static bool pointOf(const std::string& word, platform::Vec2& point);
    void fail(const ScriptLine& line, const std::string& why);

    std::string name_;
    std::vector<ScriptLine> lines_;
    platform::RoutineHandle handle_;
    bool finished_ = false, failed_ = false;
    std::string failure_;
    int current_ = 0;
};

}  // namespace app
