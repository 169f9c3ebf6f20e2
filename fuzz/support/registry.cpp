/*
 * Creates the target list on first call, so static registrations can append in any order.
 */
#include "fuzz/fuzz_target.h"

namespace bf_fuzz {

std::vector<Target>& targets() {
    static std::vector<Target> all;
    return all;
}

}  // namespace bf_fuzz
