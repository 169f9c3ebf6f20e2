#pragma once
// Localized text as the screens show it. Every screen looks its texts up here.
#include <string>
#include <string_view>
#include <vector>

#include "platform/i18n/localization.h"

class LanguageManagerExtension {
public:
    // The text of `key` in the current language. When the current language's English name,
    // lower-cased, is exactly "arabic", the text is shaped (no diacritics, Arabic-Indic
    // digits) into display order and then reversed line by line by ReverseText, ready for a
    // right-to-left label, which reverses each line again as it draws (see arabic_shaper.h).
    static std::string GetTextValueSpecial(const platform::LocalizationManager& manager,
                                           std::string_view key);

    // Every line (split at U+000A) with its characters in reverse order, each followed by
    // one line feed: "abc" gives "cba\n", "ab\ncd" gives "ba\ndc\n", "" gives "\n".
    // Characters are UTF-16 units, except that a surrogate pair is kept together.
    static std::string ReverseText(std::string_view source);

    // True when the current language's English name, lower-cased, contains "arabic": the
    // test for right-to-left labels and for joining values to texts (Session.IsArabic).
    static bool IsArabic(const platform::LocalizationManager& manager);

    // The text of `key` (through GetTextValueSpecial) with a value put into it. Not Arabic:
    // the text is a format and every "{0}" becomes the value ("{{" and "}}" stand for braces).
    // Arabic (IsArabic): no formatting; the value's characters are reversed and joined:
    //   "Instruction_Partner_Receive"  reversed value, text
    //   "Instruction_Partner_Send"     text, "?", reversed value
    //   "Instruction_Partner_Wait"     text, "...", reversed value
    //   "Share_Location" (and any other key)  text, reversed value
    static std::string TextWithValue(const platform::LocalizationManager& manager, std::string_view key,
                                     std::string_view value);

    // The format rule of TextWithValue on its own.
    static std::string FormatValue(std::string_view format, std::string_view value);
    // The same with several values: "{0}" is the first, "{1}" the second, ... A number with
    // no value stays as it stands.
    static std::string FormatValues(std::string_view format, const std::vector<std::string>& values);

    // The text of `key` with the texts of `wordKeys` (in the current language) put in for
    // "{0}", "{1}", ... in reading order, then prepared as GetTextValueSpecial prepares a
    // text: in Arabic the whole sentence is shaped and reversed, so the words and the
    // authored punctuation stand in their places. For values that are texts of the table
    // themselves (a role's name, the word for a partner nobody named), in every language.
    static std::string TextWithWords(const platform::LocalizationManager& manager, std::string_view key,
                                     const std::vector<std::string>& wordKeys);

    // A text prepared for display in the current language as GetTextValueSpecial prepares
    // the text of a key.
    static std::string PrepareForDisplay(const platform::LocalizationManager& manager,
                                         const std::string& text);
};
