// The tests check log lines through Log::contains; they need not also print them.
#include "platform/base/log.h"

namespace {
const bool quiet = (platform::Log::setQuiet(true), true);
}
