// Both ways of showing the picture in a real X window (a virtual screen
// whose OpenGL is a rasteriser on the CPU), read back from the X server:
// the window surface, which this machine gets, and the texture, which a
// machine with a GPU gets and which a test can ask for here. Also the
// child process that asks the graphics driver which way to take.
#include <SDL.h>
#include <SDL_image.h>
#include <signal.h>
#include <sys/wait.h>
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

std::string run(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// What the X server shows in the game's window.
Picture capture_window() {
    std::string path = g_dir + "/window.png";
    std::remove(path.c_str());
    run("import -window " + std::to_string(window_id()) + " png:'" + path + "' 2>&1");
    return load_picture(path);
}

// The back buffer as the kit saves it.
Picture back_buffer() {
    std::string path = g_dir + "/canvas.png";
    EXPECT_EQ(kit_save_screenshot(path.c_str()), 0);
    return load_picture(path);
}

// A few flips with events in between, so that the X server has the picture.
void flips(int n = 3) {
    for (int i = 0; i < n; ++i) {
        process_messages();
        ASSERT_EQ(screen_flip(), 0);
        SDL_Delay(30);
    }
}

// The edge bands and a line across one corner.
void draw_edges() {
    draw_edge_bands();
    draw_line(20, 580, 300, 400, make_color(200, 100, 50), 1);
}

// The pointer put on a window pixel, read back in picture coordinates.
void pointer_at_window(int wx, int wy, int* px, int* py) {
    SDL_WarpMouseInWindow(g_sdl.window, wx, wy);
    for (int i = 0; i < 5; ++i) {
        process_messages();
        SDL_Delay(10);
    }
    mouse_position(px, py);
}

void pointer_at_picture(int x, int y, int* px, int* py) {
    mouse_set_position(x, y);
    for (int i = 0; i < 5; ++i) {
        process_messages();
        SDL_Delay(10);
    }
    mouse_position(px, py);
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
    }
    void start(PresentForce way) {
        g_present_force = way;
        ASSERT_EQ(kit_init(), 0);
        set_draw_target(-2);
    }
    void (*saved_body_)(int) = g_present_probe_body;
};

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
        Picture shown = capture_window();
        Picture canvas = back_buffer();
        ASSERT_EQ(shown.w, 800);
        ASSERT_EQ(shown.h, 600);
        size_t differ = 0;
        for (size_t p = 0; p < shown.px.size(); ++p) differ += shown.px[p] != canvas.px[p];
        EXPECT_EQ(differ, 0u);
        for (auto pt : {std::pair<int, int>{0, 0}, {799, 599}, {400, 300}, {123, 456}}) {
            int px = -9, py = -9;
            pointer_at_picture(pt.first, pt.second, &px, &py);
            EXPECT_EQ(px, pt.first);
            EXPECT_EQ(py, pt.second);
        }

        SDL_SetWindowPosition(g_sdl.window, 0, 0);
        SDL_SetWindowSize(g_sdl.window, 1920, 1080);
        for (int n = 0; n < 50; ++n) {
            int w = 0, h = 0;
            process_messages();
            SDL_GetWindowSize(g_sdl.window, &w, &h);
            if (w == 1920 && h == 1080) break;
            SDL_Delay(20);
        }
        flips();
        large[i] = capture_window();
        const Picture& l = large[i];
        ASSERT_EQ(l.w, 1920);
        ASSERT_EQ(l.h, 1080);
        for (int x : {0, 239, 1680, 1919}) EXPECT_EQ(l.at(x, 540), 0u) << "bar column " << x;
        EXPECT_EQ(l.at(240, 540), kBandLeft);
        EXPECT_EQ(l.at(1679, 540), kBandRight);
        EXPECT_EQ(l.at(960, 0), kBandTop);
        EXPECT_EQ(l.at(960, 1079), kBandBottom);
        EXPECT_EQ(l.at(960, 540), kMiddle);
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
        {"texture", PresentForce::kTexture, nullptr, false},
        {"a graphics driver on hardware", PresentForce::kNone,
         [](int fd) { (void)!write(fd, "Test GPU 9000\n", 14); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_present_probe_always = c.probe != nullptr;
        if (c.probe) g_present_probe_body = c.probe;
        start(c.force);
        flips(2);
        if (c.probe) {
            EXPECT_EQ(present_uses_texture(), c.texture) << present_path_description();
        }
        std::string id = std::to_string(window_id());
        std::string hints = run("xprop -id " + id + " WM_NORMAL_HINTS");
        EXPECT_NE(hints.find("minimum size: 200 by 150"), std::string::npos) << hints;
        std::string name = run("xprop -id " + id + " _NET_WM_NAME");
        EXPECT_NE(name.find("\xE3\x81\xBB\xE3\x81\x97\xE3\x81\x8F\xE3\x81\x9A"), std::string::npos) << name;
        std::string icon = run("xprop -id " + id + " _NET_WM_ICON | head -c 200");
        EXPECT_NE(icon.find("_NET_WM_ICON(CARDINAL)"), std::string::npos) << icon;
        Picture shown = capture_window();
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
    };
    const Case cases[] = {
        {"hangs", [](int) { for (;;) pause(); }, "no answer within", false},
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
        start(PresentForce::kNone);
        draw_edges();
        flips();
        std::string path = present_path_description();
        EXPECT_NE(path.find(c.said), std::string::npos) << path;
        EXPECT_EQ(present_uses_texture(), c.texture) << path;
        EXPECT_EQ(present_stats().frames_not_shown, 0);
        Picture shown = capture_window();
        Picture canvas = back_buffer();
        ASSERT_EQ(shown.w, 800);
        EXPECT_TRUE(shown.px == canvas.px);
        kit_end();
    }
}

// The real question to the real driver (llvmpipe here), in a fresh process
// so that nothing loaded by other tests counts: the window surface is taken
// and no OpenGL library is left in the game's process.
TEST_F(PresentX, AskingTheDriverLeavesNoOpenGlInTheGame) {
    if (std::getenv("HOSHI_PRESENT_CHILD")) {
        g_present_probe_always = true;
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
    std::string cmd = "HOSHI_PRESENT_CHILD=1 '" + std::string(self) +
                      "' --gtest_filter=PresentX.AskingTheDriverLeavesNoOpenGlInTheGame 2>&1";
    std::string out = run(cmd + "; echo \"exit $?\"");
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
}

}  // namespace
