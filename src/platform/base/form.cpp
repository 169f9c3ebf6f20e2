/*
 * Turns a list of name and value pairs into form text and back, using the percent codec for both
 * sides of each pair. Encoding needs no failure path, while parsing gives up on the whole text at
 * the first bad escape.
 */
#include "platform/base/form.h"

#include "platform/base/percent.h"

namespace platform {

std::string formEncode(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // Even a field with an empty name and value has written "=", so an empty `out` means no
        // field came before.
        if (!out.empty()) out.push_back('&');
        out += percentEncode(name);
        out.push_back('=');
        out += percentEncode(value);
    }
    return out;
}

std::optional<FormFields> parseForm(std::string_view text) {
    FormFields fields;
    size_t pos = 0;
    // The last part sets `amp` to the text's size, so `pos` becomes size + 1 and ends the loop.
    while (pos <= text.size()) {
        size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) amp = text.size();
        std::string_view part = text.substr(pos, amp - pos);
        if (!part.empty()) {
            size_t eq = part.find('=');
            // Without "=", `eq` is npos and the name is the whole part.
            std::string_view name = part.substr(0, eq);
            std::string_view value = eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1);
            auto n = percentDecode(name, true);
            auto v = percentDecode(value, true);
            if (!n || !v) return std::nullopt;
            fields.emplace_back(std::move(*n), std::move(*v));
        }
        pos = amp + 1;
    }
    return fields;
}

const std::string* formValue(const FormFields& fields, std::string_view name) {
    for (const auto& [n, v] : fields)
        if (n == name) return &v;
    return nullptr;
}

}  // namespace platform
