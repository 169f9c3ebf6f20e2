// A retrieve reply as the lobby reads it: every listed member through the lobby's readers
// (the message id as a creation time, the message's fields), an "Info" into a partner
// record checked against the catalogue (indices, colour, photo address), a "Role" into a
// speaker. Faults become log lines and safe values; nothing indexes outside the catalogue.
#include <cstdlib>

#include "fuzz/fuzz_target.h"
#include "fuzz/support/environment.h"
#include "model/app_data.h"
#include "model/scenario_names.h"
#include "platform/io/json.h"
#include "services/online/color_serializer.h"
#include "services/online/inbox_payloads.h"
#include "services/online/player_property.h"

namespace {

using namespace Brightfield;

void useCatalogue() {
    static const bool done = [] {
        AppData catalogue;
        catalogue.faces.resize(2);
        catalogue.hairs = {"hair_a", "hair_b", "hair_c"};
        catalogue.bodies.resize(2);
        catalogue.flags = {"flag_a"};
        catalogue.sports = {"sport_a", "sport_b"};
        catalogue.skins = {platform::Color{1, 0.8f, 0.6f, 1}};
        AppData::Replace(std::move(catalogue));
        return true;
    }();
    (void)done;
}

void inRange(int32_t index, size_t count) {
    if (index < 0 || (count > 0 && size_t(index) >= count) || (count == 0 && index != 0)) std::abort();
}

}  // namespace

BF_FUZZ_TARGET(lobby_inbox) {
    bf_fuzz::quietGameLog();
    auto reply = platform::parseJsonObject(bf_fuzz::text(data, size));
    if (!reply) return 0;  // the client hands only JSON objects to the lobby
    useCatalogue();
    (void)platform::getBool(*reply, "success");
    (void)platform::getInt64(*reply, "timestamp");
    auto content = reply->find("content");
    if (content == reply->end() || !content->is_object()) return 0;
    const AppData& catalogue = AppData::Instance();
    for (auto it = content->begin(); it != content->end(); ++it) {
        (void)Inbox::ParseMessageId(it.key());
        std::string why;
        auto message = Inbox::ReadMessage(it.key(), it.value(), why);
        if (!message) continue;
        if (!message->content.is_object()) std::abort();
        if (message->command == "Info") {
            PlayerProperty p = PlayerProperty::FromInfo(message->senderId, message->content);
            inRange(p.FaceIndex, catalogue.faces.size());
            inRange(p.HairIndex, catalogue.hairs.size());
            inRange(p.BodyIndex, catalogue.bodies.size());
            inRange(p.FlagIndex, catalogue.flags.size());
            inRange(p.SportIndex, catalogue.sports.size());
            if (!p.FaceSnapUrl.empty() && !IsWebAddress(p.FaceSnapUrl)) std::abort();
        } else if (message->command == "Role") {
            (void)ParseSpeakers(platform::getString(message->content, "Role"));
        }
        (void)ColorSerializer::StringToColor(platform::getString(message->content, "SkinColor"));
    }
    return 0;
}
