#pragma once
// UTF-8 text measured in UTF-16 units, as the game counts text (reveals, pieces, reversal).
// A character outside the Basic Multilingual Plane is two units (a surrogate pair); the pair
// is never split: a character belongs to the range that holds its first unit, so a slice may
// end one unit later than asked, and slices of consecutive ranges join back to the text.
// Invalid UTF-8 bytes count as one unit each and come out as U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace Brightfield {

size_t Utf16Length(std::string_view text);

// The characters whose first UTF-16 unit lies in [start, start + count).
std::string Utf16Slice(std::string_view text, size_t start, size_t count = std::string_view::npos);

// The characters in reverse order (a surrogate pair stays one character).
std::string ReverseCharacters(std::string_view text);

}  // namespace Brightfield
