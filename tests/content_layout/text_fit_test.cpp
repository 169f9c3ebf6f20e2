// Every text of the content pack fits the label that shows it, in every language of the
// localization table: the fixed labels of every scene and template, and the texts the
// screens put into their labels (story rows, answers, speaker names, story titles, the
// mascot's lines, age groups, the About text, the saved-file notice and the partner
// prompts). A text fits when its lines, laid out by the game's own text renderer in the
// label's box with the language's font and direction, are no taller than the box, and no
// word is wider than it (which would break the word between letters).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/app_data.h"
#include "platform/base/log.h"
#include "platform/base/strings.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/i18n/localization.h"
#include "platform/io/json.h"
#include "platform/io/resources.h"
#include "platform/sdl/engine_start.h"
#include "platform/ui/rich_text.h"
#include "platform/ui/text_render.h"
#include "platform/ui/widgets.h"
#include "services/share/saved_picture.h"
#include "text/language_manager_extension.h"
#include "text/localized_text.h"

namespace {

using platform::LocalizationManager;
using platform::Text;

const std::string kSource = BF_SOURCE_CONTENT;
const std::string kBuilt = BF_BUILT_CONTENT;

// The screen component of a scene file (the one component whose type ends in "Screen").
nlohmann::json screenOf(const std::string& scene) {
    std::ifstream in(kSource + "/scenes/" + scene + ".json");
    std::stringstream ss;
    ss << in.rdbuf();
    // Parsing does not throw and accepts comments. A missing or broken file gives a discarded
    // value, which fails the is_object test below, so the function returns null JSON.
    nlohmann::json file = nlohmann::json::parse(ss.str(), nullptr, false, true);
    nlohmann::json found;
    // A std::function held by reference lets the lambda call itself for the children.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& object) {
        for (const auto& c : object.value("components", nlohmann::json::array())) {
            std::string type = c.value("type", "");
            // The length test rules out a type called just "Screen". If several components match,
            // the last one met wins, parents being visited before their children.
            if (type.size() > 6 && type.ends_with("Screen")) found = c;
        }
        for (const auto& child : object.value("children", nlohmann::json::array())) walk(child);
    };
    if (file.is_object())
        for (const auto& root : file.value("objects", nlohmann::json::array())) walk(root);
    return found;
}

// Misfits are collected in a list while a test runs and reported together at its end, so one run
// shows every text that has to be shortened and not just the first.
class TextFit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::Log::setQuiet(true);
        auto& engine = platform::Engine::get();
        // The engine is shared by the whole process, so it is started only if no earlier suite has
        // done so.
        if (!engine.started()) {
            platform::EngineOptions o;
            o.headless = true;
            o.fixedStep = 1.0 / 60;
            ASSERT_TRUE(platform::startEngine(o));
        }
    }

    void SetUp() override {
        platform::Engine::get().resetForTests();
        platform::Resources::setRoots({kBuilt, kSource});
        platform::Resources::clearCache();
        Brightfield::AppData::SetContentDir(kSource);
        ASSERT_TRUE(manager().load(kSource + "/localization.csv"));
        ASSERT_GT(manager().languageCount(), 0u);
        failures.clear();
    }

    void TearDown() override {
        // The localization manager is a singleton that outlives the test, so the language is put
        // back for whatever runs next.
        manager().setLanguage("en");
        platform::Engine::get().resetForTests();
        std::string all;
        for (const auto& f : failures) all += "\n  " + f;
        EXPECT_TRUE(failures.empty()) << failures.size() << " texts do not fit:" << all;
    }

    static LocalizationManager& manager() { return LocalizationManager::instance(); }

    // Loads a scene without running a frame (no screen starts) and lays it out.
    static void load(const std::string& scene) {
        // A failed ASSERT leaves only this helper. The calling test goes on, and a label it cannot
        // find is then recorded by check.
        ASSERT_TRUE(platform::SceneManager::loadSceneNow(scene)) << scene;
        // No frame runs here, so the layout has to be brought up to date by hand before check
        // reads the labels' widths and heights.
        platform::updateLayout();
    }

    // The label on the object at `path`, or on its first descendant that has one.
    static Text* labelAt(const std::string& path) {
        platform::GameObject* object = platform::findObject(path, true);
        if (!object) return nullptr;
        if (auto* t = object->getComponent<Text>()) return t;
        // Lets a path name a container, such as an item template, whose text sits on a child.
        return object->getComponentInChildren<Text>(true);
    }

    // A missing or non-string entry gives an empty string, also when the screen is null JSON.
    static std::string field(const nlohmann::json& screen, const std::string& name) {
        return screen.contains(name) && screen[name].is_string() ? screen[name].get<std::string>() : "";
    }

    // How far the drawn letters reach above and below a box of `height`: the text is drawn
    // in a taller box with the same vertical placement and its opaque rows are looked at.
    static void inkOutside(const std::string& text, const platform::TextStyle& style, int width, int height,
                           int& above, int& below) {
        // The extra space goes where the text can spill: below for top alignment, above for
        // bottom, both sides for middle so that the centre stays put. A box 100 high takes rows
        // 400 to 499 of 900 when centred, rows 0 to 99 of 500 at the top, and rows 400 to 499 of
        // 500 at the bottom.
        const int pad = 400;
        int top = 0;  // where the label's own box starts inside the taller one
        int tall = height + pad;
        if (style.vAlign == platform::VAlign::Middle) {
            tall = height + 2 * pad;
            top = pad;
        } else if (style.vAlign == platform::VAlign::Bottom) {
            top = pad;
        }
        auto rendered = platform::TextRenderer::shared().render(text, style, width, tall);
        above = below = 0;
        if (!rendered.texture) return;
        const auto& t = *rendered.texture;
        for (int y = 0; y < t.height(); ++y) {
            // Texture rows count from the bottom, while the box is measured from the top.
            int row = t.height() - 1 - y;  // from the top
            bool ink = false;
            // Faint edge pixels with an alpha of 40 or less do not count as ink.
            for (int x = 0; x < t.width() && !ink; ++x) ink = t.getPixel(x, y).a > 40;
            if (!ink) continue;
            // With the box on rows 400 to 499, ink on row 397 is 3 px above, and ink on row 502 is
            // 502 - 500 + 1 = 3 px below.
            if (row < top) above = std::max(above, top - row);
            if (row >= top + height) below = std::max(below, row - (top + height) + 1);
        }
    }

    // Checks `text()` (computed in the current language) in `label`, in every language.
    void check(const std::string& what, Text* label, const std::function<std::string()>& text,
               bool wordsMayBreak = false) {
        // A label that was not found counts as a failure, so a renamed object cannot make a check
        // pass by doing nothing.
        if (!label) {
            failures.push_back(what + ": no label");
            return;
        }
        for (const auto& language : manager().languages()) {
            manager().setLanguage(language.code);
            // The text is computed only after the language is switched; a string made beforehand
            // would be the same one in each round.
            std::string shown = text();
            // Tags are stripped first, so a text of markup and blanks alone is skipped: it draws
            // no letters that could overflow.
            if (platform::stripRichText(shown).find_first_not_of(" \n") == std::string::npos) continue;
            // A copy of the label's style is adjusted for each language and the label itself is
            // left as loaded. If the language has no data entry, the label's own font stays.
            platform::TextStyle style = label->style();
            if (const auto* data =
                    Brightfield::AppData::GetLanguageData(platform::lower(language.englishName)))
                style.font = data->font;
            // Direction is set for each language in turn, because the label's own setting does not
            // follow the switches made in this loop.
            style.rtl = LanguageManagerExtension::IsArabic(manager());
            style.color = platform::Color::white();  // the ink is what counts, not its colour
            const float width = label->rect().width(), height = label->rect().height();
            auto& renderer = platform::TextRenderer::shared();
            auto m = renderer.measure(shown, style, static_cast<int>(width));
            std::string where = what + " [" + language.code + "] (" + label->gameObject().path() + ", " +
                                std::to_string(static_cast<int>(width)) + "x" +
                                std::to_string(static_cast<int>(height)) + ")";
            int above = 0, below = 0;
            inkOutside(shown, style, static_cast<int>(width), static_cast<int>(height), above, below);
            // The drawn ink decides, not the measured height; the line count only goes into the
            // message.
            if (above > 0 || below > 0)
                failures.push_back(where + ": " + std::to_string(m.lineCount) + " lines, " +
                                   std::to_string(above) + " px above and " + std::to_string(below) +
                                   " px below the box: " + platform::stripRichText(shown));
            // Without wrapping, a long text stays on one line and never grows taller than its box,
            // so its width is tested instead. Half a pixel is allowed for rounding.
            if (!style.wrap && m.width > width + 0.5f)
                failures.push_back(where + ": " + std::to_string(static_cast<int>(m.width)) +
                                   " px wide: " + platform::stripRichText(shown));
            // A wrapped text with an overlong word may still fit in height, since the word is
            // broken between letters. Each word is therefore measured alone with wrapping off,
            // where a width of 0 sets no limit.
            if (style.wrap && !wordsMayBreak) {
                platform::TextStyle one = style;
                one.wrap = false;
                std::istringstream words(platform::stripRichText(shown));
                std::string word;
                while (words >> word) {
                    if (renderer.measure(word, one, 0).width > width + 0.5f) {
                        failures.push_back(where + ": the word \"" + word + "\" is wider than the box");
                        // One overlong word is enough to report this text in this language.
                        break;
                    }
                }
            }
        }
        manager().setLanguage("en");
    }

    void checkKey(const std::string& what, Text* label, const std::string& key) {
        // The key is captured by value and looked up inside the lambda, so check gets the text of
        // the language it has just set.
        check(what + " " + key, label,
              [key] { return LanguageManagerExtension::GetTextValueSpecial(manager(), key); });
    }

    // A pop-up template made under a screen's canvas: its fixed labels.
    void checkPopUp(const std::string& name) {
        load("Splash");
        auto* canvas = platform::findObjectOfType<platform::Canvas>();
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(platform::instantiate(name, &canvas->gameObject()), nullptr);
        // The pop-up was added after the layout done in load, so its boxes need a layout of their
        // own.
        platform::updateLayout();
        // The search covers the whole scene, so localized labels of Splash itself are checked as
        // well; the object path in the message tells them from the pop-up's.
        for (Text* label : platform::findObjectsOfType<Text>(true)) {
            auto* localized = label->gameObject().getComponent<Brightfield::LocalizedText>();
            // Labels without a key get their text from code, so the tests name those themselves.
            if (localized && !localized->key.empty()) checkKey(name, label, localized->key);
        }
    }

    // One line for each misfit, emptied in SetUp and turned into a single expectation in TearDown.
    std::vector<std::string> failures;
};

TEST_F(TextFit, FixedLabelsOfEveryScene) {
    const char* scenes[] = {"Splash",   "Language", "Age",     "Flag",  "Sport",     "Picture",
                            "Hair",     "Body",     "Avatar",  "First", "Story",     "Lobby",
                            "Dialogue", "Rating",   "Avatar2", "Share", "FakeSplash"};
    int labels = 0;
    for (const char* scene : scenes) {
        load(scene);
        for (Text* label : platform::findObjectsOfType<Text>(true)) {
            auto* localized = label->gameObject().getComponent<Brightfield::LocalizedText>();
            if (!localized || localized->key.empty()) continue;
            checkKey(scene, label, localized->key);
            ++labels;
        }
    }
    // Guards against a run that finds next to no localized labels and so passes without checking
    // anything.
    EXPECT_GT(labels, 20);
}

TEST_F(TextFit, MenuPopUp) {
    checkPopUp("MenuPopUp");
    // Relies on checkPopUp leaving the pop-up in the loaded scene, and has to come after it.
    checkKey("MenuPopUp", labelAt("Canvas/MenuPopUp/Panel/Label"), "PopUp_About_Detail");
}

TEST_F(TextFit, IdlePrompt) {
    checkPopUp("IdlePrompt");
    // The count is the same in each language, but the font may differ, so it goes through the same
    // loop.
    check("IdlePrompt count", labelAt("Canvas/IdlePrompt/Panel/Count"), [] { return std::string("10"); });
}

TEST_F(TextFit, StoryRowsAnswersAndSpeakers) {
    load("Dialogue");
    nlohmann::json screen = screenOf("Dialogue");
    // The label paths come from the screen component in the scene file, so a label moved there
    // together with its path is still found.
    Text* sentence = labelAt(field(screen, "sentence"));
    Text* title = labelAt(field(screen, "title"));
    Text* extra = labelAt(field(screen, "extra"));
    Text* mascot = labelAt(field(screen, "mascotSpeech"));
    Text* header = labelAt(field(screen, "header"));
    Text* speaker = labelAt(field(screen, "speaker"));
    Text* answer = labelAt(field(screen, "answerTemplate"));
    int rows = 0;
    for (const auto& pack : Brightfield::AppData::Scenarios()) {
        const Scenario& sheet = *pack.scenario;
        checkKey("Dialogue header", header, "Header_" + sheet.name);
        // The answer codes of the whole story are gathered first, because a row used as an answer
        // may stand before or after its question.
        std::vector<std::string> answerCodes;
        for (const auto& row : sheet.dataArray) {
            if (row.type == "Question") {
                // Codes are split at commas and not trimmed: "A,B" gives A and B, while "A, B"
                // would give a second code with a leading space that matches no row written
                // without it.
                std::stringstream list(row.answers);
                std::string code;
                while (std::getline(list, code, ',')) answerCodes.push_back(code);
            }
        }
        for (const auto& row : sheet.dataArray) {
            // Rows of other types keep a null target and are skipped here, not reported as a
            // missing label.
            Text* target = nullptr;
            if (row.type == "Title") target = title;
            else if (row.type == "Description") target = mascot;
            else if (row.type == "Explanation" || row.type == "Consequence" || row.type == "Focus")
                target = extra;
            else if (row.type == "Speech" || row.type == "Question" || row.type == "Thought" ||
                     row.type == "Narration")
                target = sentence;
            std::string where = sheet.name + " row";
            if (target) {
                checkKey(where, target, row.stringcode);
                ++rows;
            }
            // A row can be checked twice: in the label for its type, and in the answer template
            // when a question lists it.
            if (std::find(answerCodes.begin(), answerCodes.end(), row.stringcode) != answerCodes.end())
                checkKey(where + " as an answer", answer, row.stringcode);
        }
    }
    // Counts only rows that had a label for their type, so an empty or unread story pack fails the
    // test.
    EXPECT_GT(rows, 30);
    for (const char* name : {"You", "Athlete", "Stranger", "Uncle", "Woman", "Coach"})
        checkKey("Dialogue speaker", speaker, name);
}

TEST_F(TextFit, StoryScreen) {
    load("Story");
    nlohmann::json screen = screenOf("Story");
    Text* sentence = labelAt(field(screen, "sentence"));
    checkKey("Story greeting", sentence, field(screen, "firstText"));
    // A missing list becomes an empty one, and the size check below stops the test before texts[0]
    // to texts[3] are read.
    std::vector<std::string> texts = screen.value("texts", std::vector<std::string>{});
    ASSERT_GE(texts.size(), 4u);
    checkKey("Story greeting", sentence, texts[0]);
    checkKey("Story reply", sentence, texts[1]);
    checkKey("Story second line", labelAt(field(screen, "secondSentence")), texts[2]);
    checkKey("Story suggestion", labelAt(field(screen, "suggestion")), texts[3]);
    checkKey("Story header", labelAt(field(screen, "header")), "Instruction_Story");
    // The template stands for each item of the list, so the story titles and the closing choice
    // are measured in its one label.
    Text* item = labelAt(field(screen, "itemTemplate"));
    for (const auto& pack : Brightfield::AppData::Scenarios())
        checkKey("Story item", item, "Story_" + pack.scenario->name);
    checkKey("Story item", item, "Story_None");
}

TEST_F(TextFit, AgeGroupsAndAvatarSentences) {
    load("Age");
    Text* age = labelAt(field(screenOf("Age"), "itemTemplate"));
    for (const auto& group : Brightfield::AppData::Ages()) checkKey("Age item", age, group.age);
    for (const char* scene : {"Avatar", "Avatar2"}) {
        load(scene);
        // The label is looked up again after each load, since it belongs to the scene just loaded.
        // Both sentences are tried in both scenes.
        Text* sentence = labelAt(field(screenOf(scene), "mascotSentence"));
        checkKey(scene, sentence, "Mascot_Avatar");
        checkKey(scene, sentence, "Mascot_Avatar2");
    }
}

TEST_F(TextFit, PromptsWithValues) {
    load("Lobby");
    Text* prompt = labelAt(field(screenOf("Lobby"), "prompt"));
    for (const char* key :
         {"Instruction_Partner_Send", "Instruction_Partner_Wait", "Instruction_Partner_Receive"})
        check(std::string("Lobby ") + key, prompt, [key] {
            return LanguageManagerExtension::TextWithWords(manager(), key, {"Partner_Somebody"});
        });
    load("Share");
    // The saved notice: its headline and its small file name line break only between words, so
    // the name (no spaces) is never cut.
    checkKey("Share", labelAt(field(screenOf("Share"), "savedLocation")), "Share_Location");
    // A sample path with a full date and time, so the name is measured at a realistic length. What
    // gets measured is the text SavedFileNameText makes of it, not the path itself.
    const std::string path = "/home/player/.local/share/brightfield/screen_760x940_2026-12-23_14-03-09.png";
    Text* fileName = labelAt(field(screenOf("Share"), "savedFileName"));
    check("Share saved file name", fileName,
          [path] { return Brightfield::SavedFileNameText(manager(), path); });
}

}  // namespace
