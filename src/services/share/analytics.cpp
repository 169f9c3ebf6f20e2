/*
 * Sends a set of key and value pairs to a URL as a form POST and tells the caller whether it was
 * accepted. The static entry finds or makes the one service object and starts a routine on it; the
 * routine builds its own request, waits for the transfer and then calls back. Posts share nothing
 * but the cached service reference.
 */
#include "services/share/analytics.h"

#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/io/http.h"
#include "platform/io/settings.h"
#include "services/service.h"

PLATFORM_COMPONENT(Brightfield::Analytics, "Analytics");

namespace Brightfield {

Analytics* Analytics::Instance() {
    return FindOrCreateService(instance, {"Analytics", "Multiple instance of Analytics is not allowed!",
                                          "Take the first recognized Analytics!"});
}

void Analytics::UploadData(const std::string& url, AnalyticsData data, std::function<void(bool)> onComplete) {
    Analytics* service = Instance();
    platform::log(service->name() + " (Brightfield.Analytics)");
    service->startRoutine(service->UploadAnalytics(url, std::move(data), std::move(onComplete)));
}

// The arguments are taken by value because the routine goes on after the starting call has
// returned, when references to the caller's objects could dangle.
platform::Routine Analytics::UploadAnalytics(std::string url, AnalyticsData data,
                                             std::function<void(bool)> onComplete) {
    platform::log("Start Upload Analytics");
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    // An endpoint that takes the connection and never answers must not keep the post forever.
    const double timeout = platform::Settings::current().analytics.timeoutSeconds;
    // Zero, negative and NaN settings all fail the comparison and are sent as 0.0.
    request.timeoutSeconds = timeout > 0 ? timeout : 0.0;
    request.maxResponseBytes = kMaxAnalyticsReplyBytes;
    for (auto& [key, value] : data) request.form.emplace_back(key, value);
    platform::HttpHandle transfer = platform::Http::send(std::move(request));
    co_await platform::until([&transfer] { return transfer.done(); });
    const platform::HttpResponse& response = transfer.response();
    bool success = response.succeeded();
    if (!success) platform::log("Error: " + response.error);
    // The callback is optional; an empty std::function would throw if called.
    if (onComplete) onComplete(success);
}

}  // namespace Brightfield
