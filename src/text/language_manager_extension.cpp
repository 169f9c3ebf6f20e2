#include "text/language_manager_extension.h"

#include <cctype>

#include "platform/arabic_shaper.h"
#include "text/utf16.h"

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string LanguageManagerExtension::GetTextValueSpecial(const platform::LocalizationManager& manager,
                                                          std::string_view key) {
    std::string text = manager.text(key);
    if (lower(manager.currentLanguage().englishName) == "arabic")
        return ReverseText(platform::shapeArabic(text, false, true));
    return text;
}

std::string LanguageManagerExtension::ReverseText(std::string_view source) {
    std::string result;
    result.reserve(source.size() + 1);
    size_t start = 0;
    for (;;) {
        size_t end = source.find('\n', start);
        std::string_view line = source.substr(start, end == std::string_view::npos ? end : end - start);
        result += Brightfield::ReverseCharacters(line);
        result += '\n';
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return result;
}

bool LanguageManagerExtension::IsArabic(const platform::LocalizationManager& manager) {
    return lower(manager.currentLanguage().englishName).find("arabic") != std::string::npos;
}

std::string LanguageManagerExtension::FormatValue(std::string_view format, std::string_view value) {
    std::string out;
    out.reserve(format.size() + value.size());
    for (size_t i = 0; i < format.size(); ++i) {
        std::string_view rest = format.substr(i);
        if (rest.substr(0, 3) == "{0}") {
            out += value;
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
    std::string reversed = Brightfield::ReverseCharacters(value);
    if (key == "Instruction_Partner_Receive") return reversed + text;
    if (key == "Instruction_Partner_Send") return text + "?" + reversed;
    if (key == "Instruction_Partner_Wait") return text + "..." + reversed;
    return text + reversed;
}
