/*
 * Runs HTTP requests on one shared libcurl multi handle. Http::send() builds a transfer,
 * configures its curl handle and adds it to the active map, or queues it as failed; Http::poll()
 * then drives the transfers, during which curl hands header lines and body bytes to onHeader and
 * onBody, and finally runs the callbacks. A transfer is shared between the client and the caller's
 * HttpHandle, so either may let go first. Nothing here takes a lock, so calls must come from one
 * thread.
 */
#include "platform/io/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <map>

#include "platform/base/form.h"
#include "platform/base/strings.h"

namespace platform {

namespace {

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Shared by onBody and complete(), so a reply over the cap reads the same whether its length was
// declared or found while reading.
std::string tooLargeText(size_t cap) { return "response larger than " + std::to_string(cap) + " bytes"; }

}  // namespace

class HttpMulti;

// One request: its curl handle, what it sends, what came back, and where it stands.
class HttpTransfer {
public:
    // Active until a result is known, Finishing while the callback is still due, Done once the
    // callback has been taken or the request cancelled. Only a Finishing transfer gets its
    // callback from poll().
    enum class State { Active, Finishing, Done };

    HttpRequest request;
    Http::Callback callback;
    HttpResponse response;
    State state = State::Active;
    // Why a callback of ours stopped the transfer (a cap, a refused encoding); empty otherwise.
    std::string refusal;
    size_t headerBytes = 0;
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<curl_slist, SlistDeleter> headerList;
    // Curl writes into this buffer through a bare pointer, so the transfer must stay at one
    // address while its handle is in use.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Weak, because the client already owns its transfers; a handle that outlives the client finds
    // nothing to lock and skips the removal.
    std::weak_ptr<HttpMulti> owner;

    void cancel();
};

class HttpMulti {
public:
    HttpMulti() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
    }
    ~HttpMulti() {
        // Each easy handle leaves the multi handle before clear() may free it, and the multi
        // handle is cleaned up last, the order libcurl asks for.
        for (auto& [easy, transfer] : active_) curl_multi_remove_handle(multi_, easy);
        active_.clear();
        curl_multi_cleanup(multi_);
    }
    HttpMulti(const HttpMulti&) = delete;
    HttpMulti& operator=(const HttpMulti&) = delete;

    void start(const std::shared_ptr<HttpTransfer>& t) {
        if (curl_multi_add_handle(multi_, t->easy.get()) != CURLM_OK) {
            fail(t, "cannot start the transfer");
            return;
        }
        active_[t->easy.get()] = t;
    }

    // A request that never reached the network: delivered by the next poll().
    void fail(const std::shared_ptr<HttpTransfer>& t, std::string error) {
        t->response.ok = false;
        t->response.error = std::move(error);
        // Finishing rather than Done: HttpHandle::done() stays false until poll() delivers the
        // failure.
        t->state = HttpTransfer::State::Finishing;
        pending_.push_back(t);
    }

    // Does nothing for a transfer that is not in the map, such as a failed start or one already
    // completed. The erase drops only the map's reference; the handle that cancels holds another.
    void remove(HttpTransfer& t) {
        if (!t.easy) return;
        auto it = active_.find(t.easy.get());
        if (it == active_.end()) return;
        curl_multi_remove_handle(multi_, t.easy.get());
        active_.erase(it);
    }

    void poll(int waitMs) {
        // Without active transfers curl_multi_poll would simply sleep for the whole wait, so it is
        // skipped.
        if (waitMs > 0 && !active_.empty()) curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr);
        int running = 0;
        curl_multi_perform(multi_, &running);

        std::vector<std::shared_ptr<HttpTransfer>> finished;
        // Failed starts are delivered ahead of the transfers that end in this call. The swap
        // leaves pending_ empty, so a request that fails to start inside a callback waits for the
        // next poll().
        finished.swap(pending_);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = active_.find(msg->easy_handle);
            if (it == active_.end()) continue;
            // A copy of the pointer keeps the transfer alive after its map entry is erased below.
            auto t = it->second;
            // The message and its result are valid only until the handle is removed from the multi
            // handle, so they are read first.
            complete(*t, msg->data.result);
            curl_multi_remove_handle(multi_, msg->easy_handle);
            active_.erase(it);
            t->state = HttpTransfer::State::Finishing;
            finished.push_back(std::move(t));
        }
        // Callbacks last: they may start, cancel or drop any request, including these.
        for (auto& t : finished) {
            if (t->state != HttpTransfer::State::Finishing) continue;  // cancelled meanwhile
            t->state = HttpTransfer::State::Done;
            // The curl handle goes before the header list it still points to.
            t->easy.reset();
            t->headerList.reset();
            // The state is already Done and the callback is moved to a local, so the callback may
            // destroy its own handle: cancel() then returns at once. What it captured is released
            // when the local goes out of scope.
            if (auto cb = std::move(t->callback)) cb(t->response);
        }
    }

    // Failed starts waiting in pending_ are not counted.
    size_t inFlight() const { return active_.size(); }
    HttpDefaults defaults;

private:
    static void complete(HttpTransfer& t, CURLcode result) {
        long status = 0;
        curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
        t.response.status = status;
        long sentBytes = 0;
        curl_easy_getinfo(t.easy.get(), CURLINFO_REQUEST_SIZE, &sentBytes);
        // Stays false when curl issued no request bytes, for instance after a refused connection.
        t.response.requestSent = sentBytes > 0;
        if (result == CURLE_OK) {
            // A 404 is still ok, as a whole response arrived, but carries "HTTP 404" as its error;
            // succeeded() is what checks for 2xx.
            t.response.ok = true;
            if (status >= 300 && status < 400)
                t.response.error = "HTTP " + std::to_string(status) + ": redirects are not followed";
            else if (status >= 400) t.response.error = "HTTP " + std::to_string(status);
            return;
        }
        t.response.ok = false;
        // A failed transfer may have received part of its body; callers never get that part.
        t.response.body.clear();
        // Our own reason comes first: when a callback stops the transfer, curl itself knows only
        // that a write failed.
        if (!t.refusal.empty()) t.response.error = t.refusal;
        else if (result == CURLE_FILESIZE_EXCEEDED)
            t.response.error = tooLargeText(t.request.maxResponseBytes);
        else if (t.errorBuffer[0]) t.response.error = t.errorBuffer;
        else t.response.error = curl_easy_strerror(result);
    }

    CURLM* multi_ = nullptr;
    std::map<CURL*, std::shared_ptr<HttpTransfer>> active_;
    std::vector<std::shared_ptr<HttpTransfer>> pending_;
};

namespace {

std::shared_ptr<HttpMulti>& multiInstance() {
    static std::shared_ptr<HttpMulti> instance = std::make_shared<HttpMulti>();
    return instance;
}

// A header value as a log line may show it: short and without control characters.
std::string shownValue(std::string_view value) {
    if (value.size() > 40 || hasControlCharacters(value)) return "an unreadable value";
    return "\"" + std::string(value) + "\"";
}

// Compression is never asked for; "identity" (or nothing) is the only coding taken.
bool isCompressed(std::string_view codings) {
    while (!codings.empty() && (codings.back() == ' ' || codings.back() == '\t')) codings.remove_suffix(1);
    // "gzip" and "identity, gzip" count as compressed; "identity" followed by blanks does not.
    return !codings.empty() && !equalsNoCase(codings, "identity");
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpTransfer*>(user);
    size_t n = size * count;
    size_t cap = t->request.maxResponseBytes;
    // Subtracting cannot wrap, since the body is never longer than the cap. With a cap of 65536
    // and 65000 bytes held, 536 fit; a chunk of 537 is refused whole. A cap of 0 refuses the first
    // byte.
    if (n > cap - t->response.body.size()) {  // the body never exceeds the cap
        t->refusal = tooLargeText(cap);
        return 0;  // anything but n aborts the transfer
    }
    t->response.body.append(data, n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpTransfer*>(user);
    size_t n = size * count;
    // The count is not reset at a new status line, so a run of interim replies shares one
    // allowance.
    t->headerBytes += n;
    if (t->headerBytes > kMaxResponseHeaderBytes) {
        t->refusal = "response headers larger than " + std::to_string(kMaxResponseHeaderBytes) + " bytes";
        return 0;
    }
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        t->response.headers.clear();  // a new response (after an interim reply)
        return n;
    }
    size_t colon = line.find(':');
    // The blank line that ends the headers has no colon and is passed over here.
    if (colon == std::string_view::npos) return n;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    std::string_view name = line.substr(0, colon);
    if (equalsNoCase(name, "Content-Encoding") && isCompressed(value)) {
        t->refusal = "compressed response refused (Content-Encoding " + shownValue(value) + ")";
        return 0;
    }
    t->response.headers.emplace_back(std::string(name), std::string(value));
    return n;
}

bool hasHeader(const HttpFields& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (equalsNoCase(n, name)) return true;
    return false;
}

// Sets up the curl handle; an error text when the request cannot be made.
std::string configure(HttpTransfer& t, const HttpDefaults& defaults) {
    const HttpRequest& r = t.request;
    if (!startsWithNoCase(r.url, "http://") && !startsWithNoCase(r.url, "https://"))
        return "unsupported address (only http and https): " + r.url;
    t.easy.reset(curl_easy_init());
    CURL* e = t.easy.get();
    if (!e) return "cannot create a transfer";
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    if (curl_easy_setopt(e, CURLOPT_URL, r.url.c_str()) != CURLE_OK) return "bad address: " + r.url;
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is the server's answer, never a second request: a form is not sent elsewhere.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // No Accept-Encoding and nothing decoded: the body bytes counted are the bytes received.
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string& ca = r.caFile ? *r.caFile : defaults.caFile;
    if (!ca.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
    double timeout = r.timeoutSeconds ? *r.timeoutSeconds : defaults.timeoutSeconds;
    // Curl reads 0 ms as no limit, so a tiny time-out is raised to 1: 0.0004 s would otherwise be
    // cut to 0 and never expire.
    if (timeout > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(timeout * 1000.0)));
    // Curl also takes 0 as no limit here, so a cap of 0 is left to onBody.
    if (r.maxResponseBytes)  // a declared length over the cap fails before the body is read
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxResponseBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);

    std::string body = r.form.empty() ? r.body : formEncode(r.form);
    bool hasBody = !r.form.empty() || !r.body.empty();
    if (r.method == "GET" && !hasBody) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (r.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        // Setting post fields turns the request into a POST; the custom verb below then renames
        // it, so a PUT with a body is sent as PUT. A DELETE without a body skips this and only
        // changes the verb.
        if (r.method == "POST" || hasBody) {
            // The size must be set before the copy, or curl would measure the text itself and stop
            // at the first zero byte. The copy is needed because `body` is a local.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.c_str());
        }
        if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }

    curl_slist* list = nullptr;
    auto add = [&](const std::string& line) {
        // A failed append returns null and leaves the list as it was, so the old head is kept and
        // still gets freed.
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next) list = next;
    };
    for (const auto& [name, value] : r.headers)
        add(value.empty() ? name + ";" : name + ": " + value);  // "Name;" sends an empty value
    if (!r.form.empty() && !hasHeader(r.headers, "Content-Type"))
        add("Content-Type: application/x-www-form-urlencoded");
    if (!hasHeader(r.headers, "Expect")) add("Expect:");  // no 100-continue round trip
    // The transfer owns the list because curl does not copy it; it must last as long as the
    // transfer runs.
    t.headerList.reset(list);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
    return {};
}

}  // namespace

void HttpTransfer::cancel() {
    // Also covers a cancel from inside the request's own callback: the response it is reading
    // stays untouched.
    if (state == State::Done) return;
    if (auto m = owner.lock()) m->remove(*this);
    // Done makes poll() skip a transfer it has already collected, so one callback can cancel
    // another that finished in the same poll().
    state = State::Done;
    callback = nullptr;
    response.ok = false;
    response.error = "cancelled";
    easy.reset();
    headerList.reset();
}

std::string HttpResponse::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (equalsNoCase(n, name)) return v;
    return {};
}

HttpHandle& HttpHandle::operator=(HttpHandle&& other) noexcept {
    if (this != &other) {
        // The request held so far is stopped before the new one is taken over; a plain move would
        // let it run on.
        cancel();
        transfer_ = std::move(other.transfer_);
    }
    return *this;
}

HttpHandle::~HttpHandle() { cancel(); }

bool HttpHandle::done() const { return !transfer_ || transfer_->state == HttpTransfer::State::Done; }

const HttpResponse& HttpHandle::response() const {
    // Stands in for an empty handle, so the reference returned is valid even without a transfer.
    static const HttpResponse none{false, 0, {}, {}, "no request"};
    return transfer_ ? transfer_->response : none;
}

void HttpHandle::cancel() {
    // The transfer is kept, so response() reports "cancelled" afterwards.
    if (transfer_) transfer_->cancel();
}

// Drops only this reference; the client's map or pending list keeps the transfer until its
// callback has run.
void HttpHandle::detach() { transfer_.reset(); }

HttpHandle Http::send(HttpRequest request, Callback onDone) {
    auto& multi = multiInstance();
    auto t = std::make_shared<HttpTransfer>();
    t->request = std::move(request);
    t->callback = std::move(onDone);
    t->owner = multi;
    std::string error = configure(*t, multi->defaults);
    if (!error.empty()) {
        t->easy.reset();
        multi->fail(t, std::move(error));
    } else {
        multi->start(t);
    }
    return HttpHandle(t);
}

void Http::poll(int waitMs) {
    auto multi = multiInstance();  // a copy: a callback must not free it under us
    multi->poll(waitMs);
}

size_t Http::inFlight() { return multiInstance()->inFlight(); }

// Defaults are read when a request is sent, so transfers already started keep their settings.
void Http::setDefaults(HttpDefaults defaults) { multiInstance()->defaults = std::move(defaults); }

HttpDefaults Http::defaults() { return multiInstance()->defaults; }

}  // namespace platform
