#pragma once
// One other player of the lobby, as announced by its "Info" message, and the player-info
// record the lobby sends about its own player. What comes from a peer is checked on the way
// in: every fault is logged and replaced by a safe value, so nothing later indexes out of
// range or fetches anything but a web picture.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/color.h"
#include "platform/core/ref.h"
#include "platform/io/json.h"
#include "platform/io/texture.h"

namespace Brightfield {

class Face;

struct PlayerProperty {
    std::string Name;  // "Player {ID}"; nothing displays it
    int32_t FaceIndex = 0;
    int32_t HairIndex = 0;
    int32_t BodyIndex = 0;
    int32_t FlagIndex = 0;
    int32_t SportIndex = 0;
    int32_t StoryIndex = 0;                       // never filled
    std::shared_ptr<platform::Texture> FaceSnap;  // the downloaded photo, once it arrived
    std::string FaceSnapString;                   // never filled
    std::string FaceSnapUrl;                      // empty when the announced address was refused
    int32_t FaceSnapLength = 0;                   // never filled
    platform::Color SkinColor{0, 0, 0, 0};
    std::string ID;                  // the message's "sender_id"
    platform::Ref<Face> FaceObject;  // never filled

    // The record of an "Info" content from `senderId`. Indices outside the catalogue become
    // 0, a "SkinColor" that cannot be read becomes the catalogue's first skin (opaque white
    // when there is none), a "FaceSnapUrl" that is not an http(s) address becomes empty;
    // each such fault is logged once with the sender.
    static PlayerProperty FromInfo(const std::string& senderId, const platform::Json& content);
};

// The player's own record from Session, keys in the order written: "BodyIndex",
// "FaceIndex", "FaceSnapUrl", "FlagIndex", "HairIndex", "SkinColor", "SportIndex".
platform::Json GetSelfPlayerInfo();

// True for an absolute http:// or https:// address with a host (scheme letters in any case).
bool IsWebAddress(const std::string& url);

}  // namespace Brightfield
