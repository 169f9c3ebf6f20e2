/*
 * Turns Arabic text from reading order into shaped characters in display order. shapeArabic
 * decodes the UTF-8, drops or replaces single characters, then hands the text line by line to
 * shapeLine and joins the results. shapeLine runs the FriBiDi steps in a fixed order, since each
 * one reads arrays that earlier steps have filled.
 */
#include "platform/i18n/arabic_shaper.h"

#include <fribidi.h>

#include <vector>

#include "platform/base/utf.h"

namespace platform {
namespace {

bool isDiacritic(char32_t c) { return (c >= 0x064B && c <= 0x065F) || c == 0x0670; }

// One line (no line feeds) of code points, shaped and in display order.
std::u32string shapeLine(std::u32string line) {
    if (line.empty()) return line;
    auto len = static_cast<FriBidiStrIndex>(line.size());
    std::vector<FriBidiChar> str(line.begin(), line.end());
    std::vector<FriBidiCharType> types(line.size());
    std::vector<FriBidiBracketType> brackets(line.size());
    std::vector<FriBidiLevel> levels(line.size());
    std::vector<FriBidiArabicProp> joining(line.size());

    fribidi_get_bidi_types(str.data(), len, types.data());
    fribidi_get_bracket_types(str.data(), len, types.data(), brackets.data());
    // Fixed rather than detected, so a line that starts with a Latin word is still laid out from
    // right to left.
    FriBidiParType base = FRIBIDI_PAR_RTL;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base, levels.data()))
        return line;  // out of memory in the library: the text as it was
    // Joining depends on the original letters, so it is worked out before fribidi_shape overwrites
    // str.
    fribidi_get_joining_types(str.data(), len, joining.data());
    fribidi_join_arabic(types.data(), len, levels.data(), joining.data());
    fribidi_shape(FRIBIDI_FLAG_SHAPE_MIRRORING | FRIBIDI_FLAGS_ARABIC, levels.data(), len, joining.data(),
                  str.data());
    // Reordering comes last, because joining and shaping need the neighbours in reading order.
    if (!fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), len, 0, base, levels.data(), str.data(),
                              nullptr))
        return line;

    std::u32string out;
    out.reserve(str.size());
    for (FriBidiChar c : str)
        if (c != FRIBIDI_CHAR_FILL) out.push_back(c);  // the second half of a ligature
    return out;
}

}  // namespace

std::string shapeArabic(std::string_view text, bool keepDiacritics, bool arabicIndicDigits) {
    std::u32string chars = decodeUtf8(text);
    std::u32string prepared;
    prepared.reserve(chars.size());
    for (char32_t c : chars) {
        if (!keepDiacritics && isDiacritic(c)) continue;
        // '7' is 7 places after '0', so it becomes 0x0667.
        if (arabicIndicDigits && c >= U'0' && c <= U'9') c = 0x0660 + (c - U'0');
        prepared.push_back(c);
    }
    std::string out;
    out.reserve(text.size() + 8);
    size_t start = 0;
    for (;;) {
        size_t end = prepared.find(U'\n', start);
        // On the last line end is npos, which as a length means the rest of the text. "a\n" gives
        // "a" and then an empty line, so the final line feed is kept.
        auto line = shapeLine(prepared.substr(start, end == std::u32string::npos ? end : end - start));
        for (char32_t c : line) appendUtf8(out, c);
        if (end == std::u32string::npos) break;
        out.push_back('\n');
        start = end + 1;
    }
    return out;
}

}  // namespace platform
