#include "hub/net/descriptors.h"

#include <sys/resource.h>

#include <algorithm>

namespace brightfield::hub {
namespace {

// Descriptors kept for what is not a connection: the database's files for each pooled
// connection, the listening socket, the event loop's own, files the modules open, the log.
constexpr size_t kReserved = 64;

}  // namespace

size_t raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return descriptorLimit();
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    return descriptorLimit();
}

size_t descriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1u << 20;
    return size_t(limit.rlim_cur);
}

size_t connectionCapacity(size_t wanted, size_t limit) {
    // A tiny limit still leaves half of it to connections.
    const size_t room = limit > 2 * kReserved ? limit - kReserved : limit / 2;
    return std::max<size_t>(1, std::min(wanted, room));
}

}  // namespace brightfield::hub
