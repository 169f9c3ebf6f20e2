#pragma once
// The rating screen after every finished story: the player gives stars, the count is kept in
// the session, the analytics record is sent and the story list returns.
#include <vector>

#include "screens/common/base_screen.h"

namespace Brightfield {

class RatingScreen : public BaseScreen {
public:
    // Shows star i when i < val, and the confirm button.
    void Rate(int val);
    // Records the number of stars shown, sends analytics and goes to the stories.
    void Yes();
    void Back();

    std::vector<platform::Ref<platform::GameObject>> starRating;
    platform::Ref<platform::GameObject> btnYes;

protected:
    void declare(platform::Fields& f) override;
    void OnStart() override;
};

}  // namespace Brightfield
