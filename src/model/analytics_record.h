#pragma once
// The analytics record of one visit: twelve named text fields built from the session and the
// catalogue. The record is cumulative, so every send carries everything so far.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Brightfield {

class AppData;

// Field name and value, in the order they go out as form fields.
using AnalyticsData = std::vector<std::pair<std::string, std::string>>;

// Base 2, most significant digit first, no leading zeros ("0" for zero). Negative values are
// written as their 32-bit two's complement pattern.
std::string ToBase2(int32_t value);

// Sum divided by count in integer arithmetic, truncated toward zero; 0 for an empty list.
int32_t TruncatedMean(const std::vector<int32_t>& values);

// The float's shortest decimal text that reads back as the same value ("12.5", "0").
std::string FloatText(float value);

// The record from the current Session, the catalogue and the visit's duration in seconds.
// A flag or sport index outside the catalogue gives empty text (and a log line).
AnalyticsData BuildAnalyticsRecord(const AppData& catalogue, float durationSeconds);

// The value of one field, or empty text when the record has no such field.
std::string FieldValue(const AnalyticsData& record, const std::string& name);

}  // namespace Brightfield
