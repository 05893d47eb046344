// The HTTP client behind net_http_get: one GET through libcurl with the user
// agent "HOSHIKU", a direct connection (no proxy, whatever the environment
// says) and connect and total time-outs. Nothing of the response's body is
// read: a request counts as delivered once the complete head of a final
// (not 1xx) response has arrived within the total time-out, whatever the
// status. A time-out, a head cut off or only 1xx heads count as failures.
#include <curl/curl.h>

#include <mutex>

#include "platform/common/http.h"

namespace {

std::once_flag g_curl_once;
bool g_curl_ready = false;

// The body is never read: the transfer stops at its first byte.
size_t refuse_body(char*, size_t, size_t, void*) { return 0; }

struct HeadWatch {
    CURL* curl = nullptr;
    bool final_head_complete = false;  // set only by watch_head
};

bool is_blank_line(const char* line, size_t n) {
    return (n == 2 && line[0] == '\r' && line[1] == '\n') || (n == 1 && line[0] == '\n');
}

// Stops the transfer once the head of a final (not 1xx) response is in,
// marking that it arrived. curl hands over whole header lines only, so the
// blank line is seen only when the head is complete.
size_t watch_head(char* line, size_t size, size_t count, void* user) {
    size_t n = size * count;
    auto* watch = static_cast<HeadWatch*>(user);
    if (is_blank_line(line, n)) {
        long status = 0;
        curl_easy_getinfo(watch->curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200) {
            watch->final_head_complete = true;
            return 0;
        }
    }
    return n;
}

}  // namespace

int curl_http_get(const char* url, int connect_timeout_ms, int total_timeout_ms) {
    if (!url || !*url) return -1;
    std::call_once(g_curl_once, [] { g_curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    if (!g_curl_ready) return -1;
    if (connect_timeout_ms < 1) connect_timeout_ms = 1;
    if (total_timeout_ms < connect_timeout_ms) total_timeout_ms = connect_timeout_ms;

    CURL* curl = curl_easy_init();
    if (!curl) return -1;
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "HOSHIKU");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout_ms));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(total_timeout_ms));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, refuse_body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, watch_head);
    HeadWatch watch;
    watch.curl = curl;
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &watch);

    // Our own stop after the head shows as a write error; whatever else
    // happened (a time-out, a closed connection, an endless run of 1xx
    // heads), only the mark tells that a complete final head arrived.
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return watch.final_head_complete ? 0 : -1;
}
