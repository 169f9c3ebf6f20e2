#pragma once
// application/x-www-form-urlencoded fields: "name=value" pairs joined by "&", each side
// percent-encoded (percent.h). Fields keep their order; a name may come more than once.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The fields as a body or query string: "a=1&b%20c=" for {{"a", "1"}, {"b c", ""}}.
std::string formEncode(const FormFields& fields);

// The fields of a body or query string, in order, "+" read as a space. Empty parts ("a=1&&b")
// are skipped; a part without "=" is a field with an empty value. A malformed escape in any
// part makes the whole form invalid: nullopt.
std::optional<FormFields> parseForm(std::string_view text);

// The first value of a field, or null.
const std::string* formValue(const FormFields& fields, std::string_view name);

}  // namespace platform
