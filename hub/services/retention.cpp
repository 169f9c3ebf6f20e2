/*
 * Deletes stored pictures and analytics records, either by age or for one visit, and reports how
 * many of each went.
 */
#include "hub/services/retention.h"

namespace brightfield::hub {

Removed purgeExpired(ImageHost& images, AnalyticsSink& analytics, int64_t nowSeconds, int keepPicturesDays,
                     int keepAnalyticsDays, int batch) {
    constexpr int64_t kDay = 86400;
    Removed removed;
    // With a batch of 0 the loops below would never end, as a round removing 0 rows would count as
    // full.
    if (batch < 1) return removed;
    const int64_t picturesBefore = nowSeconds - int64_t(keepPicturesDays) * kDay;
    // A full batch means more may remain: 1200 old rows at 500 a batch go as 500, 500, 200, and
    // the short round ends the loop.
    for (size_t n = batch; n == size_t(batch);) {
        n = images.removeCreatedBefore(picturesBefore, batch);
        removed.pictures += n;
    }
    // Record times are compared in milliseconds, picture times in seconds.
    const int64_t recordsBefore = (nowSeconds - int64_t(keepAnalyticsDays) * kDay) * 1000;
    for (size_t n = batch; n == size_t(batch);) {
        n = analytics.removeStoredBefore(recordsBefore, batch);
        removed.records += n;
    }
    return removed;
}

Removed eraseVisit(ImageHost& images, AnalyticsSink& analytics, std::string_view visitId) {
    Removed removed;
    std::vector<std::string> avatars;
    // Deleting the records also collects their avatar texts, from which the picture ids are then
    // taken.
    removed.records = analytics.removeVisit(visitId, avatars);
    std::vector<std::string> ids;
    for (const auto& avatar : avatars)
        for (auto& id : pictureIdsIn(avatar)) ids.push_back(std::move(id));
    removed.pictures = images.remove(ids);
    return removed;
}

}  // namespace brightfield::hub
