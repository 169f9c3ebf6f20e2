#include "platform/ui/rich_text.h"

#include <cctype>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr size_t kMaxTagLength = 512;

// Decodes one code point at `i`, advancing `i`; a bad sequence yields U+FFFD for one byte.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) len = 3;
    else if (b0 >= 0xF0 && b0 <= 0xF4) len = 4;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return kReplacement;
    }
    char32_t cp = b0 & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += len;
    return cp;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) out.push_back(nextCodePoint(utf8, i));
    return out;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string RichText::plainUtf8() const {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) appendUtf8(out, cp);
    return out;
}

RichText parseRichText(std::string_view s) {
    RichText rt;
    rt.text.reserve(s.size());
    rt.colors.reserve(s.size());
    rt.links.reserve(s.size());
    std::vector<Color> colorStack;
    std::vector<int> linkStack;

    auto push = [&](char32_t cp) {
        rt.text.push_back(cp);
        rt.colors.push_back(colorStack.empty() ? std::nullopt
                                               : std::optional<Color>(colorStack.back()));
        rt.links.push_back(linkStack.empty() ? -1 : linkStack.back());
    };

    // Tries to read a known tag at `i` (s[i] == '<'); returns its length, 0 if none.
    auto readTag = [&](size_t i) -> size_t {
        std::string_view rest = s.substr(i + 1);
        size_t end = std::string_view::npos;
        if (startsWithNoCase(rest, "link=") && rest.size() > 5 &&
            (rest[5] == '"' || rest[5] == '\'')) {
            // A quoted id may hold '>' characters; the tag ends after the closing quote.
            size_t close = rest.find(rest[5], 6);
            if (close != std::string_view::npos && close + 1 < rest.size() &&
                rest[close + 1] == '>')
                end = close + 1;
        } else {
            end = rest.find('>');
        }
        if (end == std::string_view::npos || end > kMaxTagLength) return 0;
        std::string_view body = rest.substr(0, end);
        if (startsWithNoCase(body, "color=")) {
            auto c = Color::parse(unquote(body.substr(6)));
            if (!c) return 0;
            colorStack.push_back(*c);
        } else if (!body.empty() && body.front() == '#') {
            auto c = Color::fromHex(body);
            if (!c) return 0;
            colorStack.push_back(*c);
        } else if (startsWithNoCase(body, "link=")) {
            std::string_view id = unquote(body.substr(5));
            rt.linkIds.emplace_back(id);
            linkStack.push_back(static_cast<int>(rt.linkIds.size() - 1));
        } else if (body.size() == 6 && startsWithNoCase(body, "/color")) {
            if (!colorStack.empty()) colorStack.pop_back();
        } else if (body.size() == 5 && startsWithNoCase(body, "/link")) {
            if (!linkStack.empty()) linkStack.pop_back();
        } else {
            return 0;
        }
        return end + 2;
    };

    for (size_t i = 0; i < s.size();) {
        if (s[i] == '<') {
            if (size_t n = readTag(i)) {
                i += n;
                continue;
            }
        }
        push(nextCodePoint(s, i));
    }
    return rt;
}

std::string stripRichText(std::string_view utf8) { return parseRichText(utf8).plainUtf8(); }

}  // namespace platform
