// The HTTP client behind net_http_get.
#pragma once

// One GET request through libcurl; the body is not read. 0 when the complete
// head of a final (not 1xx) response arrived within the total time-out,
// whatever its status; -1 otherwise (unreachable, a time-out, a head cut off
// or only 1xx heads).
int curl_http_get(const char* url, int connect_timeout_ms, int total_timeout_ms);
