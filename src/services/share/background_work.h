#pragma once
// Work done on a worker thread while a routine waits for it frame by frame, so that no frame
// waits for it:
//
//   BackgroundWork<std::string> work([copy] { return EncodeImageForUpload(copy); });
//   co_await platform::until([&] { return work.ready(); });
//   std::string text = work.take();
//
// The work must own everything it touches (copies, not references to game state). When no
// thread can be started the work runs at once on the calling thread. Destroying an unfinished
// BackgroundWork waits for the worker.
#include <chrono>
#include <functional>
#include <future>
#include <system_error>
#include <utility>

namespace Brightfield {

template <class T>
class BackgroundWork {
public:
    explicit BackgroundWork(std::function<T()> work) {
        try {
            future_ = std::async(std::launch::async, work);
        } catch (const std::system_error&) {
            std::promise<T> done;
            done.set_value(work());
            future_ = done.get_future();
        }
    }

    bool ready() const {
        return future_.valid() && future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    // The result; once, after ready().
    T take() { return future_.get(); }

private:
    std::future<T> future_;
};

}  // namespace Brightfield
