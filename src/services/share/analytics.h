#pragma once
// Analytics: posts the visit's record to the analytics endpoint as an ordinary URL-encoded
// form. A long-lived service, so a post outlives the screen that asked for it; several posts
// may be in flight and complete in any order.
#include <functional>
#include <string>

#include "model/analytics_record.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace Brightfield {

class Analytics : public platform::Component {
public:
    // Starts the post on the service; onComplete(true) once the endpoint accepted it,
    // onComplete(false) after a network failure or an error status.
    static void UploadData(const std::string& url, AnalyticsData data, std::function<void(bool)> onComplete);

protected:
    static Analytics* Instance();
    virtual void OnStart() {}
    void start() override { OnStart(); }

private:
    platform::Routine UploadAnalytics(std::string url, AnalyticsData data,
                                      std::function<void(bool)> onComplete);
    static inline platform::Ref<Analytics> instance;
};

}  // namespace Brightfield
