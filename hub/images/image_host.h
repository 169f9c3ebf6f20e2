#pragma once
// The image host: the upload API the game calls (POST /3/image.xml, answered in XML like the
// public host) and the uploaded pictures themselves (GET /i/ID.png): each kept as a PNG the hub
// writes from the decoded pixels, under a random id of about 131 bits.
#include <optional>
#include <string>
#include <vector>

#include "hub/net/types.h"
#include "hub/storage/database.h"

namespace brightfield::hub {

struct ImageHostOptions {
    std::string publicUrl;               // base of the links, without a trailing "/"
    std::vector<std::string> clientIds;  // empty: any client
    size_t maxImageBytes = 10u << 20;
    int64_t maxPixels = 4'000'000;  // width x height a picture may declare
};

class ImageHost {
public:
    ImageHost(Database& db, ImageHostOptions options) : db_(db), options_(std::move(options)) {}

    Response upload(const Request& req);
    Response download(const Request& req, std::string_view id);
    // The body limit an upload request may have (Base64 and form escapes included).
    size_t maxRequestBytes() const { return options_.maxImageBytes / 3 * 4 * 3 + 4096; }

    // Removes up to `limit` pictures stored before `createdBefore` (Unix seconds), in one
    // transaction; returns how many.
    size_t removeCreatedBefore(int64_t createdBefore, int limit);
    // Removes the pictures of these ids; returns how many there were.
    size_t remove(const std::vector<std::string>& ids);
    // An error in the upload API's XML form.
    Response xmlError(const Request& req, int status, std::string_view message);

private:
    Database& db_;
    ImageHostOptions options_;
};

// Letters and digits of a picture id: 22 of 62 kinds, about 131 random bits.
inline constexpr size_t kPictureIdLength = 22;

std::string xmlEscape(std::string_view text);
// The ids of the hub's picture links ("/i/ID.png") in a text, such as an analytics record's
// avatar link.
std::vector<std::string> pictureIdsIn(std::string_view text);

}  // namespace brightfield::hub
