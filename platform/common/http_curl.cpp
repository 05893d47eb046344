// The HTTP client behind net_http_get: one GET through libcurl with the user
// agent "HOSHIKU", a direct connection (no proxy, whatever the environment
// says) and connect and total time-outs. Nothing of the response is read: a
// request counts as delivered once the server has answered with a status
// line, whatever the status.
#include <curl/curl.h>

#include <mutex>

#include "platform/common/http.h"

namespace {

std::once_flag g_curl_once;
bool g_curl_ready = false;

// The body is never read: the transfer stops at its first byte.
size_t refuse_body(char*, size_t, size_t, void*) { return 0; }

// Stops the transfer once the head of a final (not 1xx) response is in.
size_t watch_head(char*, size_t size, size_t count, void* user) {
    size_t n = size * count;
    if (n <= 2) {  // the blank line that ends a response head
        long status = 0;
        curl_easy_getinfo(static_cast<CURL*>(user), CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200) return 0;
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
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, curl);

    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // Stopping after the head shows as a write error; what counts is that a
    // status line arrived.
    return rc == CURLE_OK || status > 0 ? 0 : -1;
}
