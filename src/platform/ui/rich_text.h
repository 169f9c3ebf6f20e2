#pragma once
// Rich text as labels write it: UTF-8 with colour and link tags.
//   <color=#RRGGBBAA> ... </color>   (also #RGB, #RGBA, #RRGGBB, a quoted value, or a name
//                                     such as white, black, red)
//   <link="id"> ... </link>           (also <link=id>)
// Tags nest. A closing tag with nothing open is dropped; a tag that is not one of these, or
// whose value does not parse, stays in the text as written. Broken UTF-8 becomes U+FFFD,
// one per bad byte, so no code point is ever split.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/color.h"

namespace platform {

struct RichText {
    std::u32string text;                        // the characters without the tags
    std::vector<std::optional<Color>> colors;   // per character; nullopt: the label's colour
    std::vector<int> links;                     // per character; -1, or an index into linkIds
    std::vector<std::string> linkIds;

    std::string plainUtf8() const;
};

RichText parseRichText(std::string_view utf8);

// The text without tags, as UTF-8.
std::string stripRichText(std::string_view utf8);

// UTF-8 helpers shared by the text code.
std::u32string decodeUtf8(std::string_view utf8);
void appendUtf8(std::string& out, char32_t cp);

}  // namespace platform
