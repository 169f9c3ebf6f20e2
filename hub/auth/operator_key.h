#pragma once
// The operator key: what opens the visitor data the hub keeps (the analytics export, the
// operator API). Kept in the data folder, made at the first start, unless the settings name one.
#include <filesystem>
#include <string>
#include <string_view>

namespace brightfield::hub {

struct OperatorKey {
    std::string key;
    std::filesystem::path path;  // the file it is kept in; empty: it came from the settings
    bool created = false;        // this start made it (and the file)
};

// `configured` when not empty; else DIR/operator.key, or a new random key (192 bits, hex) written
// there readable by the owner only. Throws std::runtime_error when the file cannot be written.
OperatorKey loadOrCreateOperatorKey(const std::filesystem::path& dataDir, std::string_view configured);

// Equal texts, compared in time that does not depend on where they differ.
bool sameKey(std::string_view given, std::string_view key);

}  // namespace brightfield::hub
