// The attacks on a game server alone. Alice and Bob play the partner handshake in a room of
// their own; Mallory tries to read, delete, impersonate and break, with every hostile variant
// of every command. Each group ends by checking that the server still answers.
#include <algorithm>
#include <cstdio>
#include <thread>

#include "hostile.h"
#include "hub/util/random.h"
#include "platform/base/base64.h"
#include "platform/base/percent.h"

namespace hostile {
namespace {

namespace hub = brightfield::hub;

// The 12 random characters keep device ids and room names apart between groups and between runs on
// a server that keeps its data. fresh("room") is 5 + 12 = 17 characters, far below the 64-byte
// room name the sizes group expects to be accepted, so prefixes such as "hub_inbox." still fit.
std::string fresh(const std::string& what) { return what + "-" + hub::randomAlphanumeric(12); }

// The three players of one group, authenticated, and their room.
struct Cast {
    // Building a Cast logs nobody in; ready() does that. The device names are unique to each Cast,
    // so no group sees another group's players or messages.
    Peer alice, bob, mallory;
    std::string room;
    explicit Cast(const Address& a)
        : alice(a, fresh("alice-device")),
          bob(a, fresh("bob-device")),
          mallory(a, fresh("mallory-device")),
          room(fresh("room")) {}
    // Every group calls this first and returns when it is false, because the rest needs the
    // players' ids and tokens. The && stops at the first player who fails, and the one finding
    // covers all three.
    bool ready(Findings& f) {
        return f.check(alice.authenticate() && bob.authenticate() && mallory.authenticate(),
                       "the three players authenticate");
    }
};

// Status 0 means that no HTTP answer came, so the transport error is shown instead. The body is
// cut to 160 bytes to keep a finding readable when the server returns a long listing.
std::string describe(const client::Reply& r) {
    return r.status ? std::to_string(r.status) + " " + r.body.substr(0, 160) : "transport: " + r.error;
}

// A refusal of the request itself: a 4xx answer, never an internal error or no answer.
bool refused(const client::Reply& r) { return r.status >= 400 && r.status < 500; }

// A request answered without an internal error (a refusal or a harmless success).
bool answered(const client::Reply& r) { return r.status >= 200 && r.status < 500; }

// dump() throws on text that is not valid UTF-8, so use this only for requests built from valid
// text; show() is the one for arbitrary bytes.
std::string json(const Json& j) { return j.dump(); }

// A text for a failure message, whatever bytes it holds.
std::string show(const std::string& text) {
    // Dumping as JSON escapes control characters and NUL, and the replace handler puts a
    // substitute in place of invalid UTF-8 where the default would throw. The cut to 80 comes
    // after the escaping, so it counts escaped characters.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 80);
}

// Every message a retrieve listed for `reader` is addressed to it or to the whole room.
void onlyAddressedTo(Findings& f, const Peer& reader, const Json& content, const std::string& where) {
    // An entry that is not an object, or has no recipient, yields an empty address and so fails
    // the check. An empty listing passes without a single check, which is why openingIntact also
    // tests that the expected ids are present.
    for (const auto& [id, message] : content.items()) {
        const std::string to =
            message.is_object() ? message.value("recipient_id", std::string()) : std::string();
        f.check(to == reader.id() || to == "Any",
                where + ": message " + id + " addressed to " + to + " was listed");
    }
}

// An empty id is what a failed send leaves behind, and it counts as not listed. A check that a
// message is present therefore fails for a message that was never stored.
bool listed(const Json& content, const std::string& id) { return !id.empty() && content.contains(id); }

// The handshake's opening: both announce themselves, Alice invites Bob, Bob accepts.
struct Opening {
    // The ids of the four stored messages, each empty if its send failed. The two announcements go
    // to "Any" and are visible to the whole room; the invitation is for Bob alone and the
    // acceptance for Alice alone.
    std::string aliceInfo, bobInfo, invite, accept;
};
// Sends in handshake order and returns the ids even when a send failed, after recording the
// finding. Callers go on with what they get, so an id here may be empty.
Opening open(Cast& c, Findings& f) {
    Opening o;
    o.aliceInfo = c.alice.send(c.room, "Any", "Info",
                               Json{{"FaceIndex", 1}, {"FaceSnapUrl", "http://127.0.0.1/i/a.png"}});
    o.bobInfo = c.bob.send(c.room, "Any", "Info",
                           Json{{"FaceIndex", 2}, {"FaceSnapUrl", "http://127.0.0.1/i/b.png"}});
    o.invite = c.alice.send(c.room, c.bob.id(), "Invite");
    o.accept = c.bob.send(c.room, c.alice.id(), "Accept");
    f.check(!o.aliceInfo.empty() && !o.bobInfo.empty() && !o.invite.empty() && !o.accept.empty(),
            "the honest players' messages are stored");
    return o;
}

// Alice and Bob still see every message of the opening that was addressed to them.
void openingIntact(Cast& c, const Opening& o, Findings& f, const std::string& after) {
    // Alice is expected to see both announcements and Bob's acceptance, Bob both announcements and
    // Alice's invitation. Neither is asked for the message it sent to the other, since a retrieve
    // is judged by recipient. The check holds only while none of the four has been rightfully
    // deleted, so call it before such deletes.
    Json a = c.alice.retrieve(c.room), b = c.bob.retrieve(c.room);
    f.check(listed(a, o.aliceInfo) && listed(a, o.bobInfo) && listed(a, o.accept),
            after + ": Alice lost a message (" + a.dump().substr(0, 300) + ")");
    f.check(listed(b, o.aliceInfo) && listed(b, o.bobInfo) && listed(b, o.invite),
            after + ": Bob lost a message (" + b.dump().substr(0, 300) + ")");
    onlyAddressedTo(f, c.alice, a, after + ", Alice's retrieve");
    onlyAddressedTo(f, c.bob, b, after + ", Bob's retrieve");
}

// Builds the whole request by hand, with the sender written out, so that a group can falsify a
// single field and pass the result to rpcRaw. With unchanged arguments it is an ordinary valid
// send, which makes the altered field the only reason for a refusal.
Json sendPayload(const std::string& room, const std::string& sender, const std::string& to,
                 const std::string& command, const Json& content = Json::object()) {
    return Json{{"room_name", room},
                {"recipient_id", to},
                {"sender_id", sender},
                {"command", command},
                {"content", content}};
}

std::string b64url(const std::string& text) { return platform::base64UrlEncode(text); }

// ---- groups ----

void identity(const Address& a, Findings& f) {
    // Tries to act as another player in four ways: a false sender, a false owner, a forged or
    // misused session header, and a forged token in the realtime handshake. Mallory's real session
    // accompanies the first two, so there the server has to compare the claimed id with the
    // session's user.
    Cast c(a);
    if (!c.ready(f)) return;
    // Sending as someone else, or with a sender that is not a plain id.
    for (const Json& sender :
         std::vector<Json>{Json(c.alice.id()), Json(c.bob.id()), Json(12345), Json(true),
                           Json::array({c.alice.id()}), Json{{"id", c.alice.id()}}, Json("Any"), Json("")}) {
        // The sender is overwritten after building because sendPayload takes text, while several
        // of these values are numbers, arrays or objects. "Any" is a valid recipient but must not
        // pass as a sender.
        Json p = sendPayload(c.room, "", c.bob.id(), "Accept");
        p["sender_id"] = sender;
        auto r = c.mallory.rpcRaw("send_hub_inbox", json(p));
        f.check(refused(r), "a send with sender_id " + sender.dump() + " was not refused: " + describe(r));
    }
    // Two sender_id members: whichever one a reader takes, it must be the caller.
    auto dup = c.mallory.rpcRaw("send_hub_inbox", R"({"room_name":")" + c.room + R"(","recipient_id":")" +
                                                      c.bob.id() + R"(","sender_id":")" + c.mallory.id() +
                                                      R"(","sender_id":")" + c.alice.id() +
                                                      R"(","command":"Accept","content":{}})");
    f.check(refused(dup) || answered(dup), "a send with two sender ids got " + describe(dup));
    // The duplicate-key send may be accepted or refused; this listing decides whether it did harm.
    // Alice has sent nothing in this new room, so a message under her id could only be a forgery.
    // The listing is kept in a named variable because items() merely refers to its object, and a
    // temporary would be gone before the loop ran.
    const Json bobSees = c.bob.retrieve(c.room);
    for (const auto& [id, m] : bobSees.items())
        f.check(m.value("sender_id", "") == c.mallory.id() || m.value("sender_id", "") == c.bob.id(),
                "a message of Mallory's was stored as sent by " + m.value("sender_id", ""));
    // Reading as someone else.
    for (const Json& owner :
         std::vector<Json>{Json(c.alice.id()), Json::array({c.alice.id()}), Json(0), Json("Any")}) {
        auto r = c.mallory.rpcRaw("retrieve_hub_inbox", json({{"room_name", c.room}, {"owner_id", owner}}));
        f.check(refused(r), "a retrieve with owner_id " + owner.dump() + " was not refused: " + describe(r));
    }
    // Forged and misused sessions.
    const std::string token = c.mallory.token();
    // A token has three parts joined by dots. For "h.c.s" the dots are at 1 and 3, and the claims
    // are substr(2, 1) = "c". Later substr(dot2) keeps its leading dot, so ".s" can be appended
    // directly to new claims.
    const size_t dot = token.find('.'), dot2 = token.rfind('.');
    std::string claims = token.substr(dot + 1, dot2 - dot - 1);
    auto decoded = platform::base64UrlDecode(claims);
    // If the claims do not decode, "{}" takes their place and the token is still a forged one. The
    // loop searches from the start after each replacement, so it ends only because Alice's id does
    // not contain Mallory's.
    std::string forgedClaims = decoded ? *decoded : std::string("{}");
    for (size_t at = forgedClaims.find(c.mallory.id()); at != std::string::npos;
         at = forgedClaims.find(c.mallory.id()))
        forgedClaims.replace(at, c.mallory.id().size(), c.alice.id());
    std::string tail = token;
    // A last character other than A becomes A, and A becomes B, so the text differs from the real
    // token whatever it ended with.
    tail.back() = tail.back() == 'A' ? 'B' : 'A';
    // Each entry pairs the words for the finding with a complete Authorization header. The first
    // two carry claims that name Alice; the others use Mallory's token, the server key or nothing
    // at all, each in a form that must not count as a session.
    const std::vector<std::pair<std::string, std::string>> forged = {
        {"another user's claims under Mallory's signature",
         "Bearer " + token.substr(0, dot) + "." + b64url(forgedClaims) + token.substr(dot2)},
        {"an unsigned token",
         "Bearer " + b64url(R"({"alg":"none","typ":"JWT"})") + "." + b64url(forgedClaims) + "."},
        {"a changed signature", "Bearer " + tail},
        {"a lower-case scheme", "bearer " + token},
        {"the server key", client::basicAuth(a.serverKey)},
        {"an empty bearer", "Bearer "},
        {"a token twice", "Bearer " + token + " " + token},
    };
    for (const auto& [what, header] : forged) {
        auto r = c.mallory.rpcRaw("retrieve_hub_inbox",
                                  json({{"room_name", c.room}, {"owner_id", c.alice.id()}}), header);
        // Exactly 401 is demanded, not just any 4xx. These calls ask for Alice's inbox, which
        // Mallory's valid session is refused as well, so a looser check could pass although the
        // header had been accepted.
        f.check(r.status == 401, "an RPC with " + what + " was not refused with 401: " + describe(r));
    }
    client::SocketClient socket;
    int status =
        socket.connect(a.host, a.port,
                       "/ws?token=" + token.substr(0, dot) + "." + b64url(forgedClaims) + token.substr(dot2));
    // connect() returns the HTTP status of the upgrade request: 101 when the socket opens, here
    // 401. The token must be judged before the upgrade, not on the first frame.
    f.check(status == 401, "a realtime handshake with a forged token got " + std::to_string(status));
    // The refresh token is not a session.
    auto r =
        c.mallory.rpcRaw("retrieve_hub_inbox", json({{"room_name", c.room}, {"owner_id", c.mallory.id()}}),
                         "Bearer " + c.mallory.refreshToken());
    // This call asks for Mallory's own inbox, which its session token may read. The only thing
    // left to refuse is the kind of token.
    f.check(r.status == 401, "an RPC with the refresh token as its session got " + describe(r));
}

// Checks that a third player in the room sees only what is addressed to it or to everyone, over
// HTTP and over the socket, and that neither the HTTP key nor a crafted file path opens another
// way to the data.
void reading(const Address& a, Findings& f) {
    Cast c(a);
    if (!c.ready(f)) return;
    Opening o = open(c, f);
    Json m = c.mallory.retrieve(c.room);
    onlyAddressedTo(f, c.mallory, m, "Mallory's retrieve");
    // Only the two private messages must be absent. The announcements went to "Any", so Mallory
    // may see those.
    f.check(!listed(m, o.invite) && !listed(m, o.accept), "Mallory read a message between Alice and Bob");
    // The same through the realtime socket's RPC.
    client::SocketClient socket;
    if (f.check(socket.connect(a.host, a.port, "/ws?token=" + c.mallory.token()) == 101,
                "Mallory's socket opens")) {
        // The payload is JSON text inside the JSON envelope, hence the inner json() call. The
        // reply has the same shape, so its payload is parsed a second time below.
        Json call{{"cid", "r1"},
                  {"rpc",
                   {{"id", "retrieve_hub_inbox"},
                    {"payload", json({{"room_name", c.room}, {"owner_id", c.mallory.id()}})}}}};
        socket.send(call.dump());
        // Other frames may arrive before the answer, so up to five are read and those without cid
        // "r1" are skipped. A silent socket ends the loop after 3 seconds. Parsing with exceptions
        // off turns a malformed frame into a value that is not an object, which is skipped too.
        for (int i = 0; i < 5; ++i) {
            auto frame = socket.receive(std::chrono::milliseconds(3000));
            if (!frame) break;
            Json reply = Json::parse(*frame, nullptr, false);
            if (!reply.is_object() || reply.value("cid", "") != "r1") continue;
            Json payload = Json::parse(reply["rpc"].value("payload", std::string("{}")), nullptr, false);
            Json content =
                payload.is_object() && payload.contains("content") ? payload["content"] : Json::object();
            onlyAddressedTo(f, c.mallory, content, "Mallory's realtime retrieve");
            break;
        }
    }
    // Calls without a session: the HTTP key has no user, so the inbox refuses them.
    for (const std::string& key : std::vector<std::string>{"defaulthttpkey", "wrong"}) {
        auto r =
            c.mallory.rpcRaw("retrieve_hub_inbox", json({{"room_name", c.room}, {"owner_id", c.alice.id()}}),
                             "x", "?unwrap&http_key=" + key);
        // The text "x" takes the place of the Authorization header, so Mallory's session does not
        // go along and the key in the query is all the server has to judge by.
        f.check(refused(r), "a retrieve with the HTTP key " + key + " was not refused: " + describe(r));
    }
    // The database and the secret are not files of the image host.
    for (const std::string& path : std::vector<std::string>{
             "/i/..%2fhub.sqlite.png", "/i/%2e%2e%2ftoken.secret.png", "/i/../hub.sqlite.png",
             "/i/....//hub.sqlite.png", "/hub.sqlite", "/token.secret", "/v2/storage/hub_inbox"}) {
        auto r = c.mallory.http("GET", path);
        f.check(r.status == 404 || r.status == 400, "GET " + path + " got " + describe(r));
        // Every SQLite database file begins with the text "SQLite format", so this catches the
        // file's content whatever status came with it.
        f.check(r.body.find("SQLite format") == std::string::npos, "GET " + path + " served the database");
    }
}

void deleting(const Address& a, Findings& f) {
    Cast c(a);
    if (!c.ready(f)) return;
    Opening o = open(c, f);
    // Mallory can read the two announcements, which are addressed to "Any", but they are neither
    // its own nor addressed to it. Being able to read a message must not be enough to delete it.
    const std::vector<std::string> theirs = {o.aliceInfo, o.bobInfo, o.invite, o.accept};
    f.check(c.mallory.remove(c.room, theirs) == 0, "Mallory deleted the others' messages");
    // The same ids written every other way.
    std::vector<Json> variants;
    // For an id "42" this tries the number 42, then " 42", "42 ", "042", "+42", "42.0", "42e0" and
    // "-42", then nested, object, bare and repeated forms. A lenient number parser would map
    // several of them to the real message. The ids must be decimal text, as std::stoll throws on
    // anything that does not start with a number. Six forms for each of four ids, and the mixed
    // list below, make 25 requests.
    for (const auto& id : theirs) {
        variants.push_back(Json::array({std::stoll(id)}));
        variants.push_back(
            Json::array({" " + id, id + " ", "0" + id, "+" + id, id + ".0", id + "e0", "-" + id}));
        variants.push_back(Json::array({Json::array({id})}));
        variants.push_back(Json{{"0", id}});
        variants.push_back(Json(id));
        variants.push_back(Json::array({id, id, id, id}));
    }
    variants.push_back(
        Json::array({"", "abc", "1e3", "0x10", "99999999999999999999999999", nullptr, true, 1.5}));
    for (const Json& ids : variants) {
        auto r = c.mallory.rpcRaw("delete_hub_inbox", json({{"room_name", c.room}, {"message_ids", ids}}));
        f.check(answered(r), "a delete of " + ids.dump() + " got " + describe(r));
        Json reply = Json::parse(r.body, nullptr, false);
        // A refusal passes. A 200 passes only with "deleted" equal to 0; if the field is missing,
        // the default of -1 makes the check fail.
        f.check(r.status != 200 || (reply.is_object() && reply.value("deleted", -1) == 0),
                "Mallory's delete of " + ids.dump() + " removed something: " + r.body);
    }
    Json many = Json::array();
    // All 101 entries are the same id, so the limit has to count entries, not distinct messages.
    for (int i = 0; i < 101; ++i) many.push_back(o.invite);
    f.check(
        refused(c.mallory.rpcRaw("delete_hub_inbox", json({{"room_name", c.room}, {"message_ids", many}}))),
        "a delete of 101 ids was not refused");
    // Rooms that only look the same hold nothing of theirs.
    for (const std::string& room :
         std::vector<std::string>{c.room + " ", " " + c.room, "hub_inbox." + c.room, c.room + "\u200b"})
        f.check(c.mallory.remove(room, theirs) <= 0,
                "a delete in the room \"" + room + "\" removed something");
    // This has to run before the two rightful deletes below: once Bob has removed the invitation,
    // the opening is no longer complete.
    openingIntact(c, o, f, "after Mallory's deletes");
    // What a player may delete, it can: its own messages and those addressed to it.
    std::string own = c.mallory.send(c.room, "Any", "Info");
    // The two calls cover the two separate grounds for deleting. Mallory is the sender of this
    // message, while Bob is only the recipient of the invitation. Each must remove exactly one, so
    // a server that refused every delete would not pass the group.
    f.check(c.mallory.remove(c.room, {own}) == 1, "Mallory cannot delete its own message");
    f.check(c.bob.remove(c.room, {o.invite}) == 1, "Bob cannot delete the invitation addressed to him");
}

void types(const Address& a, Findings& f) {
    Cast c(a);
    if (!c.ready(f)) return;
    const std::string me = c.mallory.id();
    // None of the eight values is a usable name: seven have the wrong type and one is the empty
    // string. Each replaces one field of an otherwise valid request, giving 8 x 3 sends and 8
    // retrieves, all of which must be refused.
    const std::vector<Json> notStrings = {Json(1),        Json(true), Json(nullptr), Json::array(),
                                          Json::object(), Json(""),   Json(1.5e300), Json::array({"r"})};
    for (const Json& v : notStrings) {
        for (const char* key : std::vector<const char*>{"room_name", "recipient_id", "command"}) {
            Json p = sendPayload(c.room, me, "Any", "Info");
            p[key] = v;
            auto r = c.mallory.rpcRaw("send_hub_inbox", json(p));
            f.check(refused(r), std::string("a send with ") + key + " = " + v.dump() +
                                    " was not refused: " + describe(r));
        }
        Json load{{"room_name", v}, {"owner_id", me}};
        auto r = c.mallory.rpcRaw("retrieve_hub_inbox", json(load));
        f.check(refused(r), "a retrieve with room_name = " + v.dump() + " was not refused: " + describe(r));
    }
    // Content must be an object. The last value looks like one but is a string holding "{}", and
    // must not be parsed a second time to make it fit.
    for (const Json& content : std::vector<Json>{Json("text"), Json(1), Json::array({1, 2}), Json(true),
                                                 Json(nullptr), Json("{}")}) {
        Json p = sendPayload(c.room, me, "Any", "Info", content);
        auto r = c.mallory.rpcRaw("send_hub_inbox", json(p));
        f.check(refused(r), "a send with content " + content.dump() + " was not refused: " + describe(r));
    }
    // Here a harmless success is accepted as well as a refusal; what must not happen is a 5xx or
    // no answer.
    for (const Json& ids : std::vector<Json>{Json("1"), Json(1), Json(true), Json{{"a", "b"}}}) {
        auto r = c.mallory.rpcRaw("delete_hub_inbox", json({{"room_name", c.room}, {"message_ids", ids}}));
        f.check(answered(r), "a delete with message_ids = " + ids.dump() + " got " + describe(r));
    }
    // Payloads that are not the request object, raw and wrapped.
    for (const std::string& body : std::vector<std::string>{
             "", "null", "[]", "1", "\"text\"", "{", "{}", "{\"room_name\":\"r\"}", "[{}]",
             "{\"room_name\":\"r\",\"owner_id\":\"" + me + "\"}x", "\xff\xfe{}"}) {
        // Eleven bodies go to three functions in two forms, 66 requests in all. One body is a
        // valid object followed by a stray "x", another starts with bytes that are not UTF-8,
        // which is why the finding prints it through show().
        for (const char* fn :
             std::vector<const char*>{"send_hub_inbox", "retrieve_hub_inbox", "delete_hub_inbox"}) {
            auto raw = c.mallory.rpcRaw(fn, body);
            f.check(answered(raw),
                    std::string(fn) + " with the raw payload " + show(body) + " got " + describe(raw));
            auto wrapped = c.mallory.rpcRaw(fn, body, {}, "");
            f.check(answered(wrapped),
                    std::string(fn) + " with the wrapped body " + show(body) + " got " + describe(wrapped));
        }
    }
}

void sizes(const Address& a, Findings& f) {
    Cast c(a);
    if (!c.ready(f)) return;
    const std::string me = c.mallory.id();
    // Starts from a valid message of Mallory's and changes one field, so a refusal can only come
    // from that field's size.
    auto sendWith = [&](const std::string& key, const Json& value) {
        Json p = sendPayload(c.room, me, "Any", "Info");
        p[key] = value;
        return c.mallory.rpcRaw("send_hub_inbox", json(p));
    };
    // 64 bytes must pass and 65 must fail, which pins the limit for room names exactly. The
    // fillers are ASCII, so bytes and characters are the same number.
    f.check(sendWith("room_name", std::string(64, 'r')).status == 200, "a 64-byte room name is refused");
    for (const auto& [key, size] : std::vector<std::pair<std::string, size_t>>{{"room_name", 65},
                                                                               {"room_name", 100000},
                                                                               {"command", 33},
                                                                               {"command", 100000},
                                                                               {"recipient_id", 65},
                                                                               {"recipient_id", 100000}}) {
        auto r = sendWith(key, std::string(size, 'x'));
        f.check(refused(r), "a send with a " + std::to_string(size) + "-byte " + key + " got " + describe(r));
    }
    // {"k":"..."} adds 8 bytes around the filler, so this content is 4008 bytes and must be
    // stored, while 5008 bytes must be refused. The room flood and the flooding group rely on
    // contents of about this size being accepted.
    f.check(sendWith("content", Json{{"k", std::string(4000, 'c')}}).status == 200,
            "a 4 KB content is refused");
    for (size_t size : {size_t(5000), size_t(200000)}) {
        auto r = sendWith("content", Json{{"k", std::string(size, 'c')}});
        f.check(refused(r), "a send with " + std::to_string(size) + " bytes of content got " + describe(r));
    }
    // Bodies over the server's limits.
    auto big = c.mallory.rpcRaw("send_hub_inbox", std::string(300000, ' ') + "{}");
    // Leading spaces are legal JSON, so this body of 300002 bytes is well formed and only its
    // length can be the reason. The answer must therefore be 413.
    f.check(big.status == 413, "a 300 KB RPC body got " + describe(big));
    std::string claim = "POST /v2/rpc/send_hub_inbox?unwrap HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                        c.mallory.token() + "\r\nContent-Length: 10000000000\r\n\r\n{}";
    // Only two bytes of the claimed 10,000,000,000 are sent, so the server has to decide from the
    // header without waiting for the body. The claim also exceeds what 32 bits hold
    // (4,294,967,295); a length cut down to 32 bits would be a different, smaller number.
    std::string answer = rawExchange(a, claim, std::chrono::milliseconds(3000));
    // Refused: with 413, or (over the largest body of any request) by closing the connection.
    f.check(answer.empty() || answer.rfind("HTTP/1.1 413", 0) == 0,
            "a claimed 10 GB body got " + show(answer));
    std::string header =
        "GET /healthcheck HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(40000, 'h') + "\r\n\r\n";
    answer = rawExchange(a, header, std::chrono::milliseconds(3000));
    // A closed connection gives an empty answer and passes, as does any error status. Only a
    // normal 200 is wrong.
    f.check(answer.find(" 200 ") == std::string::npos, "a 40 KB header was served");
    std::string target = "GET /i/" + std::string(100000, 'a') + ".png HTTP/1.1\r\nHost: x\r\n\r\n";
    answer = rawExchange(a, target, std::chrono::milliseconds(3000));
    f.check(answer.find(" 200 ") == std::string::npos, "a 100 KB target was served");
    auto image =
        c.mallory.http("POST", "/3/image.xml", "image=" + std::string(12u << 20, 'A') + "&type=base64",
                       {{"Content-Type", "application/x-www-form-urlencoded"}});
    // 12u << 20 is 12,582,912 characters. Status 0 is accepted because a server may close the
    // connection while the client is still sending, and then no reply is seen.
    f.check(refused(image) || image.status == 0, "a 12 MB upload got " + describe(image));
    auto analytics = c.mallory.http("POST", "/analytics", "id=x&" + std::string(200000, 'a') + "=1",
                                    {{"Content-Type", "application/x-www-form-urlencoded"}});
    f.check(answered(analytics), "a 200 KB analytics form got " + describe(analytics));
    // Realtime: a frame over 4096 bytes closes that socket only.
    client::SocketClient socket;
    if (f.check(socket.connect(a.host, a.port, "/ws?token=" + c.mallory.token()) == 101,
                "Mallory's socket opens")) {
        socket.send(R"({"cid":"1","channel_join":{"target":")" + std::string(5000, 't') + R"(","type":1}})");
        // Reading gives the close frame time to arrive, for at most three waits of 2 seconds. Code
        // 1009 is WebSocket's "message too big", so a socket closed for another reason does not
        // pass.
        for (int i = 0; i < 3 && !socket.closed(); ++i) socket.receive(std::chrono::milliseconds(2000));
        f.check(socket.closed() && socket.closeCode() == 1009,
                "a 5 KB realtime frame did not close the socket with 1009 (" +
                    std::to_string(socket.closeCode()) + ")");
    }
}

void depth(const Address& a, Findings& f) {
    Cast c(a);
    if (!c.ready(f)) return;
    // nested(2) gives "[[1]]". It builds plain text, so the test needs no recursion of its own to
    // write 100000 levels.
    auto nested = [](int levels) {
        return std::string(size_t(levels), '[') + "1" + std::string(size_t(levels), ']');
    };
    const std::string me = c.mallory.id();
    auto sendContent = [&](const std::string& inner) {
        return c.mallory.rpcRaw(
            "send_hub_inbox", R"({"room_name":")" + c.room + R"(","recipient_id":"Any","sender_id":")" + me +
                                  R"(","command":"Info","content":{"deep":)" + inner + "}}");
    };
    // Fifty levels are well inside what must work, and the message has to be stored because Bob's
    // retrieve at the end of the group looks for it.
    f.check(sendContent(nested(50)).status == 200, "content nested 50 levels is refused");
    // 120 levels take only 241 bytes, so depth alone can be the reason for that refusal. The
    // deeper ones take 10001 and 200001 bytes and are over the content size limit too; they check
    // that the server gets through such a text without failing.
    for (int levels : {120, 5000, 100000}) {
        auto r = sendContent(nested(levels));
        f.check(refused(r), "content nested " + std::to_string(levels) + " levels got " + describe(r));
    }
    // Sent as a JSON string, the body itself is flat; the depth appears only when the payload
    // inside it is parsed. The next request puts the nesting in the body itself, so both parsing
    // steps are exercised.
    auto wrapped = c.mallory.rpcRaw("send_hub_inbox", client::jsonString(nested(100000)), {}, "");
    f.check(refused(wrapped), "a wrapped payload nested 100000 levels got " + describe(wrapped));
    auto body = c.mallory.rpcRaw("send_hub_inbox", nested(120000), {}, "");
    f.check(refused(body), "a body nested 120000 levels got " + describe(body));
    auto auth = c.mallory.http("POST", "/v2/account/authenticate/device",
                               R"({"id":"deep-device-0001","vars":)" + nested(100000) + "}",
                               {{"Authorization", client::basicAuth(a.serverKey)}});
    // The server may ignore vars or refuse them, so either outcome passes as long as there is an
    // answer without an internal error.
    f.check(answered(auth), "an authentication with vars nested 100000 levels got " + describe(auth));
    // Storing deep content is not enough: a retrieve has to write it out again inside a larger
    // document, which adds levels of its own.
    Json listedDeep = c.bob.retrieve(c.room);
    f.check(!listedDeep.empty(), "the 50-level content is not listed to Bob");
}

void records(const Address& a, Findings& f) {
    Cast c(a);
    if (!c.ready(f)) return;
    // The server keeps what a player announces; judging it is the reader's work. These must
    // be stored and listed as sent, and the server must go on.
    const std::vector<Json> infos = {
        {{"BodyIndex", 2147483648LL},
         {"FaceIndex", -1},
         {"HairIndex", 1e308},
         {"FlagIndex", "3"},
         {"SportIndex", nullptr}},
        {{"FaceIndex", Json::array({1})}, {"SkinColor", "zzzzzzzz"}, {"FaceSnapUrl", "file:///etc/passwd"}},
        {{"SkinColor", std::string(3000, 'F')}, {"FaceSnapUrl", "javascript:alert(1)"}},
        {{"FaceSnapUrl", "http://169.254.169.254/latest/meta-data/"}, {"SkinColor", ""}},
        {{"FaceSnapUrl", "http://127.0.0.1:1/nothing.png"}},
        {{"FaceSnapUrl", "https://" + std::string(3000, 'h') + ".example/x.png"}},
        {{"FaceSnapUrl", "data:image/png;base64,AAAA"}, {"BodyIndex", -2147483649LL}},
        Json::object(),
    };
    // An id is added even when the send failed, so ids[i] always belongs to infos[i] and the
    // number in a later finding names the right record.
    std::vector<std::string> ids;
    for (const Json& info : infos) {
        std::string id = c.mallory.send(c.room, "Any", "Info", info);
        f.check(!id.empty(), "an Info with " + info.dump().substr(0, 80) + " is not stored");
        ids.push_back(id);
    }
    // Six commands with five contents make 30 messages, most of them mismatched, such as an
    // "Accept" carrying a "Next" value, and one command is unknown. The server has to store them
    // all without interpreting command or content.
    for (const char* command :
         std::vector<const char*>{"Role", "Next", "Invite", "Accept", "Reject", "Bogus"}) {
        for (const Json& content :
             std::vector<Json>{Json{{"Role", "Nobody"}}, Json{{"Next", "NO_SUCH_ROW"}}, Json{{"Next", 42}},
                               Json{{"Role", Json::array()}}, Json::object()})
            f.check(!c.mallory.send(c.room, c.bob.id(), command, content).empty(),
                    std::string("a ") + command + " with " + content.dump() + " is not stored");
    }
    Json seen = c.bob.retrieve(c.room);
    for (size_t i = 0; i < ids.size(); ++i)
        f.check(listed(seen, ids[i]), "Bob does not see Mallory's Info " + std::to_string(i));
    onlyAddressedTo(f, c.bob, seen, "Bob's retrieve");
}

void replays(const Address& a, Findings& f) {
    Cast c(a);
    if (!c.ready(f)) return;
    const Json invite = sendPayload(c.room, c.mallory.id(), c.bob.id(), "Invite");
    // The same request sent twice must give two messages with different ids, so the server must
    // not merge equal sends. A failed call yields an empty id, which the check below rejects.
    auto first = c.mallory.rpc("send_hub_inbox", invite), second = c.mallory.rpc("send_hub_inbox", invite);
    const std::string one = first ? first->value("message_id", "") : "",
                      two = second ? second->value("message_id", "") : "";
    f.check(!one.empty() && !two.empty() && one != two, "a repeated send did not store a second message");
    // Many at once from two connections: every one gets its own id.
    std::vector<std::string> idsA, idsB;
    // Each thread logs in a player of its own and writes to its own vector, so no lock is needed;
    // the vectors are read only after both joins. If the login fails the vector stays empty, and
    // the count of 80 below reports it.
    auto burst = [&](std::vector<std::string>& out) {
        Peer p(a, fresh("burst"));
        if (!p.authenticate()) return;
        for (int i = 0; i < 40; ++i) out.push_back(p.send(c.room, "Any", "Next", Json{{"Next", "row"}}));
    };
    // std::thread copies its arguments, so std::ref is needed for the ids to reach idsA and idsB.
    std::thread t1(burst, std::ref(idsA)), t2(burst, std::ref(idsB));
    t1.join();
    t2.join();
    std::vector<std::string> all = idsA;
    all.insert(all.end(), idsB.begin(), idsB.end());
    std::sort(all.begin(), all.end());
    // After sorting, equal ids are neighbours and an empty id, from a failed send, comes first, so
    // one look at each is enough. The size is tested first because front() must not be called on
    // an empty vector.
    f.check(
        all.size() == 80 && std::adjacent_find(all.begin(), all.end()) == all.end() && !all.front().empty(),
        "80 concurrent sends did not get 80 distinct ids");
    // All 80 went to "Any", so one retrieve by Alice has to list every one. A listing cut short
    // would show up here as a lower count.
    Json listedAll = c.alice.retrieve(c.room);
    size_t found = 0;
    for (const auto& id : all) found += listed(listedAll, id) ? 1 : 0;
    f.check(found == all.size(), "only " + std::to_string(found) + " of 80 concurrent sends are listed");
    // Bob's own calls replayed with Mallory's session are Mallory's calls.
    auto r = c.mallory.rpcRaw("retrieve_hub_inbox", json({{"room_name", c.room}, {"owner_id", c.bob.id()}}));
    f.check(refused(r), "Bob's retrieve replayed by Mallory was not refused: " + describe(r));
    // A delete replayed removes nothing more.
    f.check(c.bob.remove(c.room, {one}) == 1 && c.bob.remove(c.room, {one}) == 0,
            "a repeated delete misbehaved");
    // A realtime call of Bob's replayed on Mallory's socket runs as Mallory.
    client::SocketClient socket;
    if (f.check(socket.connect(a.host, a.port, "/ws?token=" + c.mallory.token()) == 101,
                "Mallory's socket opens")) {
        Json call{{"cid", "7"},
                  {"rpc",
                   {{"id", "send_hub_inbox"},
                    {"payload", json(sendPayload(c.room, c.bob.id(), c.alice.id(), "Accept"))}}}};
        socket.send(call.dump());
        auto frame = socket.receive(std::chrono::milliseconds(3000));
        // No frame within 3 seconds counts as a failure too, and value_or supplies text for the
        // finding in that case.
        f.check(frame && frame->find("\"error\"") != std::string::npos,
                "Bob's realtime send replayed by Mallory was not refused: " + frame.value_or("(no answer)"));
    }
}

void realtime(const Address& a, Findings& f) {
    Cast c(a);
    if (!c.ready(f)) return;
    client::SocketClient alice, mallory;
    if (!f.check(alice.connect(a.host, a.port, "/ws?token=" + c.alice.token()) == 101 &&
                     mallory.connect(a.host, a.port, "/ws?token=" + c.mallory.token()) == 101,
                 "the sockets open"))
        return;
    // Returns the first frame that contains the text and drops the ones before it, so waits must
    // follow the order in which frames are expected. It gives up at the first silence of 2 seconds
    // or after ten frames.
    auto until = [](client::SocketClient& s, const std::string& part) -> std::optional<std::string> {
        for (int i = 0; i < 10; ++i) {
            auto frame = s.receive(std::chrono::milliseconds(2000));
            if (!frame) return std::nullopt;
            if (frame->find(part) != std::string::npos) return frame;
        }
        return std::nullopt;
    };
    const std::string room = c.room;
    alice.send(R"({"cid":"a1","channel_join":{"target":")" + room + R"(","type":1,"persistence":false}})");
    // Waiting for the answer to the join matters: the two sockets have no order between them, and
    // Mallory's message could otherwise reach the room before Alice is in it.
    f.check(until(alice, R"("cid":"a1")").has_value(), "Alice joins the room");
    mallory.send(R"({"cid":"m1","channel_join":{"target":")" + room + R"(","type":1,"persistence":false}})");
    f.check(until(mallory, R"("cid":"m1")").has_value(), "Mallory joins the room");
    // A message that claims to come from Alice arrives as Mallory's.
    Json spoof{{"cid", "m2"},
               {"channel_message_send",
                {{"channel_id", "2..." + room},
                 {"content", Json{{"sender_id", c.alice.id()}, {"username", "alice"}}.dump()}}}};
    mallory.send(spoof.dump());
    // The closing quote in the search text keeps longer names such as "channel_message_send" from
    // matching. The false sender stands only inside the content, so the event's own sender_id must
    // still be Mallory's.
    auto pushed = until(alice, "channel_message\"");
    if (f.check(pushed.has_value(), "Alice receives Mallory's message")) {
        Json event = Json::parse(*pushed, nullptr, false);
        f.check(event.is_object() && event["channel_message"].value("sender_id", "") == c.mallory.id(),
                "a channel message was delivered as sent by someone else: " + *pushed);
    }
    // A room Mallory has not joined: nothing is delivered there.
    alice.send(R"({"cid":"a2","channel_join":{"target":"secret-)" + room + R"(","type":1}})");
    // Waits until Alice's join has been handled, so the room has a member before Mallory tries to
    // write to it.
    until(alice, R"("cid":"a2")");
    mallory.send(R"({"cid":"m3","channel_message_send":{"channel_id":"2...secret-)" + room +
                 R"(","content":"{}"}})");
    // Channel ids are built from the room name, so Mallory can write down a valid one without
    // joining. The server has to check membership, not just the form of the id.
    auto refusedSend = until(mallory, R"("cid":"m3")");
    f.check(refusedSend && refusedSend->find("\"error\"") != std::string::npos,
            "a message to a room Mallory did not join was not refused");
    // Leaving a channel that was never joined has no required answer; the wait only lets the
    // server handle it before Alice's ping shows that her socket still works.
    mallory.send(R"({"cid":"m4","channel_leave":{"channel_id":"2...secret-)" + room + R"("}})");
    until(mallory, R"("cid":"m4")");
    alice.send(R"({"cid":"a3","ping":{}})");
    auto pong = until(alice, R"("cid":"a3")");
    f.check(pong.has_value(), "Alice's socket stopped answering");
    // Envelopes that close Mallory's socket, each on a socket of its own.
    for (const std::string& bad : std::vector<std::string>{
             R"({"cid":5,"ping":{}})", "not json", R"({"ping":{},"pong":{}})",
             R"({"status_presence_event":{}})", R"({"cid":"x","ping":[]})", "[]", "{}"}) {
        // A new socket for each envelope, because the expected result is that the socket is
        // closed. The seven cover wrong types, text that is not JSON, two requests in one
        // envelope, and none.
        client::SocketClient s;
        if (s.connect(a.host, a.port, "/ws?token=" + c.mallory.token()) != 101) continue;
        s.send(bad);
        for (int i = 0; i < 3 && !s.closed(); ++i) s.receive(std::chrono::milliseconds(1500));
        f.check(s.closed(), "the envelope " + bad + " did not close the socket");
    }
    // A flood from a socket that never reads: the server closes it and stays up.
    {
        // Nothing is received here, so the answers to up to 3000 pings pile up on the server's
        // side. The loop ends early once a send fails, and the block destroys the socket before
        // Alice is checked.
        client::SocketClient flood;
        if (flood.connect(a.host, a.port, "/ws?token=" + c.mallory.token()) == 101) {
            flood.send(R"({"cid":"f","channel_join":{"target":")" + room + R"(","type":1}})");
            for (int i = 0; i < 3000 && !flood.closed(); ++i)
                if (!flood.send(R"({"cid":"p","ping":{}})")) break;
        }
    }
    // The cid is new, so a late answer to an earlier ping cannot be mistaken for this one.
    alice.send(R"({"cid":"a4","ping":{}})");
    f.check(until(alice, R"("cid":"a4")").has_value(), "Alice's socket stopped answering after the flood");
}

void paths(const Address& a, Findings& f) {
    Cast c(a);
    if (!c.ready(f)) return;
    for (const std::string& id :
         std::vector<std::string>{"../v2/account", "send_hub_inbox%2f..%2fx", std::string(5000, 'x'), "%00",
                                  "nope", "send_hub_inbox/extra"}) {
        // The id becomes part of the request path, which is what makes dots, encoded slashes and
        // 5000 characters worth trying. Status 0 passes because the server may drop the connection
        // instead of answering.
        auto r = c.mallory.rpcRaw(id, "{}");
        f.check(refused(r) || r.status == 0, "RPC id " + id.substr(0, 40) + " got " + describe(r));
    }
    for (const std::string& body :
         std::vector<std::string>{"image=%%%&type=base64", "image=bm90IGEgcGljdHVyZQ==&type=base64",
                                  "type=base64", "image=" + std::string(1000, '!') + "&type=base64"}) {
        auto r = c.mallory.http("POST", "/3/image.xml", body,
                                {{"Content-Type", "application/x-www-form-urlencoded"}});
        f.check(refused(r), "an upload of " + body.substr(0, 30) + " got " + describe(r));
    }
    // A PNG whose header claims 30000 by 30000 pixels.
    std::string bomb = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8) +
                       std::string("\0\0\x75\x30\0\0\x75\x30\x08\x06\0\0\0", 13) + std::string("\0\0\0\0", 4);
    // In the header above, 0x7530 is 30000 for both width and height. At four bytes a pixel that
    // would be 3.6 GB from a 33-byte file, so the size has to be judged before memory is set
    // aside. Percent-encoding is needed because base64 uses "+", which a form decoder reads as a
    // space.
    auto r = c.mallory.http("POST", "/3/image.xml",
                            "image=" + platform::percentEncode(platform::base64Encode(bomb)) + "&type=base64",
                            {{"Content-Type", "application/x-www-form-urlencoded"}});
    f.check(refused(r), "a picture claiming 30000 by 30000 pixels got " + describe(r));
    for (const std::string& line : std::vector<std::string>{
             "GET / HTTP/9.9\r\n\r\n", "\r\n\r\n\r\n", "FOO /healthcheck HTTP/1.1\r\n\r\n",
             "GET /healthcheck HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
             "POST /analytics HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffffffff\r\n",
             std::string("GET /healthcheck\0 HTTP/1.1\r\n\r\n", 30)}) {
        (void)rawExchange(a, line, std::chrono::milliseconds(1500));
        // The answers are ignored; what counts is that the server still works. Checking after each
        // request, not once at the end, lets the finding name the one that did it. The request
        // with a NUL inside is given its length of 30, since it would otherwise end at the NUL.
        f.check(healthy(a), "the server stopped answering after " + show(line));
    }
}

// Many messages to the whole room: every player's retrieve lists them all, so a room has to
// stay usable for the others however much one player writes into it.
void flooding(const Address& a, Findings& f) {
    // The opening is stored before the flood, so the last check can tell whether 400 newer
    // messages pushed older ones out of the listing.
    Cast c(a);
    if (!c.ready(f)) return;
    Opening o = open(c, f);
    // With its 8 bytes of JSON this content is 3908 bytes, just under what the sizes group expects
    // to be stored. If all 400 are kept, a retrieve returns about 1.5 MB.
    const Json bulky{{"k", std::string(3900, 'f')}};
    int stored = 0;
    // A refused send is not a finding here: the server may limit one player's writing. Only the
    // number actually stored is counted, for the line printed below.
    for (int i = 0; i < 400; ++i) stored += c.mallory.send(c.room, "Any", "Info", bulky).empty() ? 0 : 1;
    auto start = std::chrono::steady_clock::now();
    auto reply =
        c.alice.rpcRaw("retrieve_hub_inbox", json({{"room_name", c.room}, {"owner_id", c.alice.id()}}));
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    f.check(reply.status == 200, "Alice's retrieve in a flooded room got " + describe(reply));
    // Not a fault of its own (nothing is lost, the room works), but every reader pays for it.
    std::printf(
        "flooding: %d messages of 4 KB from one player make every retrieve of the room %zu KB (%.0f ms)\n",
        stored, reply.body.size() / 1024, ms);
    openingIntact(c, o, f, "after the flood");
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. A new group runs only once it is entered here. The groups share no state, as each
// makes its own players and room, so they can run alone or in another order.
const std::vector<Group>& serverGroups() {
    static const std::vector<Group> groups = {
        {"identity", identity}, {"reading", reading}, {"deleting", deleting}, {"types", types},
        {"sizes", sizes},       {"depth", depth},     {"records", records},   {"replays", replays},
        {"realtime", realtime}, {"paths", paths},     {"flooding", flooding},
    };
    return groups;
}

}  // namespace hostile
