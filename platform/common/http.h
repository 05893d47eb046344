// The HTTP client behind net_http_get.
#pragma once

// One GET request through libcurl; the body is not read. 0 when the server
// answered, -1 when it could not be reached or did not answer in time.
int curl_http_get(const char* url, int connect_timeout_ms, int total_timeout_ms);
