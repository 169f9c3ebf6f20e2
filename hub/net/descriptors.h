#pragma once
// The process's limit of open file descriptors: raised to its hard limit when the program
// starts, and the number of connections it leaves room for.
#include <cstddef>

namespace brightfield::hub {

// Raises the soft limit of open descriptors to the hard limit; returns the limit now in force.
size_t raiseDescriptorLimit();
// The soft limit of open descriptors now in force.
size_t descriptorLimit();
// How many connections may be open at once: `wanted`, but never so many that the descriptors
// the hub needs besides (database, modules, log, accepting itself) run out.
size_t connectionCapacity(size_t wanted, size_t limit);

}  // namespace brightfield::hub
