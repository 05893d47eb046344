// Both ways of showing the picture in a real X window (a virtual screen
// whose OpenGL is a rasteriser on the CPU), read back from the X server:
// the window surface, which this machine gets, and the texture, which a
// machine with a GPU gets and which a test can ask for here. Also the
// child process that asks the graphics driver which way to take.
#include <SDL.h>
#include <SDL_image.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kit.h"
#include "platform/sdl/sdl_internal.h"
#include "tests/sdl/edge_bands.h"

unsigned long kit_x_window_id();  // window_id.cpp

namespace {

std::string g_dir;

// A game folder of its own, with the flag picture that becomes the icon.
class XEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through run_xvfb.sh";
        g_dir = std::string(TEST_TMP_ROOT) + "/sdl-xvfb-" + std::to_string(getpid());
        std::string cmd = "mkdir -p '" + g_dir + "/data/img/icon'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_EQ(chdir(g_dir.c_str()), 0);
        SDL_Surface* flag = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(flag, nullptr, 0xFF20C040);
        ASSERT_EQ(IMG_SavePNG(flag, "data/img/icon/flag.png"), 0);
        SDL_FreeSurface(flag);
    }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XEnvironment);

struct Picture {
    int w = 0, h = 0;
    std::vector<Uint32> px;  // 0xRRGGBB
    Uint32 at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h ? px[y * w + x] : 0xDEADBEEF; }
};

Picture load_picture(const std::string& path) {
    Picture p;
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (!raw) return p;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    p.w = s->w;
    p.h = s->h;
    for (int y = 0; y < s->h; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) p.px.push_back(row[x] & 0xFFFFFF);
    }
    SDL_FreeSurface(s);
    return p;
}

unsigned long window_id() { return kit_x_window_id(); }

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Every wait on the X server waits for what it waits for, at most this
// long: a busy machine may take its time. Once a wait has come to its limit
// in vain, the run has failed: later waits look once, so that the run still
// ends in time and tells all that failed.
constexpr double kLimitS = 60;
bool g_waited_in_vain = false;

// Looks until `look` sees what it waits for, the game handling its events
// between looks; whether it saw it within the limit.
template <typename Look>
bool wait_for(Look look) {
    const double until = now_s() + (g_waited_in_vain ? 0 : kLimitS);
    for (;;) {
        if (look()) return true;
        if (now_s() >= until) {
            g_waited_in_vain = true;
            return false;
        }
        process_messages();
        SDL_Delay(5);
    }
}

std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// A tool's answer about the game's window once it holds `wanted` (or its
// last answer).
std::string ask_until(const std::string& cmd, const std::string& wanted) {
    std::string out;
    wait_for([&] {
        out = run(cmd);
        return out.find(wanted) != std::string::npos;
    });
    return out;
}

// What the X server shows in the game's window (as a BMP, quicker to write
// and read than a PNG).
Picture capture_window() {
    std::string path = g_dir + "/window.bmp";
    std::remove(path.c_str());
    run("timeout -k 5 60 import -window " + std::to_string(window_id()) + " bmp:'" + path + "' 2>&1");
    return load_picture(path);
}

// What the X server shows once `shown` accepts it, or after the limit what it
// showed last. The game goes on handling its events and flipping meanwhile,
// as it would (an exposed window is painted again at the next flip).
template <typename Shown>
Picture capture_window_when(Shown shown) {
    Picture p;
    int looks = 0;
    wait_for([&] {
        if (looks++ > 0) screen_flip();
        p = capture_window();
        return shown(p);
    });
    return p;
}

// The back buffer as the kit saves it.
Picture back_buffer() {
    std::string path = g_dir + "/canvas.png";
    EXPECT_EQ(kit_save_screenshot(path.c_str()), 0);
    return load_picture(path);
}

// What the window surface holds on the game's side.
Picture window_surface() {
    Picture p;
    p.px = window_surface_pixels(g_sdl.window, &p.w, &p.h);
    return p;
}

bool same(const Picture& a, const Picture& b) { return a.w == b.w && a.h == b.h && a.px == b.px; }

// Pixels that differ between two pictures of one size, and where the first is.
std::string differences(const Picture& a, const Picture& b) {
    if (a.w != b.w || a.h != b.h) {
        return std::to_string(a.w) + "x" + std::to_string(a.h) + " against " + std::to_string(b.w) + "x" +
               std::to_string(b.h);
    }
    size_t differ = 0, first = 0;
    for (size_t i = a.px.size(); i-- > 0;) {
        if (a.px[i] != b.px[i]) {
            ++differ;
            first = i;
        }
    }
    if (differ == 0) return "none";
    return std::to_string(differ) + " pixels, the first at (" + std::to_string(first % a.w) + ", " +
           std::to_string(first / a.w) + ")";
}

// A few flips with events in between, as the game's loop makes them.
void flips(int n = 3) {
    for (int i = 0; i < n; ++i) {
        process_messages();
        ASSERT_EQ(screen_flip(), 0);
    }
}

// The window put at the screen's top left at w × h, once the kit has heard
// from the X server that it is there.
void place_window(int w, int h) {
    SDL_SetWindowPosition(g_sdl.window, 0, 0);
    SDL_SetWindowSize(g_sdl.window, w, h);
    int x = -1, y = -1, cw = 0, ch = 0;
    wait_for([&] {
        SDL_GetWindowPosition(g_sdl.window, &x, &y);
        SDL_GetWindowSize(g_sdl.window, &cw, &ch);
        return x == 0 && y == 0 && cw == w && ch == h;
    });
    ASSERT_EQ(cw, w);
    ASSERT_EQ(ch, h);
    ASSERT_EQ(x, 0);
    ASSERT_EQ(y, 0);
}

// The edge bands and a line across one corner.
void draw_edges() {
    draw_edge_bands();
    draw_line(20, 580, 300, 400, make_color(200, 100, 50), 1);
}

// The kit's pointer position once SDL has heard from the X server that the
// pointer is on window pixel (wx, wy).
void pointer_when_at(int wx, int wy, int* px, int* py) {
    wait_for([&] {
        int x = -1, y = -1;
        SDL_GetMouseState(&x, &y);
        return x == wx && y == wy;
    });
    mouse_position(px, py);
}

// The pointer put on a window pixel, read back in picture coordinates.
void pointer_at_window(int wx, int wy, int* px, int* py) {
    SDL_WarpMouseInWindow(g_sdl.window, wx, wy);
    pointer_when_at(wx, wy, px, py);
}

// The pointer put on a picture pixel, read back.
void pointer_at_picture(int x, int y, int* px, int* py) {
    mouse_set_position(x, y);
    int wx = 0, wy = 0;
    picture_to_window(x, y, &wx, &wy);
    pointer_when_at(wx, wy, px, py);
}

class PresentX : public ::testing::Test {
protected:
    void SetUp() override {
        g_present_force = PresentForce::kNone;
        g_present_probe_always = false;
        set_window_title("\x82\xD9\x82\xB5\x82\xAD\x82\xB8\x83\x66\x83\x42\x83\x4B\x81\x5B");  // the game's title
        set_window_icon(101);
        set_clear_color(0, 0, 0);
    }
    void TearDown() override {
        kit_end();
        g_present_force = PresentForce::kNone;
        g_present_probe_always = false;
        g_present_probe_body = saved_body_;
        g_present_probe_limit_ms = saved_limit_;
    }
    void start(PresentForce way) {
        g_present_force = way;
        ASSERT_EQ(kit_init(), 0);
        set_draw_target(-2);
    }
    void (*saved_body_)(int) = g_present_probe_body;
    int saved_limit_ = g_present_probe_limit_ms;
};

// The stand-in's answer is awaited as long as a busy machine may take to
// start it; only a stand-in that hangs is given the game's own limit.
constexpr int kAnswerLimitMs = 60000;

// The picture in the window at 800×600 is the back buffer itself on both
// ways; filling the screen, it lies between black bars with its edges in
// place; the pointer maps between window and picture both ways.
TEST_F(PresentX, BothWaysShowTheBackBufferAndMapThePointer) {
    Picture large[2];
    for (int i = 0; i < 2; ++i) {
        PresentForce way = i == 0 ? PresentForce::kWindowSurface : PresentForce::kTexture;
        SCOPED_TRACE(i == 0 ? "window surface" : "texture");
        start(way);
        ASSERT_EQ(present_uses_texture(), i == 1) << present_path_description();
        draw_edges();
        flips();
        Picture canvas = back_buffer();
        Picture shown = capture_window_when([&](const Picture& p) { return same(p, canvas); });
        EXPECT_TRUE(same(shown, canvas)) << differences(shown, canvas);
        for (auto pt : {std::pair<int, int>{0, 0}, {799, 599}, {400, 300}, {123, 456}}) {
            int px = -9, py = -9;
            pointer_at_picture(pt.first, pt.second, &px, &py);
            EXPECT_EQ(px, pt.first);
            EXPECT_EQ(py, pt.second);
        }

        place_window(1920, 1080);
        flips();
        // The picture between black bars, its edges in place.
        struct Sample {
            int x, y;
            Uint32 colour;
        };
        const Sample samples[] = {
            {0, 540, 0}, {239, 540, 0}, {1680, 540, 0}, {1919, 540, 0},  // the bars
            {240, 540, kBandLeft}, {1679, 540, kBandRight}, {960, 0, kBandTop}, {960, 1079, kBandBottom},
            {960, 540, kMiddle},
        };
        auto in_place = [&](const Picture& p) {
            if (p.w != 1920 || p.h != 1080) return false;
            for (const Sample& s : samples)
                if (p.at(s.x, s.y) != s.colour) return false;
            return true;
        };
        large[i] = capture_window_when(in_place);
        const Picture& l = large[i];
        ASSERT_EQ(l.w, 1920);
        ASSERT_EQ(l.h, 1080);
        for (const Sample& s : samples) EXPECT_EQ(l.at(s.x, s.y), s.colour) << s.x << "," << s.y;
        struct Point {
            int wx, wy, px, py;
        };
        for (Point p : {Point{240, 0, 0, 0}, Point{1679, 1079, 799, 599}, Point{239, 540, -1, 400},
                        Point{960, 540, 400, 400}}) {
            int px = -9, py = -9;
            pointer_at_window(p.wx, p.wy, &px, &py);
            EXPECT_EQ(px, p.px) << p.wx << "," << p.wy;
            if (p.wy != 540) {
                EXPECT_EQ(py, p.py) << p.wx << "," << p.wy;
            }
        }
        for (auto pt : {std::pair<int, int>{0, 0}, {799, 599}, {400, 300}, {123, 456}}) {
            int px = -9, py = -9;
            pointer_at_picture(pt.first, pt.second, &px, &py);
            EXPECT_EQ(px, pt.first);
            EXPECT_EQ(py, pt.second);
        }
        kit_end();
    }
    // The two ways stretch alike: the same picture, but for the rounding of
    // the smoothing between neighbouring pixels.
    size_t far = 0;
    for (size_t p = 0; p < large[0].px.size(); ++p) {
        for (int shift : {0, 8, 16}) {
            int a = (large[0].px[p] >> shift) & 0xFF, b = (large[1].px[p] >> shift) & 0xFF;
            if (std::abs(a - b) > 8) {
                ++far;
                break;
            }
        }
    }
    EXPECT_LT(far, large[0].px.size() / 200);
}

// In a window of another size, a flip sends the X server only the window
// rectangles that changed, each beside the black bars where the picture
// lies: after every flip the server shows what a flip that paints the whole
// window shows. Small changes each frame and a line across the picture now
// and then; bars left and right, then above and below.
TEST_F(PresentX, ChangesSentToAStretchedPictureShowWhereAWholePaintingPutsThem) {
    start(PresentForce::kWindowSurface);
    ASSERT_FALSE(present_uses_texture()) << present_path_description();
    const int sizes[][2] = {{1920, 1080}, {1280, 1024}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        PictureViewport vp = picture_viewport(w, h, kPictureW, kPictureH);
        ASSERT_TRUE(vp.x > 0 || vp.y > 0);
        place_window(w, h);
        draw_edges();
        flips();
        for (int frame = 0; frame < 3; ++frame) {
            const int x = 37 + frame * 123, y = 11 + frame * 97;
            draw_rect(x, y, x + 12, y + 9, make_color(frame * 40, 200, 255 - frame * 30), 1);
            if (frame % 3 == 2) draw_line(0, 300 + frame, 799, 300 + frame, make_color(9, 99, 199), 1);
            process_messages();
            ASSERT_EQ(screen_flip(), 0);
            const Picture held = window_surface();
            ASSERT_EQ(held.w, w);
            Picture changed = capture_window_when([&](const Picture& p) { return same(p, held); });
            present_repaint_all();
            ASSERT_EQ(screen_flip(), 0);
            const Picture held_whole = window_surface();
            Picture whole = capture_window_when([&](const Picture& p) { return same(p, held_whole); });
            ASSERT_TRUE(same(whole, held_whole)) << "frame " << frame << ": " << differences(whole, held_whole);
            ASSERT_TRUE(same(changed, whole)) << "frame " << frame << ": " << differences(changed, whole);
        }
    }
}

// The window keeps its minimum size, title and icon whichever way it takes,
// also when an answer of the graphics driver replaces the window first made.
TEST_F(PresentX, TheWindowKeepsItsPropertiesOnEveryWay) {
    struct Case {
        const char* what;
        PresentForce force;
        void (*probe)(int fd);
        bool texture;
    };
    const Case cases[] = {
        {"window surface", PresentForce::kWindowSurface, nullptr, false},
        {"texture", PresentForce::kTexture, nullptr, true},
        {"a graphics driver on hardware", PresentForce::kNone,
         [](int fd) { (void)!write(fd, "Test GPU 9000\n", 14); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_present_probe_always = c.probe != nullptr;
        if (c.probe) g_present_probe_body = c.probe;
        g_present_probe_limit_ms = kAnswerLimitMs;
        start(c.force);
        flips(2);
        EXPECT_EQ(present_uses_texture(), c.texture) << present_path_description();
        std::string xprop = "timeout -k 5 60 xprop -id " + std::to_string(window_id());
        const std::string minimum = "minimum size: 200 by 150";
        std::string hints = ask_until(xprop + " WM_NORMAL_HINTS", minimum);
        EXPECT_NE(hints.find(minimum), std::string::npos) << hints;
        const std::string title = "\xE3\x81\xBB\xE3\x81\x97\xE3\x81\x8F\xE3\x81\x9A";
        std::string name = ask_until(xprop + " _NET_WM_NAME", title);
        EXPECT_NE(name.find(title), std::string::npos) << name;
        const std::string has_icon = "_NET_WM_ICON(CARDINAL)";
        std::string icon = ask_until(xprop + " _NET_WM_ICON | head -c 200", has_icon);
        EXPECT_NE(icon.find(has_icon), std::string::npos) << icon;
        Picture shown = capture_window_when([](const Picture& p) { return p.w == 800 && p.h == 600; });
        EXPECT_EQ(shown.w, 800);
        kit_end();
        g_present_probe_body = saved_body_;
    }
}

// The graphics driver is asked in a child process: whatever the child does,
// the game shows its picture, through the window surface unless a renderer
// on hardware answered.
TEST_F(PresentX, AGraphicsDriverThatHangsOrCrashesStopsOnlyItsChild) {
    struct Case {
        const char* what;
        void (*probe)(int fd);
        const char* said;
        bool texture;
        bool hangs = false;
    };
    const Case cases[] = {
        {"hangs", [](int) { for (;;) pause(); }, "no answer within", false, true},
        {"crashes",
         [](int) {
             signal(SIGSEGV, SIG_DFL);
             raise(SIGSEGV);
         },
         "crashed (signal 11)", false},
        {"ends without a word", [](int) { _exit(0); }, "no OpenGL window", false},
        {"is a rasteriser", [](int fd) { (void)!write(fd, "llvmpipe (LLVM 15.0.6, 256 bits)\n", 33); },
         "a rasteriser on the CPU", false},
        {"runs on hardware", [](int fd) { (void)!write(fd, "Test GPU 9000\n", 14); }, "OpenGL is Test GPU 9000",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_present_probe_always = true;
        g_present_probe_body = c.probe;
        g_present_probe_limit_ms = c.hangs ? saved_limit_ : kAnswerLimitMs;
        start(PresentForce::kNone);
        draw_edges();
        flips();
        std::string path = present_path_description();
        EXPECT_NE(path.find(c.said), std::string::npos) << path;
        EXPECT_EQ(present_uses_texture(), c.texture) << path;
        EXPECT_EQ(present_stats().frames_not_shown, 0);
        Picture canvas = back_buffer();
        Picture shown = capture_window_when([&](const Picture& p) { return same(p, canvas); });
        EXPECT_TRUE(same(shown, canvas)) << differences(shown, canvas);
        kit_end();
    }
}

// The real question to the real driver (llvmpipe here), in a fresh process
// so that nothing loaded by other tests counts: the window surface is taken
// and no OpenGL library is left in the game's process.
TEST_F(PresentX, AskingTheDriverLeavesNoOpenGlInTheGame) {
    if (std::getenv("HOSHI_PRESENT_CHILD")) {
        g_present_probe_always = true;
        // The real driver's answer is what this is about: on a busy machine
        // it may come late, so it is awaited up to a minute here rather
        // than the game's few seconds.
        g_present_probe_limit_ms = 60000;
        start(PresentForce::kNone);
        draw_edges();
        flips();
        std::string path = present_path_description();
        EXPECT_NE(path.find("window surface: OpenGL is llvmpipe"), std::string::npos) << path;
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            for (const char* lib : {"libGL", "libEGL", "_dri.so", "libLLVM", "libgallium"})
                EXPECT_EQ(line.find(lib), std::string::npos) << line;
        }
        return;
    }
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    // (The child ends by itself; a limit all the same, should it hang.)
    std::string cmd = "HOSHI_PRESENT_CHILD=1 timeout -k 10 120 '" + std::string(self) +
                      "' --gtest_filter=PresentX.AskingTheDriverLeavesNoOpenGlInTheGame 2>&1";
    std::string out = run(cmd + "; echo \"exit $?\"");
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
}

}  // namespace
