#pragma once
// Arabic shaping on FriBiDi, for labels that draw characters in the order given.
//
// shapeArabic(text) replaces every Arabic letter by its contextual presentation form
// (isolated, initial, medial or final; lam-alef pairs by their ligatures), drops the
// diacritics (U+064B..U+065F and U+0670) unless asked to keep them, turns Western digits
// into Arabic-Indic ones (U+0660..U+0669) when asked, and returns every line (lines end at
// U+000A) in left-to-right display order: the first character is the one drawn leftmost.
// Each line is one right-to-left paragraph (Latin words and numbers inside it keep their own
// left-to-right order). Brackets in right-to-left runs are mirrored.
//
// How the game's chain fits together, for one line with logical text L:
//   S = shapeArabic(L)            display order, left to right
//   R = ReverseText(S)            the line reversed: display order read right to left
//   a right-to-left label draws R with its characters reversed again, right-aligned, so the
//   screen shows S from left to right: the text reads correctly.
// A label that draws left to right shows S as it is (the form used without ReverseText).
#include <string>
#include <string_view>

namespace platform {

std::string shapeArabic(std::string_view text, bool keepDiacritics = false, bool arabicIndicDigits = false);

}  // namespace platform
