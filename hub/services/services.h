#pragma once
// Everything one running hub holds, built in dependency order.
#include <memory>
#include <string>

#include "hub/analytics/analytics.h"
#include "hub/auth/accounts.h"
#include "hub/auth/console_sessions.h"
#include "hub/auth/operator_key.h"
#include "hub/auth/tokens.h"
#include "hub/core/options.h"
#include "hub/images/image_host.h"
#include "hub/net/rate_limit.h"
#include "hub/realtime/channels.h"
#include "hub/realtime/socket_bounds.h"
#include "hub/realtime/status.h"
#include "hub/runtime/runtime.h"
#include "hub/services/activity.h"
#include "hub/storage/channel_messages.h"
#include "hub/storage/database.h"
#include "hub/storage/objects.h"

namespace brightfield::hub {

struct Services {
    Services(const Options& options, const std::string& publicUrl, unsigned workers);

    Options options;
    std::string publicUrl;
    OperatorKey operatorKey;  // opens the visitor data
    Database db;
    StorageStore storage;
    Accounts accounts;
    TokenService tokens;
    Runtime runtime;
    ChannelRegistry channels;
    StatusRegistry statuses;
    ChannelMessages channelMessages;
    UserSockets userSockets;  // each user's open realtime sockets
    ImageHost images;
    AnalyticsSink analytics;
    RateLimiter rates;
    RecentActivity activity;          // the tablets lately seen, refusals (the console)
    ConsoleSessions consoleSessions;  // the operator console's sign-ins
};

}  // namespace brightfield::hub
