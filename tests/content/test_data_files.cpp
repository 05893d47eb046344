// Every file the game can open exists in the built data tree, opens through
// the kit's file layer, is whole (PNG and Ogg checksums, JPEG markers) and has
// the size and tile layout its draw calls need.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/tables.h"
#include "platform/kit.h"
#include "tests/content/content_fixture.h"
#include "tests/support/data_paths.h"

namespace {

// Checks every game data file at byte level, apart from the game's own loaders. Small parsers walk
// PNG chunks, JPEG markers and Ogg pages, recompute the format checksums where the format has
// them, and report size, alpha or length through Picture and Sound, which carry ok plus an error
// text; be32 reads the big-endian fields PNG stores. load reads bytes through the kit's file layer
// inside the game folder that BuiltGameTest enters. Each test pairs a parser result with what the
// scenes need, and several also call the game's own image and sound loaders on the same paths.
uint32_t be32(const std::vector<unsigned char>& b, size_t i) {
    return (uint32_t(b[i]) << 24) | (uint32_t(b[i + 1]) << 16) | (uint32_t(b[i + 2]) << 8) | b[i + 3];
}

uint32_t crc32_png(const unsigned char* p, size_t n) {
    // Reflected CRC-32 as PNG defines it: start with all ones, take the low bit first, invert at
    // the end.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

uint32_t crc32_ogg(const unsigned char* p, size_t n) {
    // The Ogg page checksum takes the most significant bit first, starts at zero and has no final
    // inversion, unlike the PNG one.
    uint32_t c = 0;
    for (size_t i = 0; i < n; ++i) {
        c ^= uint32_t(p[i]) << 24;
        for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
    }
    return c;
}

// ok is set only when the walk reached a valid end; width and height may be filled even when ok
// stays false.
struct Picture {
    bool ok = false;
    int width = 0, height = 0;
    bool alpha = false;
    std::string error;
};

// Walks the chunks of a PNG, checking each checksum.
Picture read_png(const std::vector<unsigned char>& b) {
    Picture p;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() < 8 || std::memcmp(b.data(), sig, 8) != 0) {
        p.error = "no PNG signature";
        return p;
    }
    size_t i = 8;
    bool ihdr = false, idat = false;
    // Each chunk is length (4), type (4), data (len) and checksum (4), so it spans 12 + len bytes.
    while (i + 12 <= b.size()) {
        uint32_t len = be32(b, i);
        // Written as a subtraction because i + 12 <= size already holds; adding len to i could
        // wrap for a huge length.
        if (len > b.size() - i - 12) {
            p.error = "chunk runs past the end";
            return p;
        }
        const unsigned char* type = &b[i + 4];
        // The checksum covers type and data, len + 4 bytes, and sits right after the data.
        if (crc32_png(type, len + 4) != be32(b, i + 8 + len)) {
            p.error = "chunk checksum fails";
            return p;
        }
        // IHDR data holds width, height, bit depth and color type. The color type sits at data
        // offset 9, i + 17, and 6 (RGBA) or 4 (gray with alpha) mean an alpha channel.
        if (std::memcmp(type, "IHDR", 4) == 0 && len == 13) {
            ihdr = true;
            p.width = int(be32(b, i + 8));
            p.height = int(be32(b, i + 12));
            p.alpha = b[i + 17] == 6 || b[i + 17] == 4;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            idat = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            // IEND has no data, so i + 12 must equal the file size; any trailing byte fails.
            p.ok = ihdr && idat && i + 12 == b.size();
            if (!p.ok) p.error = "missing header or data, or bytes after the end";
            return p;
        }
        i += 12 + len;
    }
    // Reached when the bytes run out before an IEND chunk.
    p.error = "no end chunk";
    return p;
}

// Walks the markers of a JPEG up to its scan; it must also end with EOI.
Picture read_jpeg(const std::vector<unsigned char>& b) {
    Picture p;
    // Checks the start-of-image and end-of-image markers first, so a truncated file fails at once.
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8 || b[b.size() - 2] != 0xFF || b[b.size() - 1] != 0xD9) {
        p.error = "not a whole JPEG";
        return p;
    }
    size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF) break;
        unsigned char m = b[i + 1];
        // A segment length counts its own two bytes but not the marker, hence i += 2 + len.
        size_t len = (size_t(b[i + 2]) << 8) | b[i + 3];
        // Start-of-frame markers C0 to C3 store precision, then height, then width, after the
        // two-byte length.
        if (m >= 0xC0 && m <= 0xC3 && i + 9 <= b.size()) {
            p.height = (b[i + 5] << 8) | b[i + 6];
            p.width = (b[i + 7] << 8) | b[i + 8];
        }
        // The start-of-scan ends the walk; the image data after it is not parsed, only the end
        // marker checked above.
        if (m == 0xDA) {
            p.ok = p.width > 0 && p.height > 0;
            if (!p.ok) p.error = "scan before a frame header";
            return p;
        }
        i += 2 + len;
    }
    // A byte other than FF where a marker should stand, or running out of bytes, ends here.
    p.error = "broken marker chain";
    return p;
}

// seconds holds a length only when ok is true.
struct Sound {
    bool ok = false;
    double seconds = 0;
    std::string error;
};

// Walks the pages of an Ogg Vorbis file, checking each checksum, and gives
// its length from the last granule position.
Sound read_ogg(const std::vector<unsigned char>& b) {
    Sound s;
    size_t i = 0;
    long rate = 0;
    int64_t granule = 0;
    bool last = false;
    while (i < b.size()) {
        // Each page starts with the capture pattern and a 27-byte header whose byte 26 counts the
        // segment table entries.
        if (b.size() - i < 27 || std::memcmp(&b[i], "OggS", 4) != 0) {
            s.error = "page without its capture pattern";
            return s;
        }
        int segments = b[i + 26];
        if (b.size() - i < size_t(27 + segments)) {
            s.error = "short page";
            return s;
        }
        size_t body = 0;
        // The segment sizes add up to the body; a page is header, table and body.
        for (int k = 0; k < segments; ++k) body += b[i + 27 + k];
        size_t page = 27 + segments + body;
        if (b.size() - i < page) {
            s.error = "page runs past the end";
            return s;
        }
        // The checksum is computed with the page's own checksum field, bytes 22 to 25, set to
        // zero, so a copy is zeroed and the input stays intact.
        std::vector<unsigned char> copy(b.begin() + long(i), b.begin() + long(i + page));
        uint32_t stored = copy[22] | (copy[23] << 8) | (copy[24] << 16) | (uint32_t(copy[25]) << 24);
        std::memset(&copy[22], 0, 4);
        if (crc32_ogg(copy.data(), copy.size()) != stored) {
            s.error = "page checksum fails";
            return s;
        }
        const unsigned char* data = &b[i + 27 + segments];
        if (i == 0) {
            // The first page must carry the Vorbis identification packet: type 1, the word vorbis,
            // then version and channels, and the sample rate little-endian at bytes 12 to 15.
            if (body < 16 || data[0] != 1 || std::memcmp(data + 1, "vorbis", 6) != 0) {
                s.error = "first packet is not a Vorbis header";
                return s;
            }
            rate = data[12] | (data[13] << 8) | (data[14] << 16) | (long(data[15]) << 24);
        }
        // The granule position, bytes 6 to 13 little-endian, is overwritten page by page so the
        // last page's value remains.
        granule = 0;
        for (int k = 7; k >= 0; --k) granule = (granule << 8) | b[i + 6 + k];
        // The header flag with value 4 marks the end of stream; only the final page's flag counts.
        last = (b[i + 5] & 4) != 0;
        i += page;
    }
    if (!last || rate <= 0) {
        s.error = "no end of stream";
        return s;
    }
    s.ok = true;
    // The granule counts samples, so 1,323,000 at 44,100 Hz gives 30 s.
    s.seconds = double(granule) / rate;
    return s;
}

std::vector<unsigned char> load(const std::string& path) {
    std::vector<unsigned char> bytes;
    // A failed load is reported but returns an empty vector, which each parser above rejects.
    EXPECT_TRUE(kit_load_file(path.c_str(), bytes)) << path;
    return bytes;
}

bool ends_with(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

class DataFiles : public BuiltGameTest {};

}  // namespace

// file_open returns zero on failure; the handle is closed before the whole file is read again
// through load.
TEST_F(DataFiles, EveryPathOpensThroughTheFileLayer) {
    for (const std::string& path : game_data_paths()) {
        intptr_t f = file_open(path.c_str(), nullptr);
        EXPECT_NE(0, f) << path;
        if (f) file_close(f);
        EXPECT_FALSE(load(path).empty()) << path;
    }
}

TEST_F(DataFiles, TablesAreCodePage932WithCrLf) {
    for (const char* path : {"data/map.csv", "data/monster.csv", "data/item.csv", "data/proof.csv"}) {
        std::vector<unsigned char> b = load(path);
        ASSERT_GE(b.size(), 3u) << path;
        // EF BB BF is the UTF-8 byte-order mark, which the converted tables must not start with.
        EXPECT_FALSE(b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) << path << " starts with a byte-order mark";
        for (size_t i = 0; i < b.size(); ++i) {
            // Every LF must follow a CR and every CR must precede an LF, so lines end only in CR
            // LF.
            if (b[i] == '\n') { EXPECT_TRUE(i > 0 && b[i - 1] == '\r') << path << " has a bare LF at " << i; }
            if (b[i] == '\r') { EXPECT_TRUE(i + 1 < b.size() && b[i + 1] == '\n') << path << " has a bare CR at " << i; }
        }
        // The last line is terminated too.
        EXPECT_EQ('\n', b.back()) << path;
    }
}

TEST_F(DataFiles, PicturesAreWholeWithTheirSizes) {
    struct Expect {
        const char* path;
        int width, height;  // 0: free
        bool square;
    } exact[] = {
        {"data/img/window.png", 48, 48, true},       {"data/img/window2.png", 48, 48, true},
        {"data/img/chara/sora.png", 96, 128, false}, {"data/img/chara/mio.png", 96, 128, false},
        {"data/img/chara/monster.png", 96, 128, false}, {"data/img/face/mio.png", 96, 96, true},
        {"data/img/effect/001.png", 840, 120, false}, {"data/img/effect/002.png", 1200, 240, false},
        {"data/img/effect/003.png", 1800, 180, false}, {"data/img/icon/mode.png", 72, 24, false},
        {"data/img/icon/trophy.png", 72, 24, false}, {"data/img/icon/data.png", 72, 24, false},
        {"data/img/cursour_a.jpg", 20, 20, true},    {"data/img/cursour_b.jpg", 20, 20, true},
        {"data/img/retry.png", 0, 0, true},          {"data/img/return.png", 0, 0, true},
        {"data/img/hnd.png", 0, 0, true},            {"data/img/submit.png", 0, 0, true},
        {"data/img/net_rank.png", 0, 0, true},
    };
    auto check = [](const std::string& path, const Picture& p) {
        EXPECT_TRUE(p.ok) << path << ": " << p.error;
    };
    for (const std::string& path : game_data_paths()) {
        if (ends_with(path, ".png")) {
            Picture p = read_png(load(path));
            check(path, p);
            // Every PNG must have alpha, listed or not.
            EXPECT_TRUE(p.alpha) << path << " is drawn transparent and needs an alpha channel";
            // Pictures in these folders are single square tiles.
            if (path.find("/icon/item") != std::string::npos || path.find("/menu/") != std::string::npos ||
                path.find("/face/") != std::string::npos || path.find("/num/") != std::string::npos) {
                EXPECT_EQ(p.width, p.height) << path;
            }
        } else if (ends_with(path, ".jpg")) {
            check(path, read_jpeg(load(path)));
        }
    }
    // Listed pictures are parsed again for exact sizes; 0 leaves that side free, while square
    // still ties the two sides.
    for (const Expect& e : exact) {
        Picture p = ends_with(e.path, ".png") ? read_png(load(e.path)) : read_jpeg(load(e.path));
        check(e.path, p);
        if (e.width) { EXPECT_EQ(e.width, p.width) << e.path; }
        if (e.height) { EXPECT_EQ(e.height, p.height) << e.path; }
        if (e.square) { EXPECT_EQ(p.width, p.height) << e.path; }
    }
    Picture logo = read_png(load("data/img/top_logo.png"));
    EXPECT_LE(logo.width, 800);
    EXPECT_LE(logo.height, 360) << "the logo must end above the title menu";
    EXPECT_LE(read_png(load("data/img/miss.png")).height, 300) << "the miss picture stands on y 300";
    Picture cutin = read_jpeg(load("data/img/cutin.jpg"));
    // Scaled to 800 wide the height becomes 800 / width * height; a 1000x700 picture gives 560,
    // within the 600-high screen.
    EXPECT_LE(800.0 / cutin.width * cutin.height, 600.0) << "the cut-in, 800 wide, fits the screen";
    for (int w = 1; w <= 6; ++w) {
        Picture map = read_jpeg(load("data/img/map/00" + std::to_string(w) + ".jpg"));
        // Each world map keeps an 8:3 shape within 0.05, such as 1600x600.
        EXPECT_NEAR(8.0 / 3.0, double(map.width) / map.height, 0.05) << "world " << w;
    }
}

TEST_F(DataFiles, SheetsCutIntoTheTilesTheScenesAsk) {
    struct Sheet {
        const char* path;
        int count, nx, ny, w, h;
    } sheets[] = {
        {"data/img/window.png", 9, 3, 3, 16, 16},      {"data/img/window2.png", 9, 3, 3, 16, 16},
        {"data/img/chara/sora.png", 12, 3, 4, 32, 32}, {"data/img/chara/mio.png", 12, 3, 4, 32, 32},
        {"data/img/chara/monster.png", 12, 3, 4, 32, 32}, {"data/img/face/mio.png", 1, 1, 1, 96, 96},
        {"data/img/effect/001.png", 7, 7, 1, 120, 120}, {"data/img/effect/002.png", 10, 10, 1, 120, 240},
        {"data/img/effect/003.png", 10, 10, 1, 180, 180}, {"data/img/icon/mode.png", 3, 3, 1, 24, 24},
        {"data/img/icon/trophy.png", 3, 3, 1, 24, 24}, {"data/img/icon/data.png", 3, 3, 1, 24, 24},
    };
    for (const Sheet& s : sheets) {
        // Handles start at -1 so a tile the loader left unset shows up.
        std::vector<int> handles(size_t(s.count), -1);
        // 0 means the sheet was cut. The sheet must then measure exactly nx tiles of w by ny of h,
        // so effect/002 with 10 tiles of 120x240 must be 1200x240, matching the exact sizes above.
        ASSERT_EQ(0, load_image_tiles(s.path, s.count, s.nx, s.ny, s.w, s.h, handles.data())) << s.path;
        for (int h : handles) { EXPECT_NE(-1, h) << s.path; }
        int whole = load_image(s.path, 0), w = 0, h = 0;
        ASSERT_NE(-1, whole) << s.path;
        image_size(whole, &w, &h);
        EXPECT_EQ(s.nx * s.w, w) << s.path << " has room for nothing but its tiles";
        EXPECT_EQ(s.ny * s.h, h) << s.path;
    }
}

TEST_F(DataFiles, EveryMonsterFaceNamedInTheTableLoads) {
    for (int m = 0; m < kMonsterRowCount; ++m) {
        MonsterDef d{};
        read_monster_row(&d, m);
        // The face file name comes straight from the table row, so table and folder must agree.
        std::string path = std::string("data/img/face/") + d.face + ".png";
        // Loaded through the game's image loader for its size, then read as bytes for the PNG
        // walk.
        int image = load_image(path.c_str(), 0), w = 0, h = 0;
        ASSERT_NE(-1, image) << "monster " << m << ": " << path;
        image_size(image, &w, &h);
        EXPECT_EQ(w, h) << path;
        Picture p = read_png(load(path));
        EXPECT_TRUE(p.ok) << path << ": " << p.error;
    }
}

TEST_F(DataFiles, MusicLoopsAndEffectsAreShort) {
    for (const std::string& path : game_data_paths()) {
        if (!ends_with(path, ".ogg")) continue;
        Sound s = read_ogg(load(path));
        ASSERT_TRUE(s.ok) << path << ": " << s.error;
        // Files under /bgm/ are music loops and need at least 30 s; every other sound must last
        // between 0.03 and 3 s.
        if (path.find("/bgm/") != std::string::npos)
            EXPECT_GE(s.seconds, 30.0) << path << " is a loop of at least 30 s";
        else
            EXPECT_TRUE(s.seconds > 0.03 && s.seconds < 3.0) << path << " lasts " << s.seconds << " s";
        // The game's own sound loader must also accept the file; -1 marks failure.
        EXPECT_NE(-1, sound_load(path.c_str(), 3, -1)) << path;
    }
}
