/*
 * Turns the text form of a rate setting into a Rate, and a setting's name into the field it
 * changes.
 */
#include "hub/core/rates.h"

#include <charconv>

namespace brightfield::hub {
namespace {

std::optional<double> positiveNumber(std::string_view text) {
    double v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used up, so "10x" and an empty part fail. Written as !(v > 0), the
    // test also refuses NaN.
    if (ec != std::errc() || p != text.data() + text.size() || !(v > 0) || v > 1e9) return std::nullopt;
    return v;
}

}  // namespace

std::optional<Rate> parseRate(std::string_view text) {
    if (text == "off") return Rate{};
    size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto perSecond = positiveNumber(text.substr(0, slash));
    auto burst = positiveNumber(text.substr(slash + 1));
    // A bucket smaller than one token could never pay for a request, so "10/0.5" is refused.
    if (!perSecond || !burst || *burst < 1) return std::nullopt;
    return Rate{*perSecond, *burst};
}

Rate* rateNamed(RateLimits& limits, std::string_view name) {
    if (name == "authentication") return &limits.authentication;
    if (name == "rpc") return &limits.rpc;
    if (name == "socket") return &limits.socket;
    if (name == "upload") return &limits.upload;
    if (name == "analytics") return &limits.analytics;
    return nullptr;
}

}  // namespace brightfield::hub
