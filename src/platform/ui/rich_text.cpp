/*
 * Parses tagged UTF-8 into code points with a colour and a link index beside each one. One pass
 * goes over the bytes: a recognised tag changes the colour or link stack, and anything else is
 * decoded and given the tops of both stacks. The two stacks are independent, so colour and link
 * spans may overlap without nesting in each other.
 */
#include "platform/ui/rich_text.h"

#include "platform/base/strings.h"
#include "platform/base/utf.h"

namespace platform {
namespace {

// Counts the bytes between '<' and '>'; a longer body is left as text.
constexpr size_t kMaxTagLength = 512;

// Strips one pair of equal quotes; a value with mismatched quotes is returned whole.
std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

std::string RichText::plainUtf8() const { return encodeUtf8(text); }

bool RichText::hidden(size_t i) const { return colors[i] && colors[i]->to32().a == 0; }

std::string RichText::visibleUtf8() const {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!hidden(i)) appendUtf8(out, text[i]);
    return out;
}

RichText parseRichText(std::string_view s) {
    RichText rt;
    // Each code point uses at least one byte, so the byte count is enough room.
    rt.text.reserve(s.size());
    rt.colors.reserve(s.size());
    rt.links.reserve(s.size());
    std::vector<Color> colorStack;
    std::vector<int> linkStack;

    // Appends to all three vectors together, which keeps them the same length and lets one index
    // serve them all.
    auto push = [&](char32_t cp) {
        rt.text.push_back(cp);
        rt.colors.push_back(colorStack.empty() ? std::nullopt : std::optional<Color>(colorStack.back()));
        rt.links.push_back(linkStack.empty() ? -1 : linkStack.back());
    };

    // Tries to read a known tag at `i` (s[i] == '<'); returns its length, 0 if none.
    auto readTag = [&](size_t i) -> size_t {
        std::string_view rest = s.substr(i + 1);
        size_t end = std::string_view::npos;
        if (startsWithNoCase(rest, "link=") && rest.size() > 5 && (rest[5] == '"' || rest[5] == '\'')) {
            // A quoted id may hold '>' characters; the tag ends after the closing quote.
            size_t close = rest.find(rest[5], 6);
            // Without '>' right after the closing quote, end stays npos and the '<' is kept as
            // text.
            if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == '>')
                end = close + 1;
        } else {
            end = rest.find('>');
        }
        if (end == std::string_view::npos || end > kMaxTagLength) return 0;
        std::string_view body = rest.substr(0, end);
        if (startsWithNoCase(body, "color=")) {
            auto c = Color::parse(unquote(body.substr(6)));
            // Returning before the push leaves the stack untouched when the tag stays in the text.
            if (!c) return 0;
            colorStack.push_back(*c);
        } else if (!body.empty() && body.front() == '#') {
            auto c = Color::fromHex(body);
            if (!c) return 0;
            colorStack.push_back(*c);
        } else if (startsWithNoCase(body, "link=")) {
            std::string_view id = unquote(body.substr(5));
            // An opening tag adds a new id even if the same id came before, so two links with
            // equal ids remain distinct spans.
            rt.linkIds.emplace_back(id);
            linkStack.push_back(static_cast<int>(rt.linkIds.size() - 1));
        } else if (body.size() == 6 && startsWithNoCase(body, "/color")) {
            if (!colorStack.empty()) colorStack.pop_back();
        } else if (body.size() == 5 && startsWithNoCase(body, "/link")) {
            if (!linkStack.empty()) linkStack.pop_back();
        } else {
            return 0;
        }
        // end leaves out the '<' and counts up to the '>', so both are added: for <link="a>b"> end
        // is 10 and the tag is 12 bytes long.
        return end + 2;
    };

    for (size_t i = 0; i < s.size();) {
        if (s[i] == '<') {
            if (size_t n = readTag(i)) {
                i += n;
                continue;
            }
        }
        Utf8Char c = readUtf8(s, i);
        push(c.codePoint);
        i += c.size;
    }
    return rt;
}

std::string stripRichText(std::string_view utf8) { return parseRichText(utf8).plainUtf8(); }

}  // namespace platform
