/*
 * Checks how scene files become live objects: fields filled, references found by path, buttons
 * tied to handlers by name, and awake, start and onDestroy called in the right order. The
 * components below register under a name and list their fields in declare(), which is how a scene
 * file reaches them. Probe writes its lifecycle calls to one shared journal, emptied before each
 * test. loadSceneNow takes effect at once, while loadScene and destroy finish at the end of the
 * frame, so tests that use them step a frame before looking at the result.
 */
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/ui/widgets.h"

using namespace platform;

namespace {

// One static shared by all probes, so the order of entries across objects shows too; it outlasts a
// test, hence the clearing in SetUp.
std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}

struct Probe : Component {
    std::string tag;
    void declare(Fields& f) override {
        Component::declare(f);
        f.bind("tag", tag);
    }
    void awake() override { journal().push_back(tag + " awake"); }
    void start() override { journal().push_back(tag + " start"); }
    void onDestroy() override { journal().push_back(tag + " destroyed"); }
};
PLATFORM_COMPONENT(Probe, "Probe");

enum class Speaker { None, Athlete, Coach };

// Not a component: an element of a bound vector, filled through its own non-virtual declare, with
// no base to call.
struct AvatarRecord {
    Ref<GameObject> display;
    Speaker speaker = Speaker::None;
    Vec3 scale{1, 1, 1};
    void declare(Fields& f) {
        f.bind("display", display);
        // The file holds the enumerator's name, and this table turns it into the value: Coach
        // gives Speaker::Coach.
        f.bind("speaker", speaker,
               {{"None", Speaker::None}, {"Athlete", Speaker::Athlete}, {"Coach", Speaker::Coach}});
        f.bind("scale", scale);
    }
};

struct TestScreen : Component {
    Ref<Text> sentence;
    float speed = 1;
    std::vector<std::string> names;
    Color tint = Color::white();
    Ref<GameObject> templateObject;
    std::vector<AvatarRecord> avatars;
    int backs = 0, rated = 0;
    void declare(Fields& f) override {
        Component::declare(f);
        f.bind("sentence", sentence);
        f.bind("speed", speed);
        f.bind("names", names);
        f.bind("tint", tint);
        // The file's key is a C++ keyword, so the member needs another name.
        f.bind("template", templateObject);
        f.bind("avatars", avatars);
        // The handlers capture this, so they are valid only as long as the component.
        f.handler("Back", [this] { ++backs; });
        f.handler("Rate", [this](const FieldValue& arg) { rated = arg.get<int>(); });
    }
};
PLATFORM_SCREEN(TestScreen, "TestScreen");

struct PopupHandlers : Component {
    int closes = 0;
    void declare(Fields& f) override {
        Component::declare(f);
        f.handler("Close", [this] { ++closes; });
    }
};
PLATFORM_COMPONENT(PopupHandlers, "PopupHandlers");

}  // namespace

class SceneTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        journal().clear();
    }
    // Null when there is no screen or it is of another type, so check it before use.
    static TestScreen* screen() { return dynamic_cast<TestScreen*>(SceneManager::screen()); }
};

TEST_F(SceneTest, FieldsAreFilledFromTheFile) {
    ASSERT_TRUE(SceneManager::loadSceneNow("First"));
    // The message is built only when the check fails, and then the list has a front to read.
    EXPECT_TRUE(SceneManager::lastErrors().empty()) << SceneManager::lastErrors().front();
    TestScreen* s = screen();
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->sentence);
    EXPECT_EQ(s->sentence->text, "Hello");
    EXPECT_EQ(s->sentence->gameObject().path(), "Canvas/Bubble/Sentence");
    EXPECT_FLOAT_EQ(s->speed, 2.5f);
    EXPECT_EQ(s->names, (std::vector<std::string>{"a", "b"}));
    // The expected alpha is a byte over 255: 128 / 255 is about 0.50196, so 0.5 would miss the
    // tolerance.
    EXPECT_NEAR(s->tint.a, 128 / 255.0f, 1e-6);
    ASSERT_EQ(s->avatars.size(), 1u);
    EXPECT_EQ(s->avatars[0].speaker, Speaker::Coach);
    EXPECT_EQ(s->avatars[0].display->name(), "Bubble");
    EXPECT_EQ(s->avatars[0].scale, (Vec3{1, 2, 1}));
    EXPECT_EQ(SceneManager::activeSceneName(), "First");
}

TEST_F(SceneTest, ButtonsCallHandlersByName) {
    ASSERT_TRUE(SceneManager::loadSceneNow("First"));
    frames(1);
    findObject("Back")->getComponent<Button>()->click();
    findObject("Rate3")->getComponent<Button>()->click();
    EXPECT_EQ(screen()->backs, 1);
    // 3 is the argument bound to the button, which was clicked once.
    EXPECT_EQ(screen()->rated, 3);
}

TEST_F(SceneTest, AwakeAtLoadStartOnTheNextFrame) {
    ASSERT_TRUE(SceneManager::loadSceneNow("First"));
    EXPECT_EQ(journal(), (std::vector<std::string>{"first awake"}));  // the template is inactive
    frames(1);
    EXPECT_EQ(journal(), (std::vector<std::string>{"first awake", "first start"}));
}

TEST_F(SceneTest, TheOldScreenIsGoneBeforeTheNewOneWakes) {
    ASSERT_TRUE(SceneManager::loadSceneNow("First"));
    frames(1);
    journal().clear();
    // Does not keep the screen alive, and turns false once it is destroyed.
    Ref<Component> old(SceneManager::screen());
    SceneManager::loadScene("Second");
    EXPECT_TRUE(journal().empty());  // applied at the end of the frame
    frames(1);
    EXPECT_FALSE(old);
    // Both happen within the one frame, in this order; the new probe's start has to wait for the
    // next frame.
    EXPECT_EQ(journal(), (std::vector<std::string>{"first destroyed", "second awake"}));
    EXPECT_EQ(SceneManager::activeSceneName(), "Second");
    frames(1);
    EXPECT_EQ(journal().back(), "second start");
}

TEST_F(SceneTest, PersistentObjectsSurviveLoads) {
    ASSERT_TRUE(SceneManager::loadSceneNow("First"));
    GameObject& service = createObject("Service");
    dontDestroyOnLoad(service);
    Ref<GameObject> kept(service);
    Ref<GameObject> scene(findObject("Canvas"));
    SceneManager::loadScene("Second");
    frames(1);
    EXPECT_TRUE(kept);
    EXPECT_FALSE(scene);
    EXPECT_TRUE(kept->persistent());
}

TEST_F(SceneTest, AMissingOrBadSceneLeavesTheCurrentOne) {
    ASSERT_TRUE(SceneManager::loadSceneNow("First"));
    EXPECT_FALSE(SceneManager::loadSceneNow("Nowhere"));
    EXPECT_TRUE(Log::contains("Scene Nowhere.json: no such scene"));
    EXPECT_FALSE(SceneManager::loadSceneNow("Unparsable"));
    EXPECT_TRUE(Log::contains("Scene Unparsable.json: not valid JSON"));
    // A failed load must change nothing: the name and the objects of First are both still there.
    EXPECT_EQ(SceneManager::activeSceneName(), "First");
    EXPECT_TRUE(findObject("Canvas"));
}

TEST_F(SceneTest, BindingErrorsNameTheFileThePathAndTheField) {
    auto errors = checkScene("Broken");
    auto has = [&](const std::string& text) {
        for (auto& e : errors)
            if (e.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(
        has("Scene Broken.json: Canvas/Screen: TestScreen.sentence: no object \"Canvas/Buble/Sentence\""));
    EXPECT_TRUE(has("Scene Broken.json: Canvas/Screen: TestScreen.speed: expected a number"));
    EXPECT_TRUE(has("Scene Broken.json: Canvas/Screen: TestScreen.colour: unknown field"));
    EXPECT_TRUE(has("Scene Broken.json: Canvas/Play: Button.onClick: no handler \"Plya\""));
    EXPECT_TRUE(has("Scene Broken.json: Canvas/Odd: unknown component type \"NoSuchWidget\""));
    // The exact count shows that each mistake is reported once, with no follow-on errors.
    EXPECT_EQ(errors.size(), 5u);
    // Loading still builds the rest and logs every problem.
    ASSERT_TRUE(SceneManager::loadSceneNow("Broken"));
    EXPECT_TRUE(findObject("Play"));
    EXPECT_TRUE(Log::contains("no handler \"Plya\""));
}

TEST_F(SceneTest, TemplatesInScenesAndInstantiateFromAsset) {
    ASSERT_TRUE(SceneManager::loadSceneNow("Second"));
    GameObject* menu = findObject("Menu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->rect().anchoredPosition, (Vec2{0, 500}));
    EXPECT_TRUE(menu->find("Close"));
    // The button's handler is on the template root, found by walking up.
    menu->find("Close")->getComponent<Button>()->click();
    EXPECT_EQ(menu->getComponent<PopupHandlers>()->closes, 1);

    // This copy's button must reach the handler on its own root: its counter goes to 1 and the
    // menu's stays at 1.
    GameObject* copy = instantiate("Popup", findObject("Canvas"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->parent()->name(), "Canvas");
    copy->find("Close")->getComponent<Button>()->click();
    EXPECT_EQ(copy->getComponent<PopupHandlers>()->closes, 1);
    EXPECT_EQ(menu->getComponent<PopupHandlers>()->closes, 1);
    EXPECT_EQ(instantiate("NoSuchTemplate", nullptr), nullptr);
    EXPECT_TRUE(Log::contains("no template \"NoSuchTemplate\""));
}

TEST_F(SceneTest, InstantiateCopiesAnInSceneObjectAndRemapsItsPaths) {
    ASSERT_TRUE(SceneManager::loadSceneNow("First"));
    // Reached through the screen's field, since findObject skips inactive objects unless asked.
    GameObject* original = screen()->templateObject.get();
    ASSERT_TRUE(original);
    // Changed after loading, so the check on the copy shows that it takes the object's present
    // state, not the file's.
    original->rect().anchoredPosition = {7, 8};
    GameObject* container = findObject("Bubble");
    GameObject* a = instantiate(*original, container);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->activeSelf());  // as the original
    EXPECT_EQ(a->rect().anchoredPosition, (Vec2{7, 8}));
    EXPECT_EQ(a->parent(), container);
    EXPECT_EQ(a->find("Label")->getComponent<Text>()->text, "item");
    EXPECT_EQ(journal().size(), 1u);  // inactive: not woken
    // Activation wakes it at once, with no frame in between.
    a->setActive(true);
    EXPECT_EQ(journal().back(), "copy awake");
    destroy(*a);
    frames(1);
    EXPECT_EQ(journal().back(), "copy destroyed");
}

TEST_F(SceneTest, NothingWakesUntilTheLastWakeSuspensionEnds) {
    GameObject& object = createObject("Held");
    {
        WakeSuspension outer;
        {
            WakeSuspension inner;
            // Awake is held back, so the tag is set in time and the journal later reads "a awake",
            // not an entry with an empty tag.
            object.addComponent<Probe>().tag = "a";
        }
        object.addComponent<Probe>().tag = "b";
        // A request made during a suspension is not remembered, so wake has to be called again
        // once both are gone.
        World::get().wake(object);
        EXPECT_TRUE(journal().empty());  // the outer suspension still holds
    }
    EXPECT_TRUE(journal().empty());  // ending one wakes nothing by itself
    World::get().wake(object);
    EXPECT_EQ(journal(), (std::vector<std::string>{"a awake", "b awake"}));
}

TEST_F(SceneTest, DeferredDestructionAndRefs) {
    GameObject& parent = createObject("P");
    GameObject& child = createObject("C", &parent);
    auto& probe = child.addComponent<Probe>();
    probe.tag = "p";
    Ref<GameObject> pr(parent), cr(child);
    Ref<Probe> probeRef(probe);
    destroy(parent);
    // Marked for destruction but still whole: references hold until the end of the frame, and the
    // child goes with its parent.
    EXPECT_TRUE(pr && cr && probeRef);
    EXPECT_TRUE(probe.isDestroying());
    frames(1);
    EXPECT_FALSE(pr);
    EXPECT_FALSE(cr);
    EXPECT_FALSE(probeRef);
    EXPECT_EQ(probeRef.get(), nullptr);
    EXPECT_EQ(journal().back(), "p destroyed");
}

TEST_F(SceneTest, FindObjectByNameOrPathActiveOnly) {
    ASSERT_TRUE(SceneManager::loadSceneNow("First"));
    EXPECT_EQ(findObject("Sentence")->path(), "Canvas/Bubble/Sentence");
    // A partial path matches the tail of the full one.
    EXPECT_EQ(findObject("Bubble/Sentence")->path(), "Canvas/Bubble/Sentence");
    EXPECT_EQ(findObject("Label"), nullptr);  // under the inactive template
    EXPECT_NE(findObject("Label", true), nullptr);
    EXPECT_EQ(findObjectsOfType<Button>().size(), 2u);
}
