#pragma once
// HTTP client on the libcurl multi interface. Transfers progress while the main thread calls
// Http::poll() once per frame; every completion callback runs inside poll(), on the thread
// that calls it, so game code never sees another thread.
//
//   auto handle = platform::Http::send(request, [](const platform::HttpResponse& r) { ... });
//   // each frame: platform::Http::poll();   a routine may instead check handle.done()
//
// Only http and https addresses are fetched. TLS certificates are verified against the system
// store, or against `caFile` when given; a failed check fails the request like any other
// transport error. A handle that is destroyed (or cancelled) before its transfer finished
// stops the transfer; its callback never runs.
//
// Every reply is read under caps, so a hostile or broken server cannot grow the game's memory:
// the body under the request's `maxResponseBytes` (there is no unlimited), the header lines
// under kMaxResponseHeaderBytes. A reply over a cap stops its transfer and fails. Redirects are
// never followed: a 3xx reply fails with its status and nothing is sent again. Compression is
// never asked for, and a reply that comes compressed anyway (a Content-Encoding other than
// identity) is refused, so the bytes counted against the cap are the bytes kept.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

// The body cap of a request that sets none: room for any JSON or XML answer the game reads.
inline constexpr size_t kDefaultMaxResponseBytes = 64u << 10;
// The cap on all header lines of one reply together (interim replies included).
inline constexpr size_t kMaxResponseHeaderBytes = 64u << 10;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpFields headers;  // sent in this order
    // Form fields: when not empty they are the body, url-encoded in this order, with the
    // content type "application/x-www-form-urlencoded" (unless a header sets another).
    HttpFields form;
    std::string body;  // sent as is when there are no form fields
    // Seconds for the whole transfer; unset takes the default (Http::setDefaults), 0 is none.
    std::optional<double> timeoutSeconds;
    // PEM file of trusted certificate authorities; unset takes the default, empty means the
    // system store.
    std::optional<std::string> caFile;
    // Largest accepted response body in bytes; a larger reply fails ("response larger than N
    // bytes") and its transfer stops at the cap. 0 accepts only an empty body.
    size_t maxResponseBytes = kDefaultMaxResponseBytes;
};

struct HttpResponse {
    bool ok = false;     // a complete HTTP response arrived (whatever its status)
    long status = 0;     // HTTP status, 0 without a response
    std::string body;    // the body bytes
    HttpFields headers;  // response headers of the final response, names as sent
    // Transport error text when !ok (a cap, a refused encoding, TLS, time-out, ...);
    // "HTTP <status>" for an error status, with a note for a redirect that was not followed.
    std::string error;
    // The request went out to the server: false when no connection was made (the server
    // never saw it), true when it failed later (it may have acted on it).
    bool requestSent = false;

    // A response arrived and its status is 2xx (a redirect is not followed, so it fails).
    bool succeeded() const { return ok && status >= 200 && status < 300; }
    std::span<const uint8_t> bytes() const {
        return {reinterpret_cast<const uint8_t*>(body.data()), body.size()};
    }
    // First header of that name (case-insensitive), or empty.
    std::string header(std::string_view name) const;
};

struct HttpDefaults {
    double timeoutSeconds = 0;  // 0: none
    std::string caFile;         // empty: the system store
};

class HttpTransfer;

// A request in flight or done. Move-only; destroying it before completion cancels the
// transfer. detach() lets the transfer run to its end (the callback still runs) without it.
class HttpHandle {
public:
    HttpHandle() = default;
    HttpHandle(HttpHandle&&) noexcept = default;
    HttpHandle& operator=(HttpHandle&& other) noexcept;
    HttpHandle(const HttpHandle&) = delete;
    HttpHandle& operator=(const HttpHandle&) = delete;
    ~HttpHandle();

    bool valid() const { return transfer_ != nullptr; }
    bool done() const;                     // finished, failed or cancelled
    const HttpResponse& response() const;  // meaningful once done()
    void cancel();                         // stops it now; the callback will not run
    void detach();                         // keep it running on its own

private:
    friend class Http;
    explicit HttpHandle(std::shared_ptr<HttpTransfer> t) : transfer_(std::move(t)) {}
    std::shared_ptr<HttpTransfer> transfer_;
};

class Http {
public:
    using Callback = std::function<void(const HttpResponse&)>;

    // Starts a request. A request that cannot start (bad address, unsupported scheme) is
    // done at once; its failure is delivered by the next poll() like any other.
    static HttpHandle send(HttpRequest request, Callback onDone = {});

    // Advances every transfer without blocking (or waiting up to waitMs for activity first),
    // then runs the callbacks of the transfers that finished, in the order they finished.
    static void poll(int waitMs = 0);

    static size_t inFlight();

    // Defaults for requests that leave timeout or CA file unset (from the settings file).
    static void setDefaults(HttpDefaults defaults);
    static HttpDefaults defaults();
};

}  // namespace platform
