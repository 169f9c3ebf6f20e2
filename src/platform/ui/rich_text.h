#pragma once
// Rich text as labels write it: UTF-8 with colour and link tags.
//   <color=#RRGGBBAA> ... </color>   (also #RGB, #RGBA, #RRGGBB, a quoted value, or a name
//                                     such as white, black, red)
//   <#RRGGBB> ... </color>           (a bare hex colour, any of the hex forms)
//   <link="id"> ... </link>           (also <link=id>; a quoted id may hold ">")
// Tag names are read in either case. Tags nest. A closing tag with nothing open is dropped;
// a tag that is not one of these (<b>, <i>, ...), or whose value does not parse, stays in
// the text as written. Broken UTF-8 becomes U+FFFD, one per bad byte (platform/base/utf.h),
// so no code point is ever split.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/color.h"

namespace platform {

struct RichText {
    std::u32string text;                       // the characters without the tags
    std::vector<std::optional<Color>> colors;  // per character; nullopt: the label's colour
    std::vector<int> links;                    // per character; -1, or an index into linkIds
    std::vector<std::string> linkIds;

    std::string plainUtf8() const;

    // True when character i lies in a colour span the renderer draws fully transparent
    // (alpha 0 as a pixel), whatever the label's own colour.
    bool hidden(size_t i) const;
    // The characters as the renderer shows them, as UTF-8: plainUtf8() less the hidden ones.
    std::string visibleUtf8() const;
};

RichText parseRichText(std::string_view utf8);

// The text without tags, as UTF-8.
std::string stripRichText(std::string_view utf8);

}  // namespace platform
