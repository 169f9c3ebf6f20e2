#pragma once
// Persistent preferences: keys with string, int or float values in "preferences.json" of the
// data folder. Every change is written to the file at once.
#include <string>
#include <string_view>

namespace platform {

class Preferences {
public:
    static std::string getString(std::string_view key, std::string_view fallback = "");
    static int getInt(std::string_view key, int fallback = 0);
    static float getFloat(std::string_view key, float fallback = 0);
    static void setString(std::string_view key, std::string_view value);
    static void setInt(std::string_view key, int value);
    static void setFloat(std::string_view key, float value);
    static bool hasKey(std::string_view key);
    static void deleteKey(std::string_view key);
    static void deleteAll();
    // Reads the file again (after the data folder changed).
    static void reload();
};

}  // namespace platform
