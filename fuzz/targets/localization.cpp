// The localization table from any CSV text, then every text of every language as the screens
// look it up: Arabic shaping and line reversal where the language is Arabic, values joined to
// texts, UTF-16 slices and reversal of the results.
#include <string>

#include "fuzz/fuzz_target.h"
#include "fuzz/support/environment.h"
#include "platform/base/utf.h"
#include "platform/i18n/localization.h"
#include "platform/io/csv.h"
#include "text/language_manager_extension.h"

BF_FUZZ_TARGET(localization) {
    bf_fuzz::quietGameLog();
    const std::string_view text = bf_fuzz::text(data, size);
    platform::LocalizationManager manager;
    if (!manager.loadText(text, "fuzz")) return 0;
    (void)manager.systemLanguage();
    (void)manager.defaultLanguage();
    (void)platform::LocalizationManager::languageOfLocale(text.substr(0, 32));

    platform::CsvTable table = platform::parseCsv(text);
    size_t keys = 0;
    for (const auto& language : manager.languages()) {
        manager.setLanguage(language.code);
        (void)LanguageManagerExtension::IsArabic(manager);
        keys = 0;
        for (size_t r = 1; r < table.rows.size() && keys < 64; ++r, ++keys) {
            if (table.rows[r].empty()) continue;
            const std::string& key = table.rows[r][0];
            std::string shown = LanguageManagerExtension::GetTextValueSpecial(manager, key);
            (void)LanguageManagerExtension::TextWithValue(manager, key, "Somebody");
            (void)LanguageManagerExtension::FormatValue(shown, key);
            (void)manager.find(key, language.code);
            const size_t units = platform::utf16Length(shown);
            (void)platform::utf16Slice(shown, units / 2, units);
            (void)platform::reverseCharacters(shown);
        }
    }
    (void)manager.setLanguage("xx-not-a-language");
    return 0;
}
