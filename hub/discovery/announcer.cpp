/*
 * Keeps one DNS-SD service registered with the Avahi daemon while an Announcer lives. The
 * constructor fills in the state, makes the client and then starts the poll thread; from there the
 * client's state changes lead to publish(), and a name collision reported for the entry group
 * leads to rename() and another publish(). The callbacks share State, which holds the name now in
 * use and the Avahi handles. Avahi failures are logged and leave the hub running unannounced.
 */
#include "hub/discovery/announcer.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <unistd.h>

#include "hub/core/log.h"

namespace brightfield::hub {

// Every callback runs on the threaded poll's own thread (or inside avahi_client_new, before
// that thread starts), so the state needs no lock of its own.
struct Announcer::State {
    std::string name;
    uint16_t port = 0;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    // Made by the first publish() and dropped when the daemon is lost; null in between.
    AvahiEntryGroup* group = nullptr;
    // Set with the first warning about a missing daemon and not cleared again, so reconnecting
    // does not repeat it.
    bool saidWaiting = false;

    void publish(AvahiClient* c);
    void rename();
};

namespace {

void onGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* data) {
    auto* s = static_cast<Announcer::State*>(data);
    switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            logInfo("DNS-SD: announcing \"" + s->name + "\" as " + kServiceType + " on port " +
                    std::to_string(s->port));
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            // rename() also empties the group; otherwise publish() would find entries in it and
            // return without adding the new name.
            s->rename();
            s->publish(avahi_entry_group_get_client(group));
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            logWarn(std::string("DNS-SD: the announcement failed: ") +
                    avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
            break;
        default:
            break;
    }
}

void onClient(AvahiClient* client, AvahiClientState state, void* data) {
    auto* s = static_cast<Announcer::State*>(data);
    switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            // Reached on the first connection and again after a reconnect or a host name change.
            s->publish(client);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The machine's host name is being renamed: announce again once it is settled.
            if (s->group) avahi_entry_group_reset(s->group);
            break;
        case AVAHI_CLIENT_CONNECTING:
            if (!s->saidWaiting)
                logWarn("DNS-SD: no Avahi daemon answers; the hub is announced once one starts");
            s->saidWaiting = true;
            break;
        case AVAHI_CLIENT_FAILURE:
            // The daemon went away: entries are gone with it, and NO_FAIL clients reconnect.
            logWarn(std::string("DNS-SD: lost the Avahi daemon: ") +
                    avahi_strerror(avahi_client_errno(client)));
            // The group belongs to the lost connection, so it is freed here and publish() makes a
            // new one when the client runs again.
            if (s->group) {
                avahi_entry_group_free(s->group);
                s->group = nullptr;
            }
            break;
    }
}

}  // namespace

void Announcer::State::publish(AvahiClient* c) {
    if (!group) group = avahi_entry_group_new(c, onGroup, this);
    if (!group) {
        logWarn(std::string("DNS-SD: cannot announce the hub: ") + avahi_strerror(avahi_client_errno(c)));
        return;
    }
    // A group with entries is already announced or on its way, so a repeated running state adds
    // nothing.
    if (!avahi_entry_group_is_empty(group)) return;
    for (;;) {
        int rc =
            avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                          name.c_str(), kServiceType, nullptr, nullptr, port, nullptr);
        // A clash with a service on this same machine shows up here at once; one with another
        // machine arrives later in onGroup().
        if (rc == AVAHI_ERR_COLLISION) {
            rename();
            continue;
        }
        // Nothing goes out before the commit. rc takes its result, so the warning fits whichever
        // of the two steps failed.
        if (rc < 0 || (rc = avahi_entry_group_commit(group)) < 0)
            logWarn(std::string("DNS-SD: cannot announce the hub: ") + avahi_strerror(rc));
        return;
    }
}

void Announcer::State::rename() {
    // Returns a new string that must go back through avahi_free; "Hub" becomes "Hub #2", then "Hub
    // #3".
    char* next = avahi_alternative_service_name(name.c_str());
    logWarn("DNS-SD: another service is called \"" + name + "\"; announcing as \"" + next + "\"");
    name = next;
    avahi_free(next);
    if (group) avahi_entry_group_reset(group);
}

Announcer::Announcer(std::string name, uint16_t port) : state_(std::make_unique<State>()) {
    state_->name = std::move(name);
    state_->port = port;
    state_->poll = avahi_threaded_poll_new();
    if (!state_->poll) {
        logWarn("DNS-SD: cannot start the announcement thread; the hub is not announced");
        return;
    }
    int error = 0;
    // onClient may run, and publish, before this call returns. Name and port are therefore set
    // above, and the callbacks use the client they are handed, as state_->client is still null
    // then.
    state_->client = avahi_client_new(avahi_threaded_poll_get(state_->poll), AVAHI_CLIENT_NO_FAIL, onClient,
                                      state_.get(), &error);
    if (!state_->client) {
        logWarn(std::string("DNS-SD: the hub is not announced: ") + avahi_strerror(error));
        return;
    }
    if (avahi_threaded_poll_start(state_->poll) < 0)
        logWarn("DNS-SD: cannot start the announcement thread; the hub is not announced");
}

Announcer::~Announcer() {
    if (!state_->poll) return;
    // Stopping waits for the poll thread to end, so no callback can touch the client or the state
    // while they are freed.
    avahi_threaded_poll_stop(state_->poll);
    // Freeing the client withdraws its entries from the network.
    if (state_->client) avahi_client_free(state_->client);
    avahi_threaded_poll_free(state_->poll);
}

std::string defaultHubName() {
    char host[256] = {};
    // The size passed leaves the last byte zero, so a name cut short is still terminated.
    if (gethostname(host, sizeof host - 1) != 0 || !host[0]) return "Brightfield hub";
    return std::string("Brightfield hub on ") + host;
}

bool isLoopbackAddress(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

}  // namespace brightfield::hub
