#pragma once
// A picture's link or id as a log line may show it. Whoever has a picture's link sees the
// picture, so the log keeps only enough to tell the pictures apart: the host and the folder,
// and the first few characters of the picture's id.
#include <string>
#include <string_view>

namespace platform {

// How many characters of a picture's id a log line shows at most.
inline constexpr size_t kShownIdCharacters = 4;

// The first characters of an id, then "...": "AbCdEf123" gives "AbCd...". An id of fewer than
// twice that many characters shows half of them, so no id is ever shown whole; an empty id
// stays empty.
std::string redactedId(std::string_view id);

// The link with its last path segment (the picture's id and its extension) cut down to the
// id's first characters, and without any query, fragment or user name:
// "http://host:7350/i/AbCdEf123.png?x=1" gives "http://host:7350/i/AbCd...". Text that is not
// a link (no "://") is taken as an id.
std::string redactedLink(std::string_view link);

}  // namespace platform
