/*
 * Takes pictures as Base64 form uploads, re-encodes them as PNG into a database table, and serves
 * and deletes them by id. An upload passes through the form, size and header checks before its
 * pixels are decoded, then gets a random id that becomes both the row's key and the name in its
 * link. Refused uploads answer in the same XML shape as accepted ones, while downloads fail with
 * plain text. The database is the state that storing, serving and deleting share. The link scanner
 * at the end recognises the "/i/<id>.png" form that uploads hand out.
 */
#include "hub/images/image_host.h"

#include <algorithm>
#include <cctype>

#include "hub/core/log.h"
#include "hub/images/picture.h"
#include "hub/util/clock.h"
#include "hub/util/random.h"
#include "platform/base/base64.h"
#include "platform/base/form.h"
#include "platform/base/redacted_link.h"
#include "platform/base/strings.h"
#include "platform/base/utf.h"

namespace brightfield::hub {

// Makes text fit for XML element content and quoted attributes. The input goes through
// sanitizeUtf8 before the loop, which then works byte by byte: a<b becomes a&lt;b.
std::string xmlEscape(std::string_view text) {
    std::string out;
    for (char c : platform::sanitizeUtf8(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // XML 1.0 allows no control characters below 0x20 except tab, line feed and
                // carriage return. The cast matters where char is signed: without it, UTF-8 bytes
                // from 0x80 up would compare as negative and be blanked.
                if (uint8_t(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') out += ' ';
                else out += c;
        }
    }
    return out;
}

// The status goes out twice, in the HTTP status line and in the body's status attribute, so the
// two agree.
Response ImageHost::xmlError(const Request& req, int status, std::string_view message) {
    std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data type=\"array\" success=\"0\" status=\"" +
        std::to_string(status) + "\"><error>" + xmlEscape(message) +
        "</error><request>/3/image.xml</request><method>POST</method></data>";
    return makeResponse(req, http::status(status), std::move(body), "text/xml; charset=utf-8");
}

Response ImageHost::upload(const Request& req) {
    // An empty list of client ids turns this check off, and uploads then need no Authorization
    // header.
    if (!options_.clientIds.empty()) {
        std::string_view auth = req[http::field::authorization];
        constexpr std::string_view scheme = "Client-ID ";
        if (auth.empty()) return xmlError(req, 401, "Authentication required");
        // The scheme is matched exactly, including case and the space. A header with another
        // scheme yields an empty id, which is looked up like any other.
        std::string_view id =
            auth.substr(0, scheme.size()) == scheme ? auth.substr(scheme.size()) : std::string_view{};
        if (std::find(options_.clientIds.begin(), options_.clientIds.end(), id) == options_.clientIds.end())
            return xmlError(req, 403, "Invalid client_id");
    }
    std::string_view contentType = req[http::field::content_type];
    // Comparing with 0 asks for a prefix, so a trailing "; charset=utf-8" passes. A request
    // without a Content-Type passes too.
    if (!contentType.empty() && platform::lower(contentType).find("application/x-www-form-urlencoded") != 0)
        return xmlError(req, 400, "The upload must be an application/x-www-form-urlencoded form");
    auto form = platform::parseForm(req.body());
    if (!form) return xmlError(req, 400, "The form is not valid URL-encoded text");
    const std::string* image = platform::formValue(*form, "image");
    const std::string* type = platform::formValue(*form, "type");
    if (!image || image->empty()) return xmlError(req, 400, "No image data was sent to the upload api");
    if (type && *type != "base64") return xmlError(req, 400, "Only the type \"base64\" is supported");
    // A form encoder that leaves "+" unescaped turns it into a space; Base64 has no spaces.
    std::string text;
    text.reserve(image->size());
    for (char c : *image) {
        if (c == ' ') text += '+';
        else if (c != '\r' && c != '\n') text += c;
    }
    // A cheap estimate before decoding: four characters carry three bytes, and the slack of 3
    // covers padding. With a limit of 10 bytes, 20 characters estimate 15, over 13, and are
    // refused; 16 characters estimate 12 and go on to the exact check after decoding.
    if (text.size() / 4 * 3 > options_.maxImageBytes + 3)
        return xmlError(req, 400, "File is over the size limit");
    auto bytes = platform::base64Decode(text, platform::Base64Padding::Optional);
    if (!bytes) return xmlError(req, 400, "The image is not valid Base64");
    if (bytes->size() > options_.maxImageBytes) return xmlError(req, 400, "File is over the size limit");
    // The declared size is judged from the header alone, before a byte of pixels is allocated.
    auto header = readPictureHeader(*bytes);
    if (!header) return xmlError(req, 400, "Image format not supported, or image is corrupt.");
    if (header->pixels() > options_.maxPixels) {
        logWarn("refused an upload declaring " + std::to_string(header->width) + "x" +
                std::to_string(header->height) + " pixels (max_pixels " + std::to_string(options_.maxPixels) +
                ")");
        return xmlError(req, 400, "The picture has more pixels than the host takes");
    }
    Pixels pixels;
    auto picture = decodePicture(*bytes, pixels, options_.maxPixels);
    if (!picture) return xmlError(req, 400, "Image format not supported, or image is corrupt.");
    // Only the pixels are kept: a PNG written here from them, without the uploaded file's
    // metadata, extra chunks or anything appended to it.
    auto png = encodePng(pixels);
    if (!png) return xmlError(req, 400, "Image format not supported, or image is corrupt.");

    // An alphanumeric id needs no escaping in the link or the XML, and it fits the character check
    // in download.
    const std::string id = randomAlphanumeric(kPictureIdLength);
    const int64_t now = unixSeconds();
    // The row is written before the reply is built, so a client is not given a link if the write
    // throws.
    db_.write([&](Connection& c) {
        auto& s = c.prepare("INSERT INTO images(id, mime, data, create_time) VALUES(?,?,?,?)");
        s.bind(1, id).bind(2, "image/png").bindBlob(3, *png).bind(4, now);
        s.step();
        s.reset();
    });
    const std::string link = options_.publicUrl + "/i/" + id + ".png";
    // The id opens the child's picture to whoever has it: the log names only its first letters.
    logInfo("stored image " + platform::redactedId(id) + " (" + picture->mime + " as image/png, " +
            std::to_string(png->size()) + " bytes)");
    std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data type=\"array\" success=\"1\" status=\"200\">"
        "<id>" +
        id + "</id><datetime>" + std::to_string(now) +
        "</datetime><type>image/png</type><animated>false</animated><width>" +
        std::to_string(picture->width) + "</width><height>" + std::to_string(picture->height) +
        "</height><size>" + std::to_string(png->size()) + "</size><link>" + xmlEscape(link) +
        "</link></data>";
    return makeResponse(req, http::status::ok, std::move(body), "text/xml; charset=utf-8");
}

// A malformed id gets the same 404 as an unknown one, without touching the database. The id must
// come bare: the dot in "ab12.png" would fail the check.
Response ImageHost::download(const Request& req, std::string_view id) {
    bool plain = !id.empty() && id.size() <= 32 && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c));
    });
    if (plain) {
        auto c = db_.acquire();
        auto& q = c->prepare("SELECT mime, data FROM images WHERE id=?");
        q.bind(1, id);
        if (q.step()) {
            // Both columns are taken into strings before the reset, which ends the row they are
            // read from.
            std::string mime = q.text(0), data = q.text(1);
            q.reset();
            Response res = makeResponse(req, http::status::ok, std::move(data), mime);
            // A visitor's picture: kept by the visitor's browser only, never by a shared cache,
            // and never read as anything but the type it is served as.
            res.set(http::field::cache_control, "private");
            res.set("X-Content-Type-Options", "nosniff");
            return res;
        }
        q.reset();
    }
    return makeResponse(req, http::status::not_found, "Not Found\n", "text/plain; charset=utf-8");
}

// The inner SELECT carries the LIMIT, which bounds how many rows one call deletes. The comparison
// is strict: a picture created exactly at createdBefore stays.
size_t ImageHost::removeCreatedBefore(int64_t createdBefore, int limit) {
    return removeBatch(
        db_, "DELETE FROM images WHERE rowid IN (SELECT rowid FROM images WHERE create_time < ? LIMIT ?)",
        createdBefore, limit);
}

// The deletes share one write call. Unknown ids add nothing to the result, and an id listed twice
// counts once, because its second DELETE finds no row.
size_t ImageHost::remove(const std::vector<std::string>& ids) {
    if (ids.empty()) return 0;
    size_t removed = 0;
    db_.write([&](Connection& c) {
        auto& d = c.prepare("DELETE FROM images WHERE id=?");
        for (const auto& id : ids) {
            d.bind(1, id);
            d.step();
            d.reset();
            removed += size_t(c.changes());
        }
    });
    return removed;
}

// Returns ids in order of appearance, duplicates included, without asking whether the pictures
// exist. From "/i/Ab1.png /i/b2.jpg" it returns just Ab1. The host before "/i/" is not looked at,
// so links to other sites match too.
std::vector<std::string> pictureIdsIn(std::string_view text) {
    std::vector<std::string> ids;
    constexpr std::string_view prefix = "/i/", suffix = ".png";
    for (size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1)) {
        size_t start = at + prefix.size(), end = start;
        while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
        // At the end of the text, end equals text.size(); substr then gives an empty view instead
        // of throwing, and the suffix does not match.
        if (end > start && text.substr(end, suffix.size()) == suffix)
            ids.emplace_back(text.substr(start, end - start));
    }
    return ids;
}

}  // namespace brightfield::hub
