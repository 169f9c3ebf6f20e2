#pragma once
// The localization manager: a table of texts by key, one column per language, and the
// current language.
//
// The table (content/localization.csv) is CSV. Its first row is the header: "key", then one
// cell per language, "English name|Native name|code" (for example "Arabic|العربية|ar"). Every
// further row is a key followed by its text in each language. A key missing from the table,
// or with an empty cell for the current language, gives the key itself (logged once per key
// and language). A table that cannot be read gives no languages and no texts, with a log line.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

struct LanguageRecord {
    std::string englishName;  // "Arabic"
    std::string nativeName;   // "العربية"
    std::string code;         // "ar"
    friend bool operator==(const LanguageRecord&, const LanguageRecord&) = default;
};

class LocalizationManager {
public:
    // The one shared instance of the game.
    static LocalizationManager& instance();

    // Replaces the table. False (with a log line naming the file and the fault, and an empty
    // table) when it cannot be used. The current language becomes the default language.
    bool load(const std::string& path);
    bool loadText(std::string_view csv, std::string_view source);

    const std::vector<LanguageRecord>& languages() const { return languages_; }
    size_t languageCount() const { return languages_.size(); }

    // The current language; an empty record when the table has none.
    const LanguageRecord& currentLanguage() const;

    // Changes the current language; false (logged, nothing changed) for a language the
    // table does not have. Codes compare without regard to case.
    bool setLanguage(std::string_view code);
    bool setLanguage(const LanguageRecord& language);

    // The text of `key` in the current language (the key itself when there is none).
    std::string text(std::string_view key) const;
    // The text of `key` in the given language, if the table has a non-empty one.
    std::optional<std::string> find(std::string_view key, std::string_view code) const;

    // The device's language if the table has it (see systemLanguageCode), else nullopt.
    std::optional<LanguageRecord> systemLanguage() const;
    // The device's language if supported, else the table's first language.
    std::optional<LanguageRecord> defaultLanguage() const;

    // The language code of the environment: the first non-empty of LC_ALL, LC_MESSAGES and
    // LANG, cut at "_", "." or "@" and lower-cased ("ar_EG.UTF-8" gives "ar"). Empty for the
    // C and POSIX locales and when none is set.
    static std::string systemLanguageCode();
    // The same rule applied to one locale name.
    static std::string languageOfLocale(std::string_view locale);

private:
    std::optional<size_t> indexOf(std::string_view code) const;
    void clear();

    std::vector<LanguageRecord> languages_;
    std::unordered_map<std::string, std::vector<std::string>> texts_;  // key -> text per language
    std::optional<size_t> current_;
    mutable std::set<std::string> reported_;  // missing keys already logged ("code\nkey")
};

}  // namespace platform
