// Path normalisation, the walk's splitting, wildcard matching and search
// names on any text.
#include <cstring>
#include <string>

#include "archive/routed.h"
#include "common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs up to three times the capacity still run, so results past the capacity are tested.
    if (size > 3 * static_cast<size_t>(kPathCapacity)) return 0;  // past the capacity, and no further
    std::string all(reinterpret_cast<const char*>(data), size);
    // The input splits at its first NUL into the path and the pattern. c_str() also cuts the
    // pattern at any later NUL.
    const size_t cut = all.find('\0');
    const std::string first = all.substr(0, cut);
    const std::string second = cut == std::string::npos ? std::string() : all.substr(cut + 1).c_str();

    static char out[kPathCapacity];
    // Filling with 0x7F leaves no zero byte that the call did not write itself.
    std::memset(out, 0x7F, sizeof out);
    int r = normalize_full_path(out, first.c_str());
    FUZZ_CHECK(r == 0 || r == -1);
    if (r == 0) {
        FUZZ_CHECK(std::strlen(out) < sizeof out);
        FUZZ_CHECK(out[0] == '\\' || out[0] == '/');
        // A successful result has no ASCII lowercase letter, except a byte right after one of 0x80
        // or above.
        for (const char* p = out; *p; ++p) FUZZ_CHECK(!(*p >= 'a' && *p <= 'z') || (p > out && (unsigned char)p[-1] >= 0x80));
    }

    Archive a;
    archive_reset(&a);
    for (int cs = 0; cs <= 4; ++cs) {
        a.char_set = cs;
        r = match_wildcard(first.c_str(), second.c_str(), &a);
        FUZZ_CHECK(r == 0 || r == -1);
        // A lone "*" must match any name in any character set.
        if (second == "*") FUZZ_CHECK(r == 0);
        static char name[kPathCapacity], dir[kPathCapacity];
        split_dir_and_name(first.c_str(), &a, name, dir);
        FUZZ_CHECK(std::strlen(name) < sizeof name && std::strlen(dir) < sizeof dir);
        SearchName sn;
        int n = -1;
        make_search_name(first.c_str(), &sn, &a, &n);
        // n counts the input characters consumed, so it can never exceed the input's length.
        FUZZ_CHECK(n >= 0 && static_cast<size_t>(n) <= first.size());
        FUZZ_CHECK(sn.length == 0 || sn.length * 4u <= sizeof sn.name);
    }
    return 0;
}
