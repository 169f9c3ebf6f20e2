/*
 * Turns the static Session state and the catalogue into a list of named texts. Numbers pass
 * through the small converters here, while flag and sport indices are looked up in the catalogue,
 * so both must come from the same catalogue the player chose from.
 */
#include "model/analytics_record.h"

#include <charconv>
#include <cstdint>

#include "model/app_data.h"
#include "model/session.h"
#include "platform/base/log.h"

namespace Brightfield {

std::string ToBase2(int32_t value) {
    // Unsigned, so the right shift brings in zeros and the loop ends for negative input too. 5
    // yields 1, 0, 1, each put in front: "101".
    auto bits = static_cast<uint32_t>(value);
    if (bits == 0) return "0";
    std::string out;
    while (bits != 0) {
        out.insert(out.begin(), (bits & 1u) ? '1' : '0');
        bits >>= 1;
    }
    return out;
}

int32_t TruncatedMean(const std::vector<int32_t>& values) {
    if (values.empty()) return 0;
    // Summed in 64 bits, since a few large 32-bit values would overflow.
    int64_t sum = 0;
    for (int32_t v : values) sum += v;
    // The count is made signed first; an unsigned one would turn a negative sum into a huge
    // number. {-3, -4} gives -7 / 2 = -3.
    return static_cast<int32_t>(sum / static_cast<int64_t>(values.size()));
}

std::string FloatText(float value) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc{}) return "0";
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buf, end);
}

namespace {

std::string spriteName(const std::vector<std::string>& sprites, int32_t index, const char* what) {
    if (const std::string* name = AppData::At(sprites, index)) return *name;
    platform::log(std::string("Analytics: ") + what + " index " + std::to_string(index) +
                  " is not in the catalogue");
    return {};
}

}  // namespace

AnalyticsData BuildAnalyticsRecord(const AppData& catalogue, float durationSeconds) {
    return {
        {"id", Session::UserID},
        {"language", Session::ActiveLanguage},
        {"flag", spriteName(catalogue.flags, Session::ActiveFlagIndex, "flag")},
        {"sport", spriteName(catalogue.sports, Session::ActiveSportIndex, "sport")},
        {"avatar", Session::ActiveScreenshotUrl},
        {"scenarios", ToBase2(Session::StoryChosen)},
        {"rating", std::to_string(TruncatedMean(Session::RatingsGiven))},
        {"score", std::to_string(TruncatedMean(Session::AnswersTaken))},
        {"multiplayer", std::to_string(Session::MultiplayerSessionsTaken)},
        {"singleplayer", std::to_string(Session::SoloSessionsTaken)},
        {"duration", FloatText(durationSeconds)},
        {"age", std::to_string(Session::ActiveAgeIndex)},
    };
}

std::string FieldValue(const AnalyticsData& record, const std::string& name) {
    for (const auto& [key, value] : record)
        if (key == name) return value;
    return {};
}

}  // namespace Brightfield
