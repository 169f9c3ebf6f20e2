/*
 * Lists the settings in force, then asks the servers they name for an answer, one after another.
 * The list comes from walking the table of setting keys and turning each field into text. Each
 * probe blocks until its request is done, so this needs no running engine, and the verdicts are
 * folded into the exit code.
 */
#include "app/check_settings.h"

#include <chrono>
#include <thread>

#include "platform/io/http.h"

namespace app {
using namespace platform;

namespace {

// A field is a pointer to one of four types, tried in turn. Doubles go through %g, which drops
// trailing zeros: 2.50 shows as 2.5.
std::string show(const SettingField& field) {
    if (auto p = std::get_if<int*>(&field)) return std::to_string(**p);
    if (auto p = std::get_if<double*>(&field)) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", **p);
        return text;
    }
    if (auto p = std::get_if<bool*>(&field)) return **p ? "true" : "false";
    return "\"" + *std::get<std::string*>(field) + "\"";
}

// One GET, waited for (at most a few seconds): "ok" when `good` accepts the reply, else what
// failed.
template <class Good>
std::string probe(const std::string& url, Good good) {
    HttpRequest request;
    request.url = url;
    request.timeoutSeconds = 5;
    HttpHandle handle = Http::send(request);
    while (!handle.done()) Http::poll(50);
    const HttpResponse& r = handle.response();
    // A request that got no reply reports its transport error; one that got an unwelcome reply
    // reports the status. The caller compares the verdict with exactly "ok".
    if (!r.ok) return r.error.empty() ? "no answer" : r.error;
    if (!good(r.status)) return "HTTP " + std::to_string(r.status);
    return "ok";
}

}  // namespace

std::string describeSettings(const Settings& settings, const std::string& file) {
    // The key table's accessors hand out pointers into a modifiable Settings, hence the copy.
    Settings copy = settings;
    std::string text = "settings: " + (file.empty() ? std::string("built-in defaults") : file) + "\n";
    for (const auto& key : settingKeys()) {
        if (!key.field) continue;
        // Masked even when empty, so the output does not reveal whether a secret is set.
        std::string value = isSecretSetting(key.name) ? "\"****\"" : show(key.field(copy));
        text += "[" + std::string(key.section) + "] " + std::string(key.name) + " = " + value + "\n";
    }
    return text;
}

int checkSettings(const Settings& s, const std::string& file, std::FILE* out) {
    std::fputs(describeSettings(s, file).c_str(), out);
    const std::string gameServer =
        s.gameServer.protocol + "://" + s.gameServer.host + ":" + std::to_string(s.gameServer.port);
    // The game server must pass its healthcheck; the image host and the analytics endpoint only
    // take posts, so any reply short of a server error shows that they answer.
    struct Check {
        const char* name;
        std::string url;
        bool healthcheck;
    };
    int failed = 0;
    for (const Check& c :
         {Check{"game server", gameServer + "/healthcheck", true},
          Check{"image host", s.imageHost.baseUrl, false}, Check{"analytics", s.analytics.url, false}}) {
        // A 404 from the image host therefore passes, while the same status from the game server's
        // healthcheck fails.
        std::string verdict = probe(
            c.url, [&](long status) { return c.healthcheck ? status >= 200 && status < 300 : status < 500; });
        if (verdict != "ok") ++failed;
        // The note only explains the failure; it has already been counted and still leads to exit
        // code 1.
        if (verdict != "ok" && c.healthcheck && s.hub.embedded)
            verdict += " (a game started now runs its own hub on " + s.hub.listen + ")";
        std::fprintf(out, "%s %s: %s\n", c.name, c.url.c_str(), verdict.c_str());
    }
    return failed ? 1 : 0;
}

}  // namespace app
