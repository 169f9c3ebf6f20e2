#pragma once
// What one hub is started with (the embedding API's Options, read from a command line by
// hub/options.h), and the module folder it falls back to.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "hub/core/rates.h"

namespace brightfield::hub {

struct Options {
    std::string listenAddress = "127.0.0.1";
    uint16_t port = 7350;                     // 0: any free port (see Hub::port)
    std::string dataDir = "hub-data";         // the database and the token secret
    std::string modulesDir;                   // empty: the installed module folder
    std::string publicUrl;                    // base of image links; empty: http://ADDRESS:PORT, with
                                              // the machine's network address when listening on all
    std::string name;                         // announced with DNS-SD; empty: "Brightfield hub on HOST"
    bool announce = true;                     // announce the hub when it listens beyond loopback
    std::string serverKey = "defaultkey";     // checked on authentication
    std::string httpKey = "defaulthttpkey";   // RPC calls without a session (?http_key=)
    std::vector<std::string> imageClientIds;  // accepted "Client-ID"s; empty: not checked
    // Opens the visitor data (the analytics export, the operator API); empty: the key kept in
    // DATA/operator.key, made at the first start.
    std::string operatorKey;
    bool showNewOperatorKey = true;    // a key made at this start is written once to stdout
    int tokenLifetime = 60;            // seconds
    int refreshLifetime = 3600;        // seconds
    int inboxMaxAge = 7200;            // seconds a partner-inbox message is kept
    int inboxSweepSeconds = 60;        // how often every room is purged of older ones
    int keepPicturesDays = 7;          // uploaded pictures older than this are removed
    int keepAnalyticsDays = 90;        // analytics records older than this are removed
    int retentionSweepSeconds = 3600;  // how often (and once at the start)
    size_t maxImageBytes = 10u << 20;
    int64_t maxPixels = 4'000'000;  // width x height an uploaded picture may declare
    // Connections: at most maxConnections open at once (HTTP and realtime; never more than the
    // descriptor limit leaves, see hub/net/descriptors.h); a request's header must arrive within
    // headerTimeout seconds (from the connection's start, or from the first byte of a later
    // request), its body within bodyTimeout; a kept-alive connection waits idleTimeout for the
    // next request; a reply is dropped, and its connection closed, when the client takes none of
    // it for writeTimeout seconds.
    int maxConnections = 4096;
    int headerTimeout = 5;
    int bodyTimeout = 30;
    int idleTimeout = 30;
    int writeTimeout = 5;
    // Realtime: sockets one user may hold open, rooms one socket may be in.
    int maxSocketsPerUser = 8;
    int maxRoomsPerSocket = 16;
    unsigned threads = 0;                    // 0: one per processor, at most 8
    int runtimeTimeLimitMs = 10000;          // one RPC call's Lua time
    size_t runtimeMemoryLimit = 256u << 20;  // bytes per Lua state
    // More runtime settings for the modules (context.env), such as the inbox quotas.
    std::map<std::string, std::string> runtimeEnv;
    RateLimits rates;  // requests allowed per account or client address
    // Receives every log line; empty: stderr. Lines never carry keys, tokens or passwords.
    std::function<void(std::string_view)> logSink;
};

// The module folder a hub uses when Options::modulesDir is empty.
std::string defaultModulesDir();

}  // namespace brightfield::hub
