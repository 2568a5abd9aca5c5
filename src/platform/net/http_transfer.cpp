/*
 * Runs an HTTP exchange through libcurl and passes the answer to the caller's callbacks.
 * PlatformHttp_Open sets up one cookie share for the process; PlatformHttp_Perform makes a fresh
 * easy handle for each exchange, configures it and blocks until the transfer ends. Meanwhile
 * libcurl calls OnHeader and OnBody with a pointer to the Exchange on Perform's stack. Header
 * lines collect there and reach the sink just before the first body bytes, or after the transfer
 * when no body came. Perform reads the share without taking the open lock, so Open must have
 * finished first.
 */
#include "platform/net/http_transfer.h"

#include "platform/net/tls_trust.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstring>
#include <mutex>

namespace {

constexpr const char* kUserAgent = "Kelvane HTTP";
constexpr long kMaxRedirects = 10;
// Bounds the connection phase alone; no limit is set on the whole transfer.
constexpr long kConnectTimeoutSeconds = 60;

std::mutex s_openLock;
CURLSH* s_share = nullptr; // the cookie store of the process
// One mutex for each kind of shared data, indexed by the value libcurl passes to the lock
// callbacks.
std::mutex s_shareLocks[CURL_LOCK_DATA_LAST];

// The access argument is ignored: a plain mutex makes readers exclude each other as well as
// writers.
void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    s_shareLocks[data].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void*) {
    s_shareLocks[data].unlock();
}

// Whether the header text has a line for name (any case).
bool HasHeader(const char* text, const char* name) {
    const size_t length = std::strlen(name);
    for (const char* line = text; *line != '\0';) {
        // The colon must follow the name directly, so "Accept" does not match "Accept-Encoding:
        // gzip", where the character at index 6 is '-'. That index is read only after the name has
        // matched, so it stays within the text.
        if (strncasecmp(line, name, length) == 0 && line[length] == ':') return true;
        const char* end = std::strpbrk(line, "\r\n");
        if (end == nullptr) break;
        line = end + std::strspn(end, "\r\n");
    }
    return false;
}

class HeaderList {
  public:
    ~HeaderList() { curl_slist_free_all(m_list); }
    void Add(const std::string& line) {
        // A failed append returns null and leaves the old list intact, so the list is kept and
        // just this line is dropped.
        if (curl_slist* grown = curl_slist_append(m_list, line.c_str()); grown != nullptr) m_list = grown;
    }
    // Every non-empty line of the text.
    void AddLines(const char* text) {
        while (*text != '\0') {
            const size_t length = std::strcspn(text, "\r\n");
            if (length > 0) Add(std::string(text, length));
            text += length;
            text += std::strspn(text, "\r\n");
        }
    }
    curl_slist* Get() const { return m_list; }

  private:
    curl_slist* m_list = nullptr;
};

// The address to fetch: an "http" address whose port is 443 becomes "https".
std::string EffectiveUrl(const char* url) {
    std::string result = url;
    CURLU* parts = curl_url();
    if (parts == nullptr) return result;
    char* scheme = nullptr;
    char* port = nullptr;
    if (curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_PORT, &port, 0) == CURLUE_OK && strcasecmp(scheme, "http") == 0 &&
        std::strcmp(port, "443") == 0 && curl_url_set(parts, CURLUPART_SCHEME, "https", 0) == CURLUE_OK) {
        char* secure = nullptr;
        if (curl_url_get(parts, CURLUPART_URL, &secure, 0) == CURLUE_OK) result = secure;
        curl_free(secure);
    }
    curl_free(scheme);
    curl_free(port);
    curl_url_cleanup(parts);
    return result;
}

// The state of one transfer, shared by Perform and the libcurl callbacks. It borrows the handle
// and the sink, which must both outlive the transfer.
struct Exchange {
    CURL* handle = nullptr;
    const PlatformHttpSink* sink = nullptr;
    std::string raw; // header lines of the response being read
    bool delivered = false;
    bool stoppedBySink = false;

    void DeliverHeaders() {
        if (delivered) return;
        // Set before the sink is called, so later body pieces and the final call in Perform do not
        // announce the headers again.
        delivered = true;
        long status = 0;
        // Stays -1 when the response announces no length.
        curl_off_t length = -1;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (sink->headers != nullptr)
            sink->headers(sink->context, static_cast<int32_t>(status), static_cast<int64_t>(length), raw);
    }
};

size_t OnHeader(char* bytes, size_t size, size_t count, void* context) {
    auto* exchange = static_cast<Exchange*>(context);
    const size_t length = size * count;
    // Each response (an interim one, a redirect, the final one) starts with its status line.
    if (length >= 5 && std::memcmp(bytes, "HTTP/", 5) == 0) exchange->raw.clear();
    // The bytes are not null-terminated, hence the explicit length here and the size test before
    // the comparison above.
    exchange->raw.append(bytes, length);
    return length;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* context) {
    auto* exchange = static_cast<Exchange*>(context);
    const size_t length = size * count;
    // libcurl does not pass on the bodies of redirects it follows, so the first piece seen here
    // belongs to the response whose lines are in raw.
    exchange->DeliverHeaders();
    if (exchange->sink->body != nullptr &&
        !exchange->sink->body(exchange->sink->context, reinterpret_cast<const uint8_t*>(bytes), length)) {
        exchange->stoppedBySink = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // Any other count would make libcurl abort the transfer. With no body callback the bytes are
    // dropped but still reported as consumed.
    return length;
}

// Whether the method is one word of visible characters: a space or a line end in it would end the request
// line early and send the rest as headers or as another request.
bool MethodIsOneWord(const char* method) {
    if (method == nullptr || *method == '\0') return false;
    // Without the cast, a byte such as 0xC3 would be -61 where char is signed and be refused as a
    // control character; with it, bytes from 0x80 up pass.
    for (const char* at = method; *at != '\0'; ++at)
        if (static_cast<unsigned char>(*at) <= 0x20 || *at == 0x7F) return false;
    return true;
}

void SetMethod(CURL* handle, const PlatformHttpRequest& request) {
    const bool hasBody = request.body != nullptr;
    if (std::strcmp(request.method, "GET") == 0 && !hasBody) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (std::strcmp(request.method, "HEAD") == 0 && !hasBody) {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        return;
    }
    // CUSTOMREQUEST changes just the word in the request line; the body options below still decide
    // how the request is sent. A PUT with a body is thus a libcurl POST that carries the name PUT.
    if (std::strcmp(request.method, "POST") != 0) curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method);
    if (hasBody || std::strcmp(request.method, "POST") == 0) {
        static const char kNothing[] = "";
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodyLength));
        // libcurl keeps this pointer without copying, so the body must stay valid until the
        // transfer ends.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, hasBody ? static_cast<const void*>(request.body) : kNothing);
    }
}

} // namespace

bool PlatformHttp_Open(std::string* error) {
    std::lock_guard<std::mutex> hold(s_openLock);
    if (s_share != nullptr) return true;
    const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
        if (error != nullptr) *error = curl_easy_strerror(code);
        return false;
    }
    CURLSH* share = curl_share_init();
    if (share == nullptr || curl_share_setopt(share, CURLSHOPT_LOCKFUNC, LockShare) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockShare) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
        if (share != nullptr) curl_share_cleanup(share);
        if (error != nullptr) *error = "the cookie store could not be made";
        return false;
    }
    // Published only once the locks and the cookie sharing are in place. After a failure it stays
    // null, so a later call tries again.
    s_share = share;
    return true;
}

// Both stage and error must be non-null, unlike the error of Open, since failures write to them
// unchecked.
bool PlatformHttp_Perform(const PlatformHttpRequest& request, const PlatformHttpSink& sink,
                          PlatformHttpStage* stage, std::string* error) {
    if (!MethodIsOneWord(request.method)) {
        *stage = PlatformHttpStage::Send;
        *error = "the method is not one word";
        return false;
    }
    CURL* handle = curl_easy_init();
    if (handle == nullptr) {
        *stage = PlatformHttpStage::Send;
        *error = "no transfer handle";
        return false;
    }
    const std::string url = EffectiveUrl(request.url);
    char reason[CURL_ERROR_SIZE] = {};
    Exchange exchange;
    exchange.handle = handle;
    exchange.sink = &sink;

    HeaderList headers;
    const char* text = request.headerText != nullptr ? request.headerText : "";
    headers.AddLines(text);
    // In libcurl's list a name with nothing after the colon removes the header libcurl would add
    // itself. A line from the caller's own text takes precedence over these defaults.
    if (!HasHeader(text, "Expect")) headers.Add("Expect:");
    if (!request.acceptAny && !HasHeader(text, "Accept")) headers.Add("Accept:");
    if (request.formBody) {
        if (!HasHeader(text, "Content-Type")) headers.Add("Content-Type: application/x-www-form-urlencoded");
    } else if (request.body != nullptr && !HasHeader(text, "Content-Type")) {
        // Removes the form type that libcurl would otherwise claim for any posted body.
        headers.Add("Content-Type:");
    }

    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Keeps libcurl from using signals for its timeouts, which do not mix with exchanges run on
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    // Null sends no Accept-Encoding and turns off decoding, so the sink gets the body bytes as the
    // server encoded them.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.Get());
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string authorities = PlatformTls_CaFile();
    // With no path given, libcurl's own default authorities stay in use.
    if (!authorities.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, authorities.c_str());
    if (!request.noCookies && s_share != nullptr) {
        curl_easy_setopt(handle, CURLOPT_SHARE, s_share);
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    }
    SetMethod(handle, request);

    const CURLcode code = curl_easy_perform(handle);
    // One received header line is enough to count as answered, which decides between the Read and
    // Send stages below.
    const bool answered = !exchange.raw.empty();
    // Covers answers without a body, such as one to HEAD; it does nothing when OnBody has already
    // delivered the headers.
    if (answered && !exchange.stoppedBySink) exchange.DeliverHeaders();
    curl_easy_cleanup(handle);
    // On success stage and error are left untouched. On failure the detailed text in reason is
    // preferred to libcurl's general one for the code.
    if (code == CURLE_OK) return true;
    *stage = answered ? PlatformHttpStage::Read : PlatformHttpStage::Send;
    *error = reason[0] != '\0' ? reason : curl_easy_strerror(code);
    return false;
}
