/*
 * Looks up localized texts and turns them into the form the labels draw. In Arabic a text passes
 * through protectTags, shapeArabic, ReverseText and restoreTags in that order; in other languages
 * PrepareForDisplay returns it unchanged. TextWithValue joins its value to a text that is already
 * prepared, while TextWithWords fills in its words first and prepares the whole sentence once. No
 * state is kept between calls: the language is read from the manager passed in.
 */
#include "text/language_manager_extension.h"

#include <vector>

#include "platform/base/strings.h"
#include "platform/base/utf.h"
#include "platform/i18n/arabic_shaper.h"

namespace {

// Rich-text tags ("<color=...>", "</link>", ...) must come through shaping and line reversal
// whole and in reading order, or a right-to-left label would show them as letters. Each tag
// stands in as one object replacement character while the text is shaped and reversed: a
// neutral that stays where it stood among the letters. The shaper's display order and the
// line reversal each flip a line once, so the stand-ins come back in their first order and
// take back their tags one by one.
constexpr std::string_view kTagStandIn = "\xEF\xBF\xBC";  // U+FFFC

// Takes what stands between the angle brackets. The name must end there or be followed by '=', so
// "color=red" and "/link" pass, while "colors" and "b" do not and are treated as ordinary text.
bool isTagName(std::string_view body) {
    if (!body.empty() && body.front() == '/') body.remove_prefix(1);
    for (std::string_view name : {"color", "link"}) {
        if (body.substr(0, name.size()) != name) continue;
        std::string_view rest = body.substr(name.size());
        if (rest.empty() || rest.front() == '=') return true;
    }
    return false;
}

std::string protectTags(std::string_view text, std::vector<std::string>& tags) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            size_t end = text.find('>', i);
            // A '<' with no '>' after it, or with another '<' in between, is plain text. In
            // "a<b<color=red>" the first '<' is copied and the scan goes on to find the tag at the
            // second.
            if (end != std::string_view::npos &&
                text.substr(i + 1, end - i - 1).find('<') == std::string_view::npos &&
                isTagName(text.substr(i + 1, end - i - 1))) {
                tags.emplace_back(text.substr(i, end - i + 1));
                out += kTagStandIn;
                i = end + 1;
                continue;
            }
        }
        // Copying single bytes keeps multi-byte characters whole, because the byte of '<' never
        // occurs inside one in UTF-8.
        out += text[i++];
    }
    return out;
}

std::string restoreTags(std::string_view text, const std::vector<std::string>& tags) {
    std::string out;
    out.reserve(text.size());
    size_t next = 0;
    for (size_t i = 0; i < text.size();) {
        if (next < tags.size() && text.substr(i, kTagStandIn.size()) == kTagStandIn) {
            out += tags[next++];
            i += kTagStandIn.size();
            continue;
        }
        out += text[i++];
    }
    return out;
}

}  // namespace

std::string LanguageManagerExtension::GetTextValueSpecial(const platform::LocalizationManager& manager,
                                                          std::string_view key) {
    return PrepareForDisplay(manager, manager.text(key));
}

std::string LanguageManagerExtension::PrepareForDisplay(const platform::LocalizationManager& manager,
                                                        const std::string& text) {
    if (platform::lower(manager.currentLanguage().englishName) == "arabic") {
        std::vector<std::string> tags;
        std::string plain = protectTags(text, tags);
        std::string shown = ReverseText(platform::shapeArabic(plain, false, true));
        return tags.empty() ? shown : restoreTags(shown, tags);
    }
    return text;
}

std::string LanguageManagerExtension::ReverseText(std::string_view source) {
    std::string result;
    result.reserve(source.size() + 1);
    size_t start = 0;
    for (;;) {
        // A line feed at the very end leaves an empty last line, which gets its own line feed too:
        // "a\n" gives "a\n\n".
        size_t end = source.find('\n', start);
        std::string_view line = source.substr(start, end == std::string_view::npos ? end : end - start);
        result += platform::reverseCharacters(line);
        result += '\n';
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return result;
}

bool LanguageManagerExtension::IsArabic(const platform::LocalizationManager& manager) {
    return platform::lower(manager.currentLanguage().englishName).find("arabic") != std::string::npos;
}

std::string LanguageManagerExtension::FormatValue(std::string_view format, std::string_view value) {
    return FormatValues(format, {std::string(value)});
}

// Works in one pass over the format and does not scan inserted values again, so a value that
// itself contains "{0}" comes out as it is. With the single value "A", "{0} {1}" gives "A {1}" and
// "{{0}}" gives "{0}".
std::string LanguageManagerExtension::FormatValues(std::string_view format,
                                                   const std::vector<std::string>& values) {
    std::string out;
    out.reserve(format.size());
    for (size_t i = 0; i < format.size(); ++i) {
        std::string_view rest = format.substr(i);
        if (rest.size() >= 3 && rest[0] == '{' && rest[1] >= '0' && rest[1] <= '9' && rest[2] == '}' &&
            static_cast<size_t>(rest[1] - '0') < values.size()) {
            out += values[static_cast<size_t>(rest[1] - '0')];
            // Together with the loop's own increment this steps over the three characters of the
            // placeholder.
            i += 2;
        } else if (rest.substr(0, 2) == "{{" || rest.substr(0, 2) == "}}") {
            out += format[i];
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string LanguageManagerExtension::TextWithValue(const platform::LocalizationManager& manager,
                                                    std::string_view key, std::string_view value) {
    std::string text = GetTextValueSpecial(manager, key);
    if (!IsArabic(manager)) return FormatValue(text, value);
    // Text prepared for Arabic ends with a line feed from ReverseText, so a value joined behind it
    // starts a new line, and one joined in front shares the text's first line. The value is
    // reversed on its own because it missed the reversal of the text.
    std::string reversed = platform::reverseCharacters(value);
    if (key == "Instruction_Partner_Receive") return reversed + text;
    if (key == "Instruction_Partner_Send") return text + "?" + reversed;
    if (key == "Instruction_Partner_Wait") return text + "..." + reversed;
    return text + reversed;
}

std::string LanguageManagerExtension::TextWithWords(const platform::LocalizationManager& manager,
                                                    std::string_view key,
                                                    const std::vector<std::string>& wordKeys) {
    std::vector<std::string> words;
    words.reserve(wordKeys.size());
    // The words are fetched raw, not through GetTextValueSpecial, because the finished sentence is
    // shaped and reversed as a whole; words prepared beforehand would be reversed twice.
    for (const std::string& wordKey : wordKeys) words.push_back(manager.text(wordKey));
    return PrepareForDisplay(manager, FormatValues(manager.text(key), words));
}
