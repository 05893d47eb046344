// The SDL backend through the kit's own operations, on the dummy video and
// audio drivers. Pictures drawn are read back through a screenshot.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kit.h"
#include "platform/sdl/sdl_internal.h"

namespace {

std::string tmp_dir() {
    static std::string dir;
    if (dir.empty()) {
        dir = std::string(TEST_TMP_ROOT) + "/sdl-" + std::to_string(getpid());
        std::string cmd = "mkdir -p '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    return dir;
}

class SdlEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // A game folder of our own (the kit locks the folder it starts in), so
        // runs beside a playing game or other test runs never clash.
        ASSERT_EQ(chdir(tmp_dir().c_str()), 0);
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new SdlEnvironment);

// Writes a 32-bit picture whose pixel (x, y) is fill(x, y) as 0xAARRGGBB.
template <typename Fill>
std::string write_png(const std::string& name, int w, int h, Fill fill) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) row[x] = fill(x, y);
    }
    std::string path = tmp_dir() + "/" + name;
    EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0);
    SDL_FreeSurface(s);
    return path;
}

std::string write_bytes(const std::string& name, const std::vector<unsigned char>& b) {
    std::string path = tmp_dir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return path;
}

// A 16-bit mono WAV of the given length (the mixer reads it like any sound file).
std::string write_wav(const std::string& name, int ms) {
    const int rate = 22050;
    const int samples = rate * ms / 1000;
    std::vector<unsigned char> b;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF); };
    auto u16 = [&](uint16_t v) { b.push_back(v & 0xFF); b.push_back(v >> 8); };
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    u32(36 + samples * 2);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    u32(samples * 2);
    for (int i = 0; i < samples; ++i) u16(static_cast<uint16_t>((i % 50) * 400));
    return write_bytes(name, b);
}

class KitSdl : public ::testing::Test {
protected:
    void SetUp() override {
        set_clear_color(0, 0, 0);
        ASSERT_EQ(kit_init(), 0);
        set_draw_target(-2);
    }
    void TearDown() override { kit_end(); }

    // The back buffer's pixel as 0xRRGGBB.
    Uint32 pixel(int x, int y) {
        std::string path = tmp_dir() + "/shot.png";
        EXPECT_EQ(kit_save_screenshot(path.c_str()), 0);
        SDL_Surface* raw = IMG_Load(path.c_str());
        EXPECT_NE(raw, nullptr);
        if (!raw) return 0xDEADBEEF;
        SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(raw);
        EXPECT_EQ(s->w, 800);
        EXPECT_EQ(s->h, 600);
        Uint32 v = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] & 0xFFFFFF;
        SDL_FreeSurface(s);
        return v;
    }

    // Any pixel in the rectangle that is not black.
    bool any_lit(int x1, int y1, int x2, int y2) {
        std::string path = tmp_dir() + "/shot.png";
        EXPECT_EQ(kit_save_screenshot(path.c_str()), 0);
        SDL_Surface* raw = IMG_Load(path.c_str());
        SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(raw);
        bool lit = false;
        for (int y = y1; y < y2 && !lit; ++y) {
            const Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
            for (int x = x1; x < x2; ++x) {
                if (row[x] & 0xFFFFFF) {
                    lit = true;
                    break;
                }
            }
        }
        SDL_FreeSurface(s);
        return lit;
    }
};

}  // namespace

TEST(KitSdlStart, RefusesASecondCopyAndStartsAgainAfterTheEnd) {
    ASSERT_EQ(kit_init(), 0);
    EXPECT_EQ(kit_init(), -1);  // already running in this process
    EXPECT_EQ(kit_end(), 0);

    // Another copy holds the lock: refused, and nothing is left half started.
    int fd = open(tmp_dir().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(kit_init(), -1);
    EXPECT_EQ(process_messages(), -1);
    close(fd);

    ASSERT_EQ(kit_init(), 0);
    EXPECT_EQ(process_messages(), 0);
    EXPECT_EQ(screen_flip(), 0);
    EXPECT_EQ(clear_screen(nullptr), 0);
    EXPECT_EQ(kit_end(), 0);
}

TEST_F(KitSdl, ImagesLoadFromTheFileLayerAndCutIntoTiles) {
    // Four 8×8 quadrants: red, green / blue, white.
    std::string path = write_png("quad.png", 16, 16, [](int x, int y) -> Uint32 {
        if (y < 8) return x < 8 ? 0xFFFF0000 : 0xFF00FF00;
        return x < 8 ? 0xFF0000FF : 0xFFFFFFFF;
    });
    int whole = load_image(path.c_str(), 0);
    ASSERT_GT(whole, 0);
    int w = 0, h = 0;
    EXPECT_EQ(image_size(whole, &w, &h), 0);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 16);

    int tiles[4];
    ASSERT_EQ(load_image_tiles(path.c_str(), 4, 2, 2, 8, 8, tiles), 0);
    EXPECT_EQ(image_size(tiles[3], &w, &h), 0);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    // Row by row: tile 1 is the top right, tile 2 the bottom left.
    draw_image(100, 100, tiles[1], 0);
    draw_image(200, 100, tiles[2], 0);
    draw_image_stretched(300, 300, 340, 320, tiles[3], 0);
    EXPECT_EQ(pixel(104, 104), 0x00FF00u);
    EXPECT_EQ(pixel(204, 104), 0x0000FFu);
    EXPECT_EQ(pixel(339, 319), 0xFFFFFFu);
    EXPECT_EQ(pixel(340, 319), 0x000000u);  // right edge excluded

    // A layout larger than the picture: every handle -1.
    int bad[9];
    EXPECT_EQ(load_image_tiles(path.c_str(), 9, 3, 3, 8, 8, bad), -1);
    for (int b : bad) EXPECT_EQ(b, -1);
    EXPECT_EQ(load_image("/no/such/picture.png", 0), -1);
    // A picture cut short, and bytes that are no picture at all, are refused.
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(kit_load_file(path.c_str(), bytes));
    std::string cut = write_bytes("cut.png", std::vector<unsigned char>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    std::string junk = write_bytes("junk.png", std::vector<unsigned char>(300, 0x5A));
    EXPECT_EQ(load_image(cut.c_str(), 0), -1);
    EXPECT_EQ(load_image(junk.c_str(), 0), -1);
    EXPECT_EQ(load_image_tiles(junk.c_str(), 4, 2, 2, 8, 8, bad), -1);
    EXPECT_EQ(bad[0], -1);

    // Deleted or never-made handles draw nothing and report failure.
    EXPECT_EQ(delete_image(whole, 0), 0);
    EXPECT_EQ(draw_image(0, 0, whole, 1), -1);
    EXPECT_EQ(draw_image(0, 0, -1, 1), -1);
    EXPECT_EQ(draw_image(0, 0, 0, 1), -1);
    EXPECT_EQ(image_size(whole, &w, &h), -1);
    // Tiles of the same sheet live on after one of them goes.
    EXPECT_EQ(delete_image(tiles[0], 0), 0);
    EXPECT_EQ(draw_image(0, 0, tiles[3], 0), 0);
}

TEST_F(KitSdl, TransparencyUsesTheAlphaChannelAndBlendingMixes) {
    // Left half fully transparent green, right half opaque yellow.
    std::string path = write_png("half.png", 20, 10, [](int x, int) -> Uint32 {
        return x < 10 ? 0x0000FF00 : 0xFFFFFF00;
    });
    int img = load_image(path.c_str(), 0);
    ASSERT_GT(img, 0);
    draw_rect(0, 0, 100, 100, make_color(255, 0, 0), 1);
    draw_image(10, 10, img, 1);  // transparent: red shows through the left half
    draw_image(10, 50, img, 0);  // opaque: the left half's own colour
    EXPECT_EQ(pixel(12, 12), 0xFF0000u);
    EXPECT_EQ(pixel(25, 12), 0xFFFF00u);
    EXPECT_EQ(pixel(12, 52), 0x00FF00u);

    // Half-strength white over black, then blending off again.
    set_blend_mode(1, 128);
    draw_rect(200, 200, 220, 220, make_color(255, 255, 255), 1);
    set_blend_mode(0, 0);
    draw_rect(300, 200, 320, 220, make_color(255, 255, 255), 1);
    Uint32 mixed = pixel(210, 210);
    EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 128, 2);
    EXPECT_EQ(pixel(310, 210), 0xFFFFFFu);

    // An outline leaves its inside alone; a rotated draw is centred on its point.
    draw_rect(400, 400, 410, 410, make_color(0, 0, 255), 0);
    EXPECT_EQ(pixel(400, 405), 0x0000FFu);
    EXPECT_EQ(pixel(405, 405), 0x000000u);
    draw_image_rotated(600, 500, 2.0, 3.14159265358979, img, 0, 0);  // 40×20, turned half round
    EXPECT_EQ(pixel(590, 500), 0xFFFF00u);  // the yellow half now lies on the left
    EXPECT_EQ(pixel(610, 500), 0x00FF00u);

    // clear_screen fills with the clear colour.
    clear_screen(nullptr);
    EXPECT_EQ(pixel(12, 12), 0x000000u);
}

TEST_F(KitSdl, TextIsMeasuredWithTheFontItIsDrawnWith) {
    const char* title = "ほしくずディガー";
    int w = text_width(title);
    EXPECT_GT(w, 16 * 4);  // eight full-width characters at size 16
    EXPECT_LT(w, 16 * 8 + 16);
    EXPECT_EQ(text_width(""), 0);
    EXPECT_LT(text_width("ab"), text_width("abc"));
    EXPECT_EQ(text_width_fmt("%d G", 1200), text_width("1200 G"));
    EXPECT_EQ(default_font_size(), 16);

    draw_text(100, 100, title, make_color(255, 255, 255));
    EXPECT_TRUE(any_lit(100, 100, 100 + w, 120));
    EXPECT_FALSE(any_lit(100 + w + 2, 95, 100 + w + 40, 125));  // nothing beyond its width
    EXPECT_FALSE(any_lit(0, 0, 99, 600));

    // A low line shows (handle names and accounts use it), with or without an edge.
    clear_screen(nullptr);
    draw_text(100, 200, "_", make_color(255, 255, 255));
    draw_text(300, 200, "＿", make_color(255, 255, 255));
    EXPECT_TRUE(any_lit(100, 200, 100 + text_width("_"), 230));
    EXPECT_TRUE(any_lit(300, 200, 300 + text_width("＿"), 230));
    EXPECT_EQ(text_width("a_b"), text_width("a b"));

    // The named face and the default face are the same font; sizes scale the text.
    int gothic = font_create("MSゴシック", 16);
    int big = font_create(nullptr, 40, 9);
    ASSERT_GT(gothic, 0);
    ASSERT_GT(big, 0);
    EXPECT_EQ(text_width_font(title, gothic), w);
    EXPECT_GT(text_width_font(title, big), 2 * w);
    int size = 0;
    EXPECT_EQ(font_query(big, &size), 0);
    EXPECT_EQ(size, 40);
    EXPECT_EQ(text_width_fmt_font(big, "%s", title), text_width_font(title, big));
    EXPECT_EQ(draw_text_font(100, 300, title, make_color(255, 165, 0), big, make_color(0, 0, 0)), 0);
    EXPECT_TRUE(any_lit(100, 300, 100 + text_width_font(title, big), 345));
    EXPECT_EQ(font_delete(big), 0);
    EXPECT_EQ(draw_text_font(0, 0, "x", make_color(255, 255, 255), big), -1);
    EXPECT_EQ(text_width_font("x", big), 0);
}

TEST_F(KitSdl, TextCacheStaysCorrectPastItsBound) {
    // More distinct texts than the cache holds: the oldest go, and drawing
    // them again renders them afresh.
    for (int i = 0; i < 5000; ++i) {
        if (i < 700) draw_text_fmt(0, 0, make_color(255, 255, 255), "%d", i);
        ASSERT_GT(text_width_fmt("%d", i), 0);
    }
    clear_screen(nullptr);
    draw_text_fmt(100, 100, make_color(255, 255, 255), "%d", 0);
    EXPECT_TRUE(any_lit(100, 100, 100 + text_width("0"), 120));
    EXPECT_EQ(text_width("0"), text_width_fmt("%d", 0));
}

TEST_F(KitSdl, RandomNumbersStayInRangeAndCoverIt) {
    bool seen[4] = {};
    for (int i = 0; i < 2000; ++i) {
        int v = random_int(3);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 3);
        seen[v] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
    EXPECT_EQ(random_int(0), 0);
    int a = time_now_ms();
    sleep_ms(5);
    EXPECT_GE(time_span_ms(time_now_ms(), a), 5);
    EXPECT_GE(a, 0);
}

TEST_F(KitSdl, SoundsLoadPlayOverlapAndStop) {
    std::string wav = write_wav("tone.wav", 3000);
    sound_set_load_mode(0);
    int effect = sound_load(wav.c_str(), 3, -1);
    sound_set_load_mode(2);
    int music_a = sound_load(wav.c_str(), 3, -1);
    int music_b = sound_load(wav.c_str(), 3, -1);
    ASSERT_GT(effect, 0);
    ASSERT_GT(music_a, 0);
    ASSERT_GT(music_b, 0);
    EXPECT_EQ(sound_load("/no/such/sound.ogg", 3, -1), -1);
    std::string junk = write_bytes("junk.ogg", std::vector<unsigned char>(500, 0x4F));
    EXPECT_EQ(sound_load(junk.c_str(), 3, -1), -1);
    sound_set_load_mode(0);
    EXPECT_EQ(sound_load(junk.c_str(), 3, -1), -1);

    EXPECT_EQ(sound_is_playing(effect), 0);
    EXPECT_EQ(sound_play(effect, 1, 1), 0);
    EXPECT_EQ(sound_play(effect, 1, 1), 0);  // overlaps itself
    EXPECT_EQ(sound_is_playing(effect), 1);
    EXPECT_EQ(sound_set_volume(0, effect), 0);
    EXPECT_EQ(sound_stop(effect), 0);
    EXPECT_EQ(sound_is_playing(effect), 0);

    EXPECT_EQ(sound_play(music_a, 3, 1), 0);
    EXPECT_EQ(sound_is_playing(music_a), 1);
    EXPECT_EQ(sound_is_playing(music_b), 0);
    EXPECT_EQ(sound_stop(music_b), 0);  // stopping another music leaves this one
    EXPECT_EQ(sound_is_playing(music_a), 1);
    EXPECT_EQ(sound_delete(music_a, 0), 0);
    EXPECT_EQ(sound_is_playing(music_a), -1);
    EXPECT_EQ(sound_play(music_a, 1, 1), -1);
    EXPECT_EQ(sound_delete_all(), 0);
    EXPECT_EQ(sound_play(effect, 1, 1), -1);
}

// What one stage entry loads, draws and frees: pictures and tile sheets,
// fonts with texts drawn in them, and a streamed music. Gives the handles in
// the order taken; every one must be a handle (above 0).
std::vector<int> play_one_stage(const std::string& picture, const std::string& sheet, const std::string& music,
                                int entry) {
    std::vector<int> images;
    for (int i = 0; i < 9; ++i) images.push_back(load_image(picture.c_str(), 0));
    int tiles[12];
    EXPECT_EQ(load_image_tiles(sheet.c_str(), 12, 3, 4, 8, 8, tiles), 0);
    images.insert(images.end(), tiles, tiles + 12);
    int fonts[5] = {font_create("MSゴシック", 22), font_create("MSゴシック", 45), font_create("MSゴシック", 38),
                    font_create("MSゴシック", 30), font_create(nullptr, 14)};
    sound_set_load_mode(2);
    int bgm = sound_load(music.c_str(), 3, -1);
    for (int f : fonts) draw_text_fmt_font(10, 10, make_color(255, 255, 255), f, "STAGE %d", entry % 7);
    draw_image_stretched(0, 0, 64, 64, images[0], 1);  // twice: the stretched copy is kept
    draw_image_stretched(0, 0, 64, 64, images[0], 1);
    draw_image(100, 100, tiles[5], 1);

    std::vector<int> taken = images;
    taken.insert(taken.end(), fonts, fonts + 5);
    taken.push_back(bgm);
    for (int h : images) EXPECT_EQ(delete_image(h, 0), 0);
    for (int f : fonts) EXPECT_EQ(font_delete(f), 0);
    EXPECT_EQ(sound_delete(bgm, 0), 0);
    return taken;
}

TEST_F(KitSdl, StageAfterStageReusesHandleSlotsAndNeverGivesZero) {
    std::string picture = write_png("stage_icon.png", 16, 16, [](int, int) -> Uint32 { return 0x80FF0000; });
    std::string sheet = write_png("stage_sheet.png", 24, 32, [](int x, int y) -> Uint32 {
        return 0xFF000000u | static_cast<Uint32>(x * 10) << 8 | static_cast<Uint32>(y * 7);
    });
    std::string music = write_wav("stage_bgm.wav", 200);
    // Things that live across stages, as the game's shared pictures and sounds do.
    int shared_image = load_image(picture.c_str(), 0);
    int shared_font = font_create(nullptr, 18);
    sound_set_load_mode(0);
    int shared_sound = sound_load(music.c_str(), 3, -1);
    ASSERT_GT(shared_image, 0);
    ASSERT_GT(shared_font, 0);
    ASSERT_GT(shared_sound, 0);

    auto play = [&](int entry) {
        std::vector<int> taken = play_one_stage(picture, sheet, music, entry);
        std::sort(taken.begin(), taken.end());
        return taken;
    };
    std::vector<int> first = play(0);
    SdlTableSizes after_first = sdl_table_sizes();
    for (int entry = 1; entry < 300; ++entry) {
        std::vector<int> taken = play(entry);
        for (int h : taken) ASSERT_GT(h, 0) << "entry " << entry;
        // Each entry gets the same slots back: the tables never grow.
        ASSERT_EQ(taken, first) << "entry " << entry;
    }
    SdlTableSizes end = sdl_table_sizes();
    EXPECT_EQ(end.image_slots, after_first.image_slots);
    EXPECT_EQ(end.font_slots, after_first.font_slots);
    EXPECT_EQ(end.sound_slots, after_first.sound_slots);
    EXPECT_EQ(end.images_live, 1u);
    EXPECT_EQ(end.fonts_live, 1u);
    EXPECT_EQ(end.sounds_live, 1u);
    // What lived across the stages is untouched.
    int w = 0, h = 0;
    EXPECT_EQ(image_size(shared_image, &w, &h), 0);
    EXPECT_EQ(w, 16);
    EXPECT_GT(text_width_font("abc", shared_font), 0);
    EXPECT_EQ(sound_play(shared_sound, 1, 1), 0);
}

TEST_F(KitSdl, AReusedSlotHoldsOnlyTheNewThingAndADoubleDeleteFreesNothing) {
    std::string red = write_png("slot_red.png", 8, 8, [](int, int) -> Uint32 { return 0xFFFF0000; });
    std::string blue = write_png("slot_blue.png", 4, 4, [](int, int) -> Uint32 { return 0xFF0000FF; });

    // The new picture in an old slot draws itself, at its own size, also
    // where the old one had a stretched copy kept.
    int old_image = load_image(red.c_str(), 0);
    ASSERT_GT(old_image, 0);
    draw_image_stretched(0, 0, 40, 40, old_image, 0);
    draw_image_stretched(0, 0, 40, 40, old_image, 0);
    ASSERT_EQ(delete_image(old_image, 0), 0);
    int new_image = load_image(blue.c_str(), 0);
    ASSERT_EQ(new_image, old_image);
    int w = 0, h = 0;
    EXPECT_EQ(image_size(new_image, &w, &h), 0);
    EXPECT_EQ(w, 4);
    clear_screen(nullptr);
    draw_image_stretched(0, 0, 40, 40, new_image, 0);
    EXPECT_EQ(pixel(20, 20), 0x0000FFu);

    // Deleting twice gives the slot back once: the next two loads get two
    // different handles, and both stay usable.
    ASSERT_EQ(delete_image(new_image, 0), 0);
    EXPECT_EQ(delete_image(new_image, 0), -1);
    int a = load_image(red.c_str(), 0), b = load_image(blue.c_str(), 0);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(delete_image(a, 0), 0);
    EXPECT_EQ(image_size(b, &w, &h), 0);

    int font = font_create(nullptr, 20);
    ASSERT_GT(font, 0);
    ASSERT_EQ(font_delete(font), 0);
    EXPECT_EQ(font_delete(font), -1);
    int f1 = font_create(nullptr, 30), f2 = font_create(nullptr, 40);
    ASSERT_GT(f1, 0);
    ASSERT_GT(f2, 0);
    EXPECT_NE(f1, f2);
    int size = 0;
    EXPECT_EQ(font_query(f1, &size), 0);
    EXPECT_EQ(size, 30);
    EXPECT_EQ(font_delete(0), -1);  // the default font is no handle to free
    EXPECT_GT(text_width("abc"), 0);

    std::string wav = write_wav("slot_tone.wav", 100);
    int sound = sound_load(wav.c_str(), 3, -1);
    ASSERT_GT(sound, 0);
    ASSERT_EQ(sound_delete(sound, 0), 0);
    EXPECT_EQ(sound_delete(sound, 0), -1);
    int s1 = sound_load(wav.c_str(), 3, -1), s2 = sound_load(wav.c_str(), 3, -1);
    ASSERT_GT(s1, 0);
    ASSERT_GT(s2, 0);
    EXPECT_NE(s1, s2);

    // Deleting everything empties the tables; what comes next starts over.
    EXPECT_EQ(delete_all_images(0), 0);
    EXPECT_EQ(sound_delete_all(), 0);
    SdlTableSizes t = sdl_table_sizes();
    EXPECT_EQ(t.image_slots, 0u);
    EXPECT_EQ(t.sound_slots, 0u);
    EXPECT_EQ(image_size(b, &w, &h), -1);
    EXPECT_EQ(sound_play(s1, 1, 1), -1);
    int again = load_image(blue.c_str(), 0);
    EXPECT_GT(again, 0);
    EXPECT_EQ(draw_image(0, 0, again, 0), 0);
}

TEST_F(KitSdl, TextEntryTakesTypedTextAsShiftJis) {
    int field = text_input_create(5, 1, 0, 0, 0);
    ASSERT_GT(field, 0);
    ASSERT_EQ(text_input_activate(field), 0);
    text_input_on_text("A\xE3\x82\xBD");  // "Aソ" from the input method
    text_input_on_text("xyz");              // only two more bytes fit
    EXPECT_EQ(text_input_state(field), 0);
    char buf[16];
    ASSERT_EQ(text_input_get(buf, sizeof buf, field), 0);
    EXPECT_STREQ(buf, "A\x83\x5C" "xy");
    ASSERT_EQ(text_input_get(buf, 3, field), 0);  // never cut a double-byte character
    EXPECT_STREQ(buf, "A");
    EXPECT_EQ(text_input_draw(10, 10, field), 0);
    EXPECT_TRUE(text_input_on_key(SDLK_BACKSPACE));
    EXPECT_TRUE(text_input_on_key(SDLK_RETURN));
    EXPECT_EQ(text_input_state(field), 1);
    ASSERT_EQ(text_input_get(buf, sizeof buf, field), 0);
    EXPECT_STREQ(buf, "A\x83\x5C" "x");
    // Ended: further typing goes nowhere.
    text_input_on_text("q");
    ASSERT_EQ(text_input_get(buf, sizeof buf, field), 0);
    EXPECT_STREQ(buf, "A\x83\x5C" "x");

    // Escape cancels only a field made to allow it.
    int keep = text_input_create(15, 0, 1, 0, 0);
    text_input_activate(keep);
    EXPECT_TRUE(text_input_on_key(SDLK_ESCAPE));
    EXPECT_EQ(text_input_state(keep), 0);
    int cancel = text_input_create(15, 1, 1, 0, 0);
    text_input_activate(cancel);
    EXPECT_TRUE(text_input_on_key(SDLK_ESCAPE));
    EXPECT_EQ(text_input_state(cancel), 2);

    EXPECT_EQ(text_input_delete(field), 0);
    EXPECT_EQ(text_input_state(field), -1);
    EXPECT_EQ(text_input_get(buf, sizeof buf, field), -1);
}

TEST_F(KitSdl, MouseAndKeysReportInThePicturesTerms) {
    unsigned char keys[256];
    std::memset(keys, 7, sizeof keys);
    EXPECT_EQ(key_state_all(keys), 0);
    for (unsigned char k : keys) EXPECT_LE(k, 1);
    int x = -99, y = -99;
    EXPECT_EQ(mouse_position(&x, &y), 0);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_EQ(mouse_wheel(1), 0);
    EXPECT_EQ(mouse_buttons(), 0);
}

TEST_F(KitSdl, ATapBetweenTwoFramesShowsForOneFrame) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_RIGHT;
    down.button.state = SDL_PRESSED;
    SDL_Event up = down;
    up.type = SDL_MOUSEBUTTONUP;
    up.button.state = SDL_RELEASED;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_R;
    key.key.keysym.sym = SDLK_r;
    SDL_PushEvent(&down);
    SDL_PushEvent(&up);
    SDL_PushEvent(&key);
    ASSERT_EQ(process_messages(), 0);
    unsigned char keys[256];
    EXPECT_EQ(mouse_buttons(), 2);
    key_state_all(keys);
    EXPECT_EQ(keys[0x13], 1);
    // Read once: the next frame sees them up.
    EXPECT_EQ(mouse_buttons(), 0);
    key_state_all(keys);
    EXPECT_EQ(keys[0x13], 0);
}

TEST_F(KitSdl, ClosingTheWindowEndsTheMessagePump) {
    EXPECT_EQ(process_messages(), 0);
    SDL_Event quit;
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(process_messages(), -1);
    EXPECT_EQ(process_messages(), -1);
}
