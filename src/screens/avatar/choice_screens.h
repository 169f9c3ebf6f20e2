#pragma once
// The list screens of the avatar choices: age group, flag, sport, hair and body. Each builds
// one item per catalogue entry when it starts; tapping an item stores its index in Session
// and moves on.
#include "screens/common/face.h"
#include "screens/common/base_screen.h"
#include "platform/ui/widgets.h"

namespace Brightfield {

class AgeScreen : public BaseScreen {
public:
    void AcceptPrompt();   // to Flag, without a sound
    void ClosePrompt();    // hides the prompt; the screen stays
    void Back();

    platform::Ref<platform::Image> itemTemplate;
    platform::Ref<platform::GameObject> itemContainer;
    platform::Ref<platform::GameObject> prompt;

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;

private:
    void PopulateItems();
    void Choose(int index);
};

class FlagScreen : public BaseScreen {
public:
    void Back();

    platform::Ref<platform::Image> itemTemplate;
    platform::Ref<platform::GameObject> itemContainer;

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;

private:
    void PopulateItems();
};

class SportScreen : public BaseScreen {
public:
    void Back();

    platform::Ref<platform::Image> itemTemplate;
    platform::Ref<platform::GameObject> itemContainer;

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;

private:
    void PopulateItems();
};

class HairScreen : public BaseScreen {
public:
    void ApplyHair(int hairIndex);
    void Back();

    platform::Ref<Face> itemTemplate;
    platform::Ref<platform::GameObject> itemContainer;

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;

private:
    void PopulateItems();
};

class BodyScreen : public BaseScreen {
public:
    void ApplyBody(int bodyIndex);
    void Back();

    platform::Ref<Face> itemTemplate;
    platform::Ref<platform::GameObject> itemContainer;

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;

private:
    void PopulateItems();
};

}  // namespace Brightfield
