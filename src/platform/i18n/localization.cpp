/*
 * Keeps a table of texts by key and language and answers lookups in it. loadText empties the
 * manager, checks the whole CSV into local containers, moves them in only when all of it passes,
 * and then picks the default language. A lookup turns a language code into a position with indexOf
 * and uses that same position in the key's list of texts. text builds on find and falls back to
 * the key.
 */
#include "platform/i18n/localization.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/base/log.h"
#include "platform/base/strings.h"
#include "platform/io/csv.h"

namespace platform {
namespace {

// The primary language subtag: "pt-BR" and "pt_BR" give "pt".
std::string primary(std::string_view code) { return lower(code.substr(0, code.find_first_of("-_"))); }

void fault(std::string_view source, std::string_view what) {
    log("Localization table " + std::string(source) + ": " + std::string(what));
}

}  // namespace

LocalizationManager& LocalizationManager::instance() {
    static LocalizationManager manager;
    return manager;
}

void LocalizationManager::clear() {
    languages_.clear();
    texts_.clear();
    // current_ is a position in languages_, so it must not outlive that list.
    current_.reset();
    // Forgotten as well, so that a new table logs its own missing keys.
    reported_.clear();
}

bool LocalizationManager::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // loadText, which clears the table otherwise, is not reached on this path.
        clear();
        fault(path, "cannot read the file");
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return loadText(text, path);
}

bool LocalizationManager::loadText(std::string_view csv, std::string_view source) {
    // Clearing first means that every early return below leaves an empty table.
    clear();
    auto table = parseCsv(csv);
    if (!table.ok()) {
        fault(source, table.error->describe());
        return false;
    }
    if (table.rows.empty() || table.rows[0].empty() || table.rows[0][0] != "key") {
        fault(source, "row 1: the first cell must be \"key\"");
        return false;
    }
    const auto& header = table.rows[0];
    std::vector<LanguageRecord> languages;
    for (size_t i = 1; i < header.size(); ++i) {
        std::string_view cell = header[i];
        size_t a = cell.find('|');
        // Without a first bar b is npos too, so one test below catches both cases. For "A|B|c", a
        // is 1 and b is 3, which gives the parts "A", "B" and "c". A native name may be empty.
        size_t b = a == std::string_view::npos ? a : cell.find('|', a + 1);
        std::string where = "row 1, column " + std::to_string(i + 1) + ": ";
        if (b == std::string_view::npos || cell.find('|', b + 1) != std::string_view::npos) {
            fault(source, where + "\"" + std::string(cell) + "\" is not \"English name|Native name|code\"");
            return false;
        }
        LanguageRecord rec{std::string(cell.substr(0, a)), std::string(cell.substr(a + 1, b - a - 1)),
                           std::string(cell.substr(b + 1))};
        if (rec.englishName.empty() || rec.code.empty()) {
            fault(source, where + "a language needs an English name and a code");
            return false;
        }
        // indexOf ignores case and returns the first match, so a second "AR" after "ar" could
        // never be selected.
        for (const auto& other : languages) {
            if (lower(other.code) == lower(rec.code)) {
                fault(source, where + "language code \"" + rec.code + "\" appears twice");
                return false;
            }
        }
        languages.push_back(std::move(rec));
    }
    std::unordered_map<std::string, std::vector<std::string>> texts;
    for (size_t r = 1; r < table.rows.size(); ++r) {
        auto row = table.rows[r];
        std::string where = "row " + std::to_string(r + 1) + ": ";
        // Empty cells past the header are harmless and are cut off below. One with text belongs to
        // no language, so the whole table is refused.
        for (size_t i = header.size(); i < row.size(); ++i) {
            if (!row[i].empty()) {
                fault(source, where + "more cells than languages");
                return false;
            }
        }
        // Also fills short rows with empty cells. Each key then has exactly one text per language,
        // which find relies on when it indexes without a range check.
        row.resize(header.size());
        if (row[0].empty()) continue;
        std::vector<std::string> values(row.begin() + 1, row.end());
        // emplace keeps the entry already there, so a repeated key is logged but does not fail the
        // load.
        if (!texts.emplace(row[0], std::move(values)).second)
            fault(source, where + "key \"" + row[0] + "\" appears again; the first one is used");
    }
    languages_ = std::move(languages);
    texts_ = std::move(texts);
    // Must come after the move, since defaultLanguage reads languages_. With no languages,
    // current_ stays unset.
    if (auto d = defaultLanguage()) current_ = indexOf(d->code);
    return true;
}

std::optional<size_t> LocalizationManager::indexOf(std::string_view code) const {
    std::string wanted = lower(code);
    for (size_t i = 0; i < languages_.size(); ++i)
        if (lower(languages_[i].code) == wanted) return i;
    return std::nullopt;
}

const LanguageRecord& LocalizationManager::currentLanguage() const {
    // A static record lets the function return a reference even when no language is set.
    static const LanguageRecord none;
    return current_ ? languages_[*current_] : none;
}

bool LocalizationManager::setLanguage(std::string_view code) {
    auto index = indexOf(code);
    if (!index) {
        log("Localization: no language \"" + std::string(code) + "\"");
        return false;
    }
    current_ = index;
    return true;
}

bool LocalizationManager::setLanguage(const LanguageRecord& language) { return setLanguage(language.code); }

std::optional<std::string> LocalizationManager::find(std::string_view key, std::string_view code) const {
    auto index = indexOf(code);
    if (!index) return std::nullopt;
    auto it = texts_.find(std::string(key));
    // A missing key and an empty cell give the same result as an unknown language, so text handles
    // all three alike.
    if (it == texts_.end() || it->second[*index].empty()) return std::nullopt;
    return it->second[*index];
}

std::string LocalizationManager::text(std::string_view key) const {
    const std::string& code = currentLanguage().code;
    if (auto t = find(key, code)) return *t;
    // insert reports true only the first time, which limits the log to one line per language and
    // key. reported_ is mutable because this method is const.
    if (reported_.insert(code + "\n" + std::string(key)).second)
        log("Localization: no text for \"" + std::string(key) + "\" in \"" + code + "\"");
    return std::string(key);
}

std::string LocalizationManager::languageOfLocale(std::string_view locale) {
    // "-" is not a cut point, so "pt-BR" gives "pt-br". "C.UTF-8" gives "c" and so counts as no
    // language.
    std::string code = lower(locale.substr(0, locale.find_first_of("_.@")));
    if (code == "c" || code == "posix") return {};
    return code;
}

std::string LocalizationManager::systemLanguageCode() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first variable with a value decides, even if it names the C locale; the later ones
        // are then not read.
        if (value && *value) return languageOfLocale(value);
    }
    return {};
}

std::optional<LanguageRecord> LocalizationManager::systemLanguage() const {
    std::string code = systemLanguageCode();
    if (code.empty()) return std::nullopt;
    if (auto i = indexOf(code)) return languages_[*i];
    // Reached only without an exact match. If several entries share the primary language, the
    // first in table order wins.
    for (const auto& lang : languages_)  // "pt" on the device finds "pt-BR" in the table
        if (primary(lang.code) == code) return lang;
    return std::nullopt;
}

std::optional<LanguageRecord> LocalizationManager::defaultLanguage() const {
    if (auto s = systemLanguage()) return s;
    if (languages_.empty()) return std::nullopt;
    return languages_.front();
}

}  // namespace platform
