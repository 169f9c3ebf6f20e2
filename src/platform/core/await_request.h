#pragma once
// co_await platform::awaitRequest(handle): a routine waits until an HTTP transfer is done
// (finished, failed or cancelled); handle.response() then holds the answer.
#include "platform/core/routine.h"
#include "platform/io/http.h"

namespace platform {

inline WaitAwaiter awaitRequest(const HttpHandle& handle) {
    const HttpHandle* h = &handle;  // the handle must outlive the wait (keep it in the routine)
    return until([h] { return h->done(); });
}

}  // namespace platform
