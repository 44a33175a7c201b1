/*
 * Sends one POST request per call through libcurl and turns the outcome into a ServerResponse or a
 * TransportError. The factories ask() and feedback() pair a build-time address with its limits.
 * send() sets up a fresh handle, hands a Transfer record to two callbacks and blocks until the
 * transfer ends; receive() fills that record with the answer, and progress() watches the
 * cancellation token through it.
 */
#include "core/server/HTTPServerTransport.h"

#include "core/model/CancellationToken.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#ifndef VAROMEL_SERVER_URL
// With no address given at build time the endpoints are empty, hasServer() is false and send()
// throws before it touches libcurl.
#define VAROMEL_SERVER_URL ""
#endif

namespace varomel {

namespace {

// State shared by send() and its two callbacks for one transfer. It lives on send()'s stack and
// borrows the caller's token, which works because curl_easy_perform() runs the callbacks before it
// returns.
struct Transfer {
    std::vector<std::uint8_t> received;
    std::size_t cap = 0;
    bool overCap = false;
    const CancellationToken* cancellation = nullptr;
};

// libcurl delivers the body in pieces of its own choosing, so the cap is checked against the
// running total. With a cap of 16384 and 16000 bytes held, a piece of 384 still fits and one of
// 385 stops the transfer.
size_t receive(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (transfer.received.size() + length > transfer.cap) {
        transfer.overCap = true;
        return CURL_WRITEFUNC_ERROR;  // stops the transfer: nothing more is read
    }
    transfer.received.insert(transfer.received.end(), data, data + length);
    return length;
}

// libcurl calls this many times a second while it waits, so a cancelled token ends the request
// well within a second.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return makes libcurl abort with an error, which send() turns into a
    // TransportError.
    return static_cast<Transfer*>(user)->cancellation->isCancelled() ? 1 : 0;
}

std::string endpoint(const char* path) {
    std::string base = VAROMEL_SERVER_URL;
    // An empty base must stay empty: a bare "/api/ask" would make url_ non-empty and hasServer()
    // true.
    if (base.empty()) return {};
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + path;
}

// This and ListDeleter let unique_ptr free libcurl's objects on each way out of send(), exceptions
// included.
struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

HTTPServerTransport::HTTPServerTransport(std::string url, Limits limits, std::optional<std::filesystem::path> caFile)
    : url_(std::move(url)), limits_(limits), caFile_(std::move(caFile)) {}

HTTPServerTransport HTTPServerTransport::ask() {
    return HTTPServerTransport(askURL(), Limits{.total = std::chrono::seconds(20), .maxReplyBytes = 64 * 1024});
}

HTTPServerTransport HTTPServerTransport::feedback() {
    return HTTPServerTransport(feedbackURL(), Limits{.total = std::chrono::minutes(5),
                                                     .stalled = std::chrono::seconds(60),
                                                     .maxReplyBytes = 16 * 1024});
}

std::string HTTPServerTransport::askURL() { return endpoint("/api/ask"); }
std::string HTTPServerTransport::feedbackURL() { return endpoint("/api/feedback"); }

void HTTPServerTransport::initialize() {
    static std::once_flag once;
    // Threads that arrive during the first call wait here until it is done, so none goes on with
    // the library half set up.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

ServerResponse HTTPServerTransport::send(const std::vector<std::uint8_t>& body, const CancellationToken& cancellation) {
    if (url_.empty()) throw TransportError("no server is configured");
    if (cancellation.isCancelled()) throw TransportError("cancelled");
    initialize();

    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) throw TransportError("the HTTP library could not be set up");
    std::unique_ptr<curl_slist, ListDeleter> headers;
    // The empty "Expect:" keeps libcurl from adding "Expect: 100-continue" to a large body and
    // waiting for the server's go-ahead.
    for (const char* header : {"Content-Type: application/json", "Expect:"}) {
        curl_slist* longer = curl_slist_append(headers.get(), header);
        if (!longer) throw TransportError("out of memory");
        // The list that comes back contains the nodes already owned, so the old pointer is
        // released without freeing; reset() alone would free nodes still in use. When the append
        // fails, the old list is untouched and still freed by its owner.
        headers.release();
        headers.reset(longer);
    }

    Transfer transfer;
    transfer.cap = limits_.maxReplyBytes;
    transfer.cancellation = &cancellation;

    CURL* c = curl.get();
    bool ok = true;
    // Gathers the results of all options, so that a single refused one, such as an option the
    // libcurl in use does not support, stops the request before anything is sent.
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(c, CURLOPT_URL, url_.c_str()));
    // Only HTTPS, also for any redirect (which is not followed anyway): another scheme fails
    // before a connection is made.
    set(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L));
    set(curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
    // The certificate directory is cleared along with setting the file, or certificates found
    // there could be accepted besides the given authority.
    if (caFile_) {
        set(curl_easy_setopt(c, CURLOPT_CAINFO, caFile_->c_str()));
        set(curl_easy_setopt(c, CURLOPT_CAPATH, nullptr));
    }
    set(curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED)));
    set(curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L));
    set(curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L));
    set(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(c, CURLOPT_POST, 1L));
    // Never a null pointer: with none libcurl would read the body from standard input.
    const char* bodyBytes = body.empty() ? "" : reinterpret_cast<const char*>(body.data());
    set(curl_easy_setopt(c, CURLOPT_POSTFIELDS, bodyBytes));
    set(curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())));
    set(curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()));
    set(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, receive));
    set(curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer));
    set(curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L));
    set(curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress));
    set(curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer));
    set(curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count())));
    set(curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.total.count())));
    // libcurl takes this span in whole seconds, so 1500 ms would count as 1 s.
    if (limits_.stalled.count() > 0) {
        // Fewer than one byte a second for the whole span counts as stalled.
        set(curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L));
        set(curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                             static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(limits_.stalled).count())));
    }
    if (!ok) throw TransportError("the HTTP request could not be set up");

    const CURLcode result = curl_easy_perform(c);
    // Must come before the check of the result: the stop made by receive() also shows up as a
    // libcurl error and would otherwise be thrown as if no answer had come.
    if (transfer.overCap) return ServerResponse{0, {}};
    if (result != CURLE_OK) throw TransportError(curl_easy_strerror(result));
    long status = 0;
    if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) status = 0;
    return ServerResponse{static_cast<int>(status), std::move(transfer.received)};
}

}  // namespace varomel
