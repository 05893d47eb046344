// The ranking service client: where the service lives, how its request
// addresses are composed, and the checks on the names the player enters.
#pragma once

#include <string>

// Time-outs of one ranking request, in milliseconds.
constexpr int kRankingConnectTimeoutMs = 3000;
constexpr int kRankingTotalTimeoutMs = 5000;

// The service's host (a name or address, optionally ":port") and its
// four-digit request guard. Both start from the build settings
// RANKING_HOST and RANKING_GUARD and may be changed at run time (tests
// point them at a local server). A guard that is not exactly four decimal
// digits is refused and the old one kept; an empty host, or one holding a
// character that could change the address's meaning, is refused likewise.
bool ranking_set_host(const char* host);
bool ranking_set_guard(const char* guard);
const char* ranking_host();
const char* ranking_guard();

// "http://" + host + "/pontaroku/hoshiku/".
std::string ranking_base_url();
// base + "people.cgi?" + guard + "&" + player id.
std::string ranking_player_url(int player_id);
// base + "ranking.cgi?" + guard + "&" + stage + "&" + player id + "&" +
// name + "&" + account + "&" + best time; name and account percent-encoded.
std::string ranking_stage_url(int stage, int player_id, const char* handle_name,
                              const char* account, int best_time_ms);
// base + "index.html".
std::string ranking_page_url();

// Every byte other than A-Z, a-z, 0-9, '-', '.', '_' and '~' becomes '%'
// and two upper-case hexadecimal digits.
std::string ranking_percent_encode(const char* text);

// A name typed on the ranking screen: only A-Z, a-z, 0-9 and '_'. The
// empty text passes.
bool ranking_name_is_valid(const char* text);
