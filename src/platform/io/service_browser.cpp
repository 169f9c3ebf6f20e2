/*
 * Performs one blocking browse. The browser callback starts a resolver for each announced service,
 * the resolver callback records the name and address, and the loop in browseServices() drives both
 * until all is answered, the daemon fails or time runs out. They share a Browse on that function's
 * stack, so whatever holds its address is freed before the function returns.
 */
#include "platform/io/service_browser.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <algorithm>
#include <chrono>

namespace platform {
namespace {

// Everything runs on the calling thread: the simple poll calls back only from iterate().
struct Browse {
    AvahiClient* client = nullptr;
    BrowseResult result;
    // Resolvers started but not yet answered: onBrowsed() counts up and onResolved() counts down.
    int resolving = 0;
    bool allForNow = false;
    bool failed = false;
};

// One service can be announced on several interfaces and protocols; the first answer for a name is
// kept.
bool known(const Browse& b, const char* name) {
    return std::any_of(b.result.services.begin(), b.result.services.end(),
                       [&](const FoundService& s) { return s.name == name; });
}

void onResolved(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                const char* name, const char*, const char*, const char*, const AvahiAddress* address,
                uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* data) {
    auto* b = static_cast<Browse*>(data);
    if (event == AVAHI_RESOLVER_FOUND && address && !known(*b, name)) {
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        b->result.services.push_back({name, text, int(port)});
    }
    // Reached on failure as well, so a service that cannot be resolved does not hold up the loop.
    // Each resolver is freed after its first answer.
    --b->resolving;
    avahi_service_resolver_free(r);
}

void onBrowsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
               const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* data) {
    auto* b = static_cast<Browse*>(data);
    switch (event) {
        // A resolver that cannot be made is not counted, since no answer will come for it.
        case AVAHI_BROWSER_NEW:
            // The hub serves IPv4: ask for an IPv4 address whichever protocol announced it.
            if (avahi_service_resolver_new(b->client, interface, protocol, name, type, domain,
                                           AVAHI_PROTO_INET, AvahiLookupFlags(0), onResolved, b))
                ++b->resolving;
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW:
            b->allForNow = true;
            break;
        case AVAHI_BROWSER_FAILURE:
            b->failed = true;
            b->result.error = avahi_strerror(avahi_client_errno(b->client));
            break;
        // Removals are ignored too: a service that leaves during the browse stays in the list.
        default:
            break;
    }
}

}  // namespace

BrowseResult browseServices(const std::string& type, double seconds) {
    Browse b;
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    if (!poll) {
        b.result.error = "cannot make a poll loop";
        return b.result;
    }
    int error = 0;
    b.client = avahi_client_new(avahi_simple_poll_get(poll), AvahiClientFlags(0), nullptr, nullptr, &error);
    if (!b.client) {
        b.result.error = avahi_strerror(error);
        avahi_simple_poll_free(poll);
        return b.result;
    }
    AvahiServiceBrowser* browser =
        avahi_service_browser_new(b.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.c_str(), nullptr,
                                  AvahiLookupFlags(0), onBrowsed, &b);
    if (!browser) {
        b.result.error = avahi_strerror(avahi_client_errno(b.client));
    } else {
        // Running out of time is not an error: the result stays ok with what was found, perhaps
        // nothing.
        b.result.ok = true;
        using Clock = std::chrono::steady_clock;
        auto deadline = Clock::now() +
                        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        // Both conditions are needed: after three announcements and two answers, `resolving` is 1
        // and the loop goes on.
        while (!b.failed && !(b.allForNow && b.resolving == 0)) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            // Waits at most 100 ms, or the time left if that is shorter, so the deadline is
            // checked regularly.
            if (avahi_simple_poll_iterate(poll, int(std::min<long long>(left, 100))) != 0) break;
        }
        if (b.failed) b.result.ok = false;
        avahi_service_browser_free(browser);
    }
    // Freeing the client frees the resolvers still waiting.
    avahi_client_free(b.client);
    // Comes last, because the client uses this loop until it is freed.
    avahi_simple_poll_free(poll);
    return b.result;
}

}  // namespace platform
