#pragma once
// Analytics: posts the visit's record to the analytics endpoint as an ordinary URL-encoded
// form. A long-lived service, so a post outlives the screen that asked for it; several posts
// may be in flight and complete in any order.
#include <cstddef>
#include <functional>
#include <string>

#include "model/analytics_record.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/routine.h"

namespace Brightfield {

// The largest reply read from the analytics endpoint (it answers with a few bytes).
inline constexpr size_t kMaxAnalyticsReplyBytes = 4u << 10;

class Analytics : public platform::Component {
public:
    // Starts the post on the service; onComplete(true) once the endpoint accepted it (a 2xx
    // reply), onComplete(false) after a network failure, an error status, a redirect (never
    // followed) or a reply over kMaxAnalyticsReplyBytes.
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
