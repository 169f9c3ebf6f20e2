/*
 * Plays a text script of taps, waits and expectations against the running game. Loading splits the
 * text into lines and checks the shape of each, which lets the player index a line's words without
 * testing again. Starting launches the player as a routine that advances with the engine's frames,
 * queues pointer input and looks objects up by name. A failed line or the end of the script asks
 * the engine to quit, with code 1 or 0. A script must be loaded before it is started and left
 * unchanged while it plays, because the routine walks the stored lines by reference.
 */
#include "app/driver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/log.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/ui/input.h"
#include "platform/ui/widgets.h"

namespace app {
using namespace platform;

namespace {

// Quotes mean nothing here: tap "Play Button" gives three words. Arguments that may contain blanks
// are taken from the line's text with restAfter instead.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// The text after the first n words, blanks trimmed, surrounding quotes removed.
std::string restAfter(const std::string& line, size_t n) {
    // Each turn skips blanks and then one word; a line that ends with the nth word gives an empty
    // result. For expect text Title "Hello  world" and n = 3 the result is Hello  world, with its
    // inner blanks kept.
    size_t pos = 0;
    for (size_t i = 0; i < n; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        pos = line.find_first_of(" \t", pos);
        if (pos == std::string::npos) return {};
    }
    std::string r = line.substr(pos);
    size_t a = r.find_first_not_of(" \t"), b = r.find_last_not_of(" \t\r");
    if (a == std::string::npos) return {};
    r = r.substr(a, b - a + 1);
    // Removes one surrounding pair only. The size test keeps a lone quote from being taken for
    // both ends.
    if (r.size() >= 2 && r.front() == '"' && r.back() == '"') r = r.substr(1, r.size() - 2);
    return r;
}

// The whole string must be a number. The empty one is refused up front, since strtod would stop at
// its end and pass the last test. The output may be overwritten even on failure.
bool parseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return *end == 0;
}

// "2.5s", "2.5" or "500ms".
bool parseDuration(std::string s, double& out) {
    // "ms" is tested first because "500ms" also ends in "s". It becomes 500 times 0.001, or 0.5 s,
    // while "2.5s" and "2.5" both give 2.5. A bare "ms" loses its "s" and is refused as the number
    // "m".
    double scale = 1;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, "ms") == 0) {
        s.resize(s.size() - 2);
        scale = 0.001;
    } else if (!s.empty() && s.back() == 's') {
        s.pop_back();
    }
    if (!parseNumber(s, out) || out < 0) return false;
    out *= scale;
    return true;
}

// The outputs are written only on success. "120,45.5" is a point; "Menu,Play" is not, which lets
// the callers go on to treat it as a name.
bool parsePoint(const std::string& s, float& x, float& y) {
    size_t comma = s.find(',');
    if (comma == std::string::npos) return false;
    double a = 0, b = 0;
    if (!parseNumber(s.substr(0, comma), a) || !parseNumber(s.substr(comma + 1), b)) return false;
    x = static_cast<float>(a);
    y = static_cast<float>(b);
    return true;
}

// The object's own label comes first, then one below it, so a script can name a button and check
// its caption. Null when there is neither.
Text* labelOf(GameObject& o) {
    if (auto* t = o.getComponent<Text>()) return t;
    return o.getComponentInChildren<Text>();
}

// Checks the shape of a line; empty string when it is fine.
std::string checkLine(const ScriptLine& l) {
    // Relies on at least one word, which loadText ensures by skipping blank lines. A new verb
    // needs a branch here and one in run(), which passes over verbs it does not know.
    const auto& w = l.words;
    const std::string& verb = w[0];
    double d;
    if (verb == "wait") return w.size() == 2 && parseDuration(w[1], d) ? "" : "wait takes a time: wait 2.5s";
    if (verb == "frames")
        return w.size() == 2 && parseNumber(w[1], d) && d >= 0 ? "" : "frames takes a count";
    if (verb == "tap") return w.size() >= 2 ? "" : "tap takes a name, a path or X,Y";
    if (verb == "waitfor") {
        // "log" and "scene" act as keywords in this place, so objects with those names cannot be
        // waited for. The log form takes no time-out, as everything after the keyword is the text
        // to find.
        if (w.size() >= 2 && w[1] == "log") return w.size() >= 3 ? "" : "waitfor log TEXT";
        if (w.size() >= 2 && w[1] == "scene")
            return (w.size() == 3 || (w.size() == 4 && parseDuration(w[3], d))) ? ""
                                                                                : "waitfor scene NAME [S]";
        return (w.size() == 2 || (w.size() == 3 && parseDuration(w[2], d))) ? "" : "waitfor NAME [S]";
    }
    // The targets start at the fifth word and are one word each, so a name with blanks cannot be
    // used here.
    if (verb == "until")
        return w.size() >= 5 && w[1] == "scene" && w[3] == "tap" ? "" : "until scene NAME tap A B C";
    if (verb == "drag") return w.size() == 3 ? "" : "drag FROM TO (each a name, a path or X,Y)";
    if (verb == "shot") return w.size() == 2 ? "" : "shot FILE";
    if (verb == "expect") {
        if (w.size() >= 3 && w[1] == "scene" && w.size() == 3) return "";
        if (w.size() >= 3 && w[1] == "log") return "";
        if (w.size() >= 4 && w[1] == "text") return "";
        return "expect scene NAME | expect log TEXT | expect text NAME TEXT";
    }
    return "unknown verb \"" + verb + "\"";
}

}  // namespace

bool Driver::loadFile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the script " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return loadText(ss.str(), path, error);
}

// Stops at the first bad line with an error of the form name:line: text (problem). Lines accepted
// before it stay stored, so a script should be started only after a true result.
bool Driver::loadText(const std::string& text, const std::string& name, std::string& error) {
    name_ = name;
    lines_.clear();
    std::istringstream in(text);
    std::string raw;
    int n = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines are counted too, so reported numbers match the file.
        ++n;
        std::string line = raw;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // '#' starts a comment, unless inside quotes.
        bool quoted = false;
        // For waitfor log "level #2" # note the first # is inside quotes and stays, and the line
        // is cut at the second. The quote state starts afresh on each line.
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') quoted = !quoted;
            if (line[i] == '#' && !quoted) {
                line.resize(i);
                break;
            }
        }
        auto words = split(line);
        if (words.empty()) continue;
        ScriptLine l{n, line, words};
        std::string problem = checkLine(l);
        if (!problem.empty()) {
            error = name + ":" + std::to_string(n) + ": " + raw + "  (" + problem + ")";
            return false;
        }
        lines_.push_back(std::move(l));
    }
    return true;
}

void Driver::start() {
    finished_ = failed_ = false;
    handle_ = startRoutine(run());
}

// Only records the failure and asks the engine to quit; it does not end the routine, so callers
// must co_return right after it.
void Driver::fail(const ScriptLine& line, const std::string& why) {
    failed_ = true;
    failure_ = name_ + ":" + std::to_string(line.number) + ": " + line.text + "  (" + why + ")";
    std::fprintf(stderr, "Script failed: %s\n", failure_.c_str());
    log("Script failed: " + failure_);
    Engine::get().quit(1);
}

// Press and release fall in different frames, so the game sees the pointer held down in between.
// The last wait gives it a frame to handle the release before the next script line runs.
Routine Driver::tapAt(float x, float y) {
    Input::queuePress({x, y});
    co_await nextFrame();
    Input::queueRelease({x, y});
    co_await nextFrame();
}

Routine Driver::dragAlong(Vec2 from, Vec2 to) {
    Input::queuePress(from);
    co_await nextFrame();
    for (int i = 1; i <= kDragFrames; ++i) {
        // Runs from 1/kDragFrames up to 1, so the moves are evenly spaced and the last one is at
        // the target before the release. At f = 0.5 a drag from (0,0) to (100,40) is at (50,20).
        float f = static_cast<float>(i) / kDragFrames;
        Input::queueMove({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
        co_await nextFrame();
    }
    Input::queueRelease(to);
    co_await nextFrame();
}

// Coordinates are tried before names. The layout is brought up to date before the centre is read,
// so that recent changes to the scene count. False means that no object was found.
bool Driver::pointOf(const std::string& word, Vec2& point) {
    if (parsePoint(word, point.x, point.y)) return true;
    GameObject* o = findObject(word);
    if (!o) return false;
    updateLayout();
    point = centerOf(*o);
    return true;
}

Routine Driver::run() {
    for (const ScriptLine& l : lines_) {
        // Read by runApp to say where a script stood when the run limit cut it short.
        current_ = l.number;
        const auto& w = l.words;
        const std::string& verb = w[0];
        if (verb == "wait") {
            double s = 0;
            // The result can be ignored because checkLine has already parsed the same word.
            parseDuration(w[1], s);
            co_await seconds(s);
        } else if (verb == "frames") {
            // A fraction is cut off, so 2.5 waits two frames; 0 goes on to the next line without
            // waiting.
            int n = std::atoi(w[1].c_str());
            if (n > 0) co_await frames(n);
        } else if (verb == "tap") {
            float x, y;
            // The whole rest of the line is the name, so a tap target may contain blanks, with or
            // without quotes.
            std::string target = restAfter(l.text, 1);
            if (w.size() == 2 && parsePoint(w[1], x, y)) {
                co_await tapAt(x, y);
            } else {
                // Looked up once, without waiting; an object that appears later needs a waitfor
                // line before the tap.
                GameObject* o = findObject(target);
                if (!o) {
                    fail(l, "no active object \"" + target + "\"");
                    co_return;
                }
                updateLayout();
                Vec2 c = centerOf(*o);
                co_await tapAt(c.x, c.y);
            }
        } else if (verb == "drag") {
            Vec2 from, to;
            // Both ends are fixed before the press, so the drag does not follow a target that
            // moves meanwhile. For the message the first end is tried again: if it resolves, the
            // second word is the one to blame.
            if (!pointOf(w[1], from) || !pointOf(w[2], to)) {
                fail(l, "no active object \"" + (pointOf(w[1], from) ? w[2] : w[1]) + "\"");
                co_return;
            }
            co_await dragAlong(from, to);
        } else if (verb == "waitfor" && w[1] == "log") {
            // Until some log line contains the rest of the line. What it waits for happens
            // outside the game's clock (network, disk), so the time-out is wall-clock time.
            std::string text = restAfter(l.text, 2);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kDefaultTimeout);
            // Tested before the first wait, so text that is already in the log passes without
            // costing a frame.
            while (!Log::contains(text)) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    fail(l,
                         "no log line with \"" + text + "\" after " + std::to_string(kDefaultTimeout) + " s");
                    co_return;
                }
                co_await nextFrame();
                // On the fixed-step clock frames race ahead of the worker or server being
                // waited for; a pause per frame keeps the run's game-time limit from running
                // out before it answers.
                if (Time::fixedStep() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } else if (verb == "waitfor") {
            // In "waitfor scene Menu 5s" the name is the third word and the time the fourth; in
            // "waitfor Play 5s" each comes one word earlier. Without a time kDefaultTimeout
            // applies.
            bool scene = w[1] == "scene";
            std::string name = scene ? w[2] : w[1];
            double timeout = kDefaultTimeout;
            if (scene && w.size() == 4) parseDuration(w[3], timeout);
            if (!scene && w.size() == 3) parseDuration(w[2], timeout);
            double deadline = Time::realtimeSinceStartup() + timeout;
            auto reached = [&] {
                return scene ? SceneManager::activeSceneName() == name : findObject(name) != nullptr;
            };
            // The condition is tested before the deadline, so one that comes true in the very
            // frame that passes the deadline still counts.
            while (!reached()) {
                if (Time::realtimeSinceStartup() >= deadline) {
                    fail(l, "timed out after " + std::to_string(timeout) + " s");
                    co_return;
                }
                co_await nextFrame();
            }
        } else if (verb == "until") {
            std::string scene = w[2];
            std::vector<std::string> targets(w.begin() + 4, w.end());
            int steps = 0;
            while (SceneManager::activeSceneName() != scene) {
                // Bounds the loop for a scene that never comes: kUntilSteps rounds are played, and
                // the next one fails the line.
                if (++steps > kUntilSteps) {
                    fail(l,
                         "scene " + scene + " not reached after " + std::to_string(kUntilSteps) + " steps");
                    co_return;
                }
                // The order of the targets is their priority. Each round taps the first one that
                // exists and can be hit, then stops looking; with "tap Skip Next", Next is tapped
                // only while Skip cannot be. A round with no such target just waits.
                for (const auto& t : targets) {
                    GameObject* o = findObject(t);
                    if (o && isHitTestable(*o)) {
                        Vec2 c = centerOf(*o);
                        co_await tapAt(c.x, c.y);
                        break;
                    }
                }
                // The tap may already have brought the scene, in which case the half-second pause
                // is skipped.
                if (SceneManager::activeSceneName() == scene) break;
                co_await seconds(0.5);
            }
        } else if (verb == "shot") {
            // Waits until the frame is drawn, so the picture shows a complete one.
            co_await endOfFrame();
            if (!Engine::get().saveCanvasPNG(w[1])) {
                fail(l, "cannot save the picture");
                co_return;
            }
        } else if (verb == "expect") {
            // Expectations are judged at once; whatever needs time to appear needs a waitfor line
            // first.
            if (w[1] == "scene") {
                if (SceneManager::activeSceneName() != w[2]) {
                    fail(l, "the scene is " + SceneManager::activeSceneName());
                    co_return;
                }
            } else if (w[1] == "log") {
                std::string text = restAfter(l.text, 2);
                if (!Log::contains(text)) {
                    fail(l, "no log line contains \"" + text + "\"");
                    co_return;
                }
            } else {
                std::string text = restAfter(l.text, 3);
                GameObject* o = findObject(w[2]);
                Text* label = o ? labelOf(*o) : nullptr;
                if (!label) {
                    fail(l, "no active label \"" + w[2] + "\"");
                    co_return;
                }
                std::string shown = label->visibleText();
                // Part of the label is enough: expecting "10" also passes when the label shows
                // "100".
                if (shown.find(text) == std::string::npos) {
                    fail(l, "the label shows \"" + shown + "\"");
                    co_return;
                }
            }
        }
    }
    // Set before the quit, so that runApp can tell a completed script from one cut short.
    finished_ = true;
    log("Script " + name_ + " finished at frame " + std::to_string(Time::frameCount()));
    Engine::get().quit(0);
}

}  // namespace app
