#pragma once
// The wall clock as the hub stores and writes it.
#include <cstdint>
#include <string>

namespace brightfield::hub {

int64_t unixMillis();
int64_t unixSeconds();
// "2006-01-02T15:04:05Z" (UTC).
std::string rfc3339(int64_t unixSeconds);

}  // namespace brightfield::hub
