/*
 * Keeps the ranking service's host and request guard as strings, checked at build time by
 * static_asserts and at run time by the setters, and builds every request address from them.
 * ranking_base_url joins the current host to a fixed path. The player, stage and page addresses
 * add to that base, and the stage address percent-encodes its two free-text fields. A change to
 * the host or guard affects only addresses built after it.
 */
#include "home/ranking_client.h"

#include <cstdio>
#include <cstring>

#ifndef RANKING_HOST
#define RANKING_HOST "localhost"
#endif
#ifndef RANKING_GUARD
#define RANKING_GUARD "1000"
#endif

namespace {

// The one character set that both the build check and ranking_set_host accept. It has no '/', '?',
// '@' or space, so a host cannot carry a path or query into the base address.
constexpr bool is_host_char(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == ':' || c == '[' || c == ']';
}

constexpr bool build_guard_ok(const char* g) {
    for (int i = 0; i < 4; ++i)
        if (g[i] < '0' || g[i] > '9') return false;
    return g[4] == '\0';
}
// Evaluated at compile time, so a build whose RANKING_GUARD is not four digits fails to compile.
static_assert(build_guard_ok(RANKING_GUARD), "RANKING_GUARD must be exactly four decimal digits");

constexpr bool build_host_ok(const char* h) {
    if (h[0] == '\0') return false;
    for (; *h != '\0'; ++h)
        if (!is_host_char(static_cast<unsigned char>(*h))) return false;
    return true;
}
static_assert(build_host_ok(RANKING_HOST),
              "RANKING_HOST must be a non-empty host with an optional :port: letters, digits, '-', '.', ':', '[', ']'");

std::string g_ranking_host = RANKING_HOST;
std::string g_ranking_guard = RANKING_GUARD;

}  // namespace

bool ranking_set_host(const char* host)
{
    if (host == nullptr || host[0] == '\0') return false;
    for (const char* p = host; *p != '\0'; ++p)
        if (!is_host_char(static_cast<unsigned char>(*p))) return false;
    // Reached only after every character has passed, so a refused host leaves the previous one in
    // place.
    g_ranking_host = host;
    return true;
}

bool ranking_set_guard(const char* guard)
{
    if (guard == nullptr || std::strlen(guard) != 4) return false;
    for (int i = 0; i < 4; ++i)
        if (guard[i] < '0' || guard[i] > '9') return false;
    g_ranking_guard = guard;
    return true;
}

// These pointers stay valid only until the matching setter replaces the string.
const char* ranking_host() { return g_ranking_host.c_str(); }
const char* ranking_guard() { return g_ranking_guard.c_str(); }

std::string ranking_base_url()
{
    return "http://" + g_ranking_host + "/pontaroku/hoshiku/";
}

std::string ranking_player_url(int player_id)
{
    // With guard 1000 and player 42, the address ends in people.cgi?1000&42.
    return ranking_base_url() + "people.cgi?" + g_ranking_guard + "&" + std::to_string(player_id);
}

std::string ranking_stage_url(int stage, int player_id, const char* handle_name,
                              const char* account, int best_time_ms)
{
    std::string url = ranking_base_url() + "ranking.cgi?" + g_ranking_guard;
    url += "&" + std::to_string(stage);
    url += "&" + std::to_string(player_id);
    url += "&" + ranking_percent_encode(handle_name);
    // An empty account encodes to nothing, which leaves two '&' separators side by side.
    url += "&" + ranking_percent_encode(account);
    url += "&" + std::to_string(best_time_ms);
    return url;
}

std::string ranking_page_url() { return ranking_base_url() + "index.html"; }

std::string ranking_percent_encode(const char* text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    if (text == nullptr) return out;
    // Reading unsigned keeps bytes above 0x7F positive, so c >> 4 indexes kHex within range: byte
    // 0xE3 gives %E3 and a space gives %20.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        unsigned char c = *p;
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

bool ranking_name_is_valid(const char* text)
{
    if (text == nullptr) return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        unsigned char c = *p;
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}
