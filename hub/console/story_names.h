#pragma once
// The stories' names, from the game's catalogue built into the hub: a record's "scenarios" field
// is a base-2 code ("101") whose digit for 2^i is set when the visit started story i.
#include <string>
#include <string_view>
#include <vector>

namespace brightfield::hub {

// The catalogue's stories in index order.
const std::vector<std::string>& storyNames();
// The names of the stories a code marks, lowest index first; an index past the catalogue is
// "story N"; text that is not a base-2 code gives none.
std::vector<std::string> storiesOf(std::string_view code);
// The same names joined with " + " ("" for none).
std::string storiesText(std::string_view code);

}  // namespace brightfield::hub
