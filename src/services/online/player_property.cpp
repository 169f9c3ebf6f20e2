/*
 * Turns a player's looks into the JSON record sent to the lobby and turns a peer's record back
 * into a PlayerProperty. Reading replaces each field that fails its check, so one bad value costs
 * only that field and not the whole player. The catalogue sets the index limits and the spare
 * skin, so it has to be loaded before a record is read. Writing takes the Session values as they
 * are and leaves the checking to the receiver.
 */
#include "services/online/player_property.h"

#include "model/app_data.h"
#include "model/session.h"
#include "platform/base/log.h"
#include "platform/base/strings.h"
#include "services/online/color_serializer.h"

namespace Brightfield {

namespace {

// A peer's value for a log line: at most 40 bytes of its JSON text.
std::string shortJson(const platform::Json& value) {
    std::string text = platform::dumpJson(value);
    return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

// The index under `key`, or 0 (logged) when it is missing, not a 32-bit integer, or outside
// a catalogue array of `count` entries.
int32_t readIndex(const platform::Json& content, const char* key, size_t count, const std::string& sender) {
    auto it = content.find(key);
    // The fallback of -1 makes a missing key fail the same range test as a negative index. With a
    // count of 5, index 4 passes, while 5 and -1 both end as 0.
    int32_t value = platform::getInt32(content, key, -1);
    bool present = it != content.end();
    if (present && value >= 0 && static_cast<size_t>(value) < count) return value;
    platform::log("[Nakama] Player " + sender + ": \"" + key + "\" " +
                  (present ? shortJson(*it) : std::string("missing")) +
                  " is not an index of the catalogue; 0 used");
    return 0;
}

}  // namespace

bool IsWebAddress(const std::string& url) {
    size_t rest = 0;
    if (platform::startsWithNoCase(url, "http://")) rest = 7;
    else if (platform::startsWithNoCase(url, "https://")) rest = 8;
    else return false;
    if (url.size() <= rest) return false;
    char first = url[rest];
    if (first == '/' || first == '?' || first == '#') return false;
    // Spaces and control characters are refused anywhere in the address. The unsigned cast matters
    // where char is signed: bytes from 0x80 up would be negative there and be refused as control
    // characters.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

PlayerProperty PlayerProperty::FromInfo(const std::string& senderId, const platform::Json& content) {
    const AppData& catalogue = AppData::Instance();
    PlayerProperty p;
    p.ID = senderId;
    p.Name = "Player " + senderId;
    p.FaceIndex = readIndex(content, "FaceIndex", catalogue.faces.size(), senderId);
    p.HairIndex = readIndex(content, "HairIndex", catalogue.hairs.size(), senderId);
    p.BodyIndex = readIndex(content, "BodyIndex", catalogue.bodies.size(), senderId);
    p.FlagIndex = readIndex(content, "FlagIndex", catalogue.flags.size(), senderId);
    p.SportIndex = readIndex(content, "SportIndex", catalogue.sports.size(), senderId);

    std::string skin = platform::getString(content, "SkinColor");
    if (auto color = ColorSerializer::TryStringToColor(skin)) {
        p.SkinColor = *color;
    } else {
        // front() on an empty list is undefined, hence the white fallback.
        p.SkinColor = catalogue.skins.empty() ? platform::Color{1, 1, 1, 1} : catalogue.skins.front();
        platform::log("[Nakama] Player " + senderId + ": \"SkinColor\" " + shortJson(skin) +
                      " is not a colour; the first skin used");
    }

    std::string url = platform::getString(content, "FaceSnapUrl");
    if (IsWebAddress(url)) {
        p.FaceSnapUrl = url;
    } else {
        platform::log("[Nakama] Player " + senderId +
                      ": \"FaceSnapUrl\" is not a web address; no photo fetched");
    }
    return p;
}

// The keys must stay the ones FromInfo() looks up, and the colour text must stay readable by
// TryStringToColor(); a key renamed on one side only makes every receiver fall back to its
// default.
platform::Json GetSelfPlayerInfo() {
    platform::Json record = platform::Json::object();
    record["BodyIndex"] = Session::ActiveBodyIndex;
    record["FaceIndex"] = Session::ActiveFaceIndex;
    record["FaceSnapUrl"] = Session::ActiveFaceSnapUrl;
    record["FlagIndex"] = Session::ActiveFlagIndex;
    record["HairIndex"] = Session::ActiveHairIndex;
    record["SkinColor"] = ColorSerializer::ColorToString(Session::ActiveSkinColor);
    record["SportIndex"] = Session::ActiveSportIndex;
    return record;
}

}  // namespace Brightfield
