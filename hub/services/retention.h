#pragma once
// How long the hub keeps what visitors left: pictures and analytics records older than the
// settings allow are removed (a batch of rows a transaction, so requests wait little), and one
// visit's records and pictures are erased on the operator's request. A visit's pictures are the
// hub's links named in its records' avatar field (the game posts the link it was given there).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hub/analytics/analytics.h"
#include "hub/images/image_host.h"

namespace brightfield::hub {

struct Removed {
    size_t pictures = 0;
    size_t records = 0;
};

inline constexpr int kRetentionBatch = 500;

// Removes the pictures stored more than `keepPicturesDays` and the records stored more than
// `keepAnalyticsDays` before `nowSeconds` (Unix seconds), `batch` rows a transaction.
Removed purgeExpired(ImageHost& images, AnalyticsSink& analytics, int64_t nowSeconds, int keepPicturesDays,
                     int keepAnalyticsDays, int batch = kRetentionBatch);

// Removes every record of the visit `visitId` and the pictures its records link to.
Removed eraseVisit(ImageHost& images, AnalyticsSink& analytics, std::string_view visitId);

}  // namespace brightfield::hub
