// The window, the back buffer, the event pump, input, time and random
// numbers of the SDL2 backend.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/stream.h"
#include "platform/common/http.h"
#include "platform/kit.h"
#include "sdl_internal.h"

SdlState g_sdl;

namespace {

struct PendingSettings {
    int windowed = 1;
    std::string title_cp932;
    int width = kPictureW;
    int height = kPictureH;
    int clear_r = 0, clear_g = 0, clear_b = 0;
    bool keep_running_inactive = true;
};
PendingSettings g_settings;

std::mt19937 g_random;
// Keys and buttons that went down since they were last read: a press and
// release between two frames (a quick tap) still shows for one frame.
unsigned char g_keys_latched[256];
int g_buttons_latched = 0;

int button_bit(int sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 4;
        case SDL_BUTTON_X1: return 8;
        case SDL_BUTTON_X2: return 16;
        default: return 0;
    }
}
std::string g_saved_dir;
bool g_screenshot_requested = false;
int g_screenshot_serial = 0;

void current_viewport(PictureViewport* vp) { *vp = picture_viewport(g_sdl.out_w, g_sdl.out_h, kPictureW, kPictureH); }

// The video driver named by the user (SDL_VIDEODRIVER), or null.
const char* video_driver_named() {
    const char* drv = std::getenv("SDL_VIDEODRIVER");
    return drv && *drv ? drv : nullptr;
}

const char* env_value(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

void say_no_display() {
    std::fprintf(stderr,
                 "hoshikuzu-digger: no display found (set DISPLAY or WAYLAND_DISPLAY, start the game from a "
                 "desktop session, or name a video driver in SDL_VIDEODRIVER)\n");
}

// Whether something accepts connections on the local socket at path (in
// the abstract namespace when abstract): a display server that runs.
bool socket_answers(const std::string& path, bool abstract) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path + offset, path.data(), path.size());
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0;
    close(fd);
    return ok;
}

// Whether an X server runs on a display of this machine (":N", ":N.S" or
// "unix:N"); false also for a display elsewhere, which cannot be told.
bool local_x_server_runs(const char* display) {
    std::string d = display;
    if (d.rfind("unix:", 0) == 0) d.erase(0, 4);
    if (d.empty() || d[0] != ':') return false;
    size_t end = d.find('.');
    std::string number = d.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    const std::string path = "/tmp/.X11-unix/X" + number;
    return socket_answers(path, true) || socket_answers(path, false);
}

bool wayland_compositor_runs(const char* display) {
    std::string path = display;
    if (path[0] != '/') {
        const char* runtime = env_value("XDG_RUNTIME_DIR");
        if (!runtime) return false;
        path = std::string(runtime) + "/" + path;
    }
    return socket_answers(path, false);
}

// Starts the video driver. A driver named in SDL_VIDEODRIVER is used as
// asked. Otherwise only a display server may show the game: x11 when
// DISPLAY is set, else wayland when WAYLAND_DISPLAY is set (SDL's own order);
// never a driver that would take over the console's screen or show nothing.
// The driver is pinned above the environment: SDL would take a variable that
// is set but empty over an ordinary hint, and then try every driver it has.
// False, with one line on stderr, when none can be opened.
bool start_video() {
    if (video_driver_named()) {
        const bool wayland = std::strcmp(video_driver_named(), "wayland") == 0;
        if (wayland) end_watch_hand_wayland_connection();
        const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (wayland) end_watch_wayland_connection_taken();
        if (started) return true;
        std::fprintf(stderr, "hoshikuzu-digger: the video driver %s could not start: %s\n", video_driver_named(),
                     SDL_GetError());
        return false;
    }
    // (kit_init has seen that one of the two is set.)
    const char* x_display = env_value("DISPLAY");
    const char* wl_display = env_value("WAYLAND_DISPLAY");
    bool started = false;
    std::string wl_error;
    if (x_display) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    // A Wayland display named by its socket's name lies in the runtime
    // folder: without XDG_RUNTIME_DIR there is nowhere to look.
    const bool no_runtime_dir = wl_display && wl_display[0] != '/' && !env_value("XDG_RUNTIME_DIR");
    if (!started && wl_display && !no_runtime_dir) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "wayland", SDL_HINT_OVERRIDE);
        end_watch_hand_wayland_connection();
        started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        end_watch_wayland_connection_taken();
        if (!started) wl_error = SDL_GetError();
    }
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (started) return true;
    // Why, where it can be told: no server at all, or one that runs and
    // would not have the game (an X server refusing this user, say).
    std::string x_why, wl_why;
    if (x_display) {
        if (local_x_server_runs(x_display)) {
            x_why = std::string("the X display ") + x_display +
                    " refused the game (its server runs; is this user allowed on it? see XAUTHORITY or xhost)";
        } else if (x_display[0] == ':' || std::strncmp(x_display, "unix:", 5) == 0) {
            x_why = std::string("the X display ") + x_display + " could not be opened (no server runs on it)";
        } else {
            x_why = std::string("the X display ") + x_display + " could not be opened (is its server running?)";
        }
    }
    if (wl_display) {
        if (no_runtime_dir) {
            wl_why = std::string("the Wayland display ") + wl_display +
                     " could not be opened (XDG_RUNTIME_DIR is not set)";
        } else if (wayland_compositor_runs(wl_display)) {
            wl_why = std::string("the Wayland display ") + wl_display + " could not be used (its compositor runs: " +
                     wl_error + ")";
        } else {
            wl_why = std::string("the Wayland display ") + wl_display +
                     " could not be opened (no compositor runs on it)";
        }
    }
    if (x_display && wl_display) {
        std::fprintf(stderr, "hoshikuzu-digger: neither display could be used: %s; %s\n", x_why.c_str(),
                     wl_why.c_str());
    } else {
        std::fprintf(stderr, "hoshikuzu-digger: %s\n", (x_display ? x_why : wl_why).c_str());
    }
    return false;
}

// Window coordinates (as mouse events give them) to output pixels; they
// differ on high-density screens.
void window_to_output(int* x, int* y) {
    int win_w = 0, win_h = 0;
    SDL_GetWindowSize(g_sdl.window, &win_w, &win_h);
    if (win_w > 0 && win_h > 0 && (win_w != g_sdl.out_w || win_h != g_sdl.out_h)) {
        *x = static_cast<int>(static_cast<long long>(*x) * g_sdl.out_w / win_w);
        *y = static_cast<int>(static_cast<long long>(*y) * g_sdl.out_h / win_h);
    }
}

void maybe_save_requested_screenshot() {
    if (!g_screenshot_requested) return;
    g_screenshot_requested = false;
    const char* dir = std::getenv("HOSHI_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    char name[64];
    std::snprintf(name, sizeof name, "/shot-%lu-%03d.png",
                  static_cast<unsigned long>(SDL_GetTicks64()), ++g_screenshot_serial);
    kit_save_screenshot((std::string(dir) + name).c_str());
}

}  // namespace

// ---- Settings made before kit_init -----------------------------------------------

int set_window_mode(int windowed) {
    g_settings.windowed = windowed ? 1 : 0;
    return 0;
}

int set_window_title(const char* title) {
    g_settings.title_cp932 = title ? title : "";
    if (g_sdl.window) SDL_SetWindowTitle(g_sdl.window, cp932_to_utf8(g_settings.title_cp932).c_str());
    return 0;
}

int set_graphics_mode(int width, int height, int, int) {
    // The picture is always 800×600; other sizes are refused.
    if (width != kPictureW || height != kPictureH) return -1;
    g_settings.width = width;
    g_settings.height = height;
    return 0;
}

int set_clear_color(int r, int g, int b) {
    g_settings.clear_r = r & 0xFF;
    g_settings.clear_g = g & 0xFF;
    g_settings.clear_b = b & 0xFF;
    return 0;
}

// Linux has no icon resources: the icon is the flag picture of the data
// tree, put on the window at the first flip (by then the data archive's
// settings are made, so the picture may come from data.pkd).
namespace {
bool g_icon_wanted = false;   // a window icon was asked for before kit_init
bool g_icon_pending = false;  // and is not yet on this run's window

void apply_window_icon() {
    g_icon_pending = false;
    if (!g_sdl.window) return;
    std::vector<unsigned char> bytes;
    if (!kit_load_file("data/img/icon/flag.png", bytes) || bytes.empty()) return;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return;
    SDL_Surface* icon = IMG_Load_RW(rw, 1);
    if (!icon) return;
    SDL_SetWindowIcon(g_sdl.window, icon);
    SDL_FreeSurface(icon);
}
}  // namespace

int set_window_icon(int resource_id) {
    g_icon_wanted = resource_id != 0;
    g_icon_pending = g_icon_wanted;
    return 0;
}

int set_keep_running_inactive(int keep) {
    g_settings.keep_running_inactive = keep != 0;
    return 0;
}

int set_log_file(int) { return 0; }

// ---- Start and end -----------------------------------------------------------------

namespace {
// A standard stream the game was started without (closed) gets /dev/null, so
// that no file the game opens later takes its number: a line meant for
// stderr would otherwise land in a save file, and the lock on the game
// folder would pass to every child as a "standard stream".
void open_missing_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

// The way of showing the picture, the back buffer, the window and SDL itself.
// A display that went away is left alone: its connection is dead, and
// freeing the window through it could only hang or fail; the process is
// about to end.
void release_window_and_video() {
    DisplayCall call;
    const bool display_lost = end_watch_display_lost();
    end_watch_forget_display();
    present_end();
    if (g_sdl.canvas_renderer) SDL_DestroyRenderer(g_sdl.canvas_renderer);
    if (g_sdl.canvas) SDL_FreeSurface(g_sdl.canvas);
    if (g_sdl.window && !display_lost) SDL_DestroyWindow(g_sdl.window);
    g_sdl.canvas_renderer = nullptr;
    g_sdl.canvas = nullptr;
    g_sdl.window = nullptr;
    if (!display_lost) SDL_Quit();
}

// A start that failed gives back what it took; the watch on what ends the
// game from outside goes last.
int failed_start() {
    release_window_and_video();
    release_instance_lock();
    end_watch_stop();
    return -1;
}
}  // namespace

int kit_init() {
    if (g_sdl.up) return -1;
    if (!video_driver_named() && !env_value("DISPLAY") && !env_value("WAYLAND_DISPLAY")) {
        say_no_display();
        return -1;
    }
    open_missing_standard_streams();
    if (!take_instance_lock()) return -1;
    // Before the video driver starts: the graphics driver may be asked in a
    // child process, which must not share this process's display connection.
    present_begin();
    end_watch_start();
    bool events = SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0;
    if (!events) std::fprintf(stderr, "hoshikuzu-digger: SDL could not start: %s\n", SDL_GetError());
    bool video = false;
    if (events) {
        DisplayCall connecting;
        video = start_video();
    }
    if (!video) return failed_start();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");

    // (Nothing more is said of a display that went away: the watch has said it.)
    auto fail = [](const char* what) {
        if (what && !end_watch_display_lost())
            std::fprintf(stderr, "hoshikuzu-digger: %s: %s\n", what, SDL_GetError());
        return failed_start();
    };
    g_sdl.canvas = SDL_CreateRGBSurfaceWithFormat(0, kPictureW, kPictureH, 32, SDL_PIXELFORMAT_ARGB8888);
    if (g_sdl.canvas) {
        SDL_SetSurfaceBlendMode(g_sdl.canvas, SDL_BLENDMODE_NONE);
        g_sdl.canvas_renderer = SDL_CreateSoftwareRenderer(g_sdl.canvas);
    }
    if (!g_sdl.canvas_renderer) return fail("the back buffer could not be made");

    std::string title = cp932_to_utf8(g_settings.title_cp932);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!g_settings.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    {
        DisplayCall making_window;
        if (!present_make_window(title.c_str(), flags)) return fail("the game's window could not be made");
        end_watch_display(g_sdl.window);
        if (!present_ready()) return fail(nullptr);
        present_refresh_output_size();
        // SDL starts with text input on; keys go to the game until a field
        // asks for text, so an input method never swallows them.
        SDL_StopTextInput();
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    if (text_init() != 0) {
        std::fprintf(stderr, "kit: no font for text; text will not be drawn\n");
    }
    sound_init();

    g_sdl.up = true;
    g_icon_pending = g_icon_wanted;
    g_sdl.closed = false;
    g_sdl.blend_mode = 0;
    g_sdl.blend_param = 255;
    g_sdl.wheel = 0;
    std::memset(g_keys_latched, 0, sizeof g_keys_latched);
    g_buttons_latched = 0;
    seed_random(g_random);

    char cwd[4096];
    g_saved_dir = getcwd(cwd, sizeof cwd) ? cwd : "";
    archive_layer_init();
    install_stream_functions(nullptr);

    clear_screen(nullptr);
    end_watch_started();
    return 0;
}

int kit_end() {
    if (!g_sdl.up) return -1;
    lines_reset();
    text_input_end();
    sound_end();
    images_release_all();
    text_end();
    IMG_Quit();
    release_window_and_video();
    if (!g_saved_dir.empty() && chdir(g_saved_dir.c_str()) != 0) {
        // The folder went away while we ran; nothing more to restore.
    }
    archive_layer_terminate();
    release_instance_lock();
    end_watch_stop();
    g_sdl.up = false;
    return 0;
}

int kit_exit_status() { return end_watch_exit_status(); }

int set_draw_target(int target) {
    if (!g_sdl.up) return -1;
    // Only the back buffer exists; everything is drawn there.
    return target == -2 ? 0 : -1;
}

// ---- The frame ------------------------------------------------------------------

int process_messages() {
    if (!g_sdl.up || g_sdl.closed) return -1;
    // Before SDL reads the display's connection: a dead one is never pumped
    // (some toolkits loop on it for good).
    if (end_watch_requested()) {
        g_sdl.closed = true;
        return -1;
    }
    DisplayCall pumping;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
            case SDL_QUIT:
                g_sdl.closed = true;
                break;
            case SDL_WINDOWEVENT:
                switch (ev.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        g_sdl.closed = true;
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN: {
                        // What lies outside the picture (and the picture) is
                        // painted again at the next flip.
                        present_repaint_all();
                        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) wayland_fill_fullscreen();
                        break;
                    }
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN: {
                if (text_input_on_key(ev.key.keysym.sym)) break;
                int code = sdl_key_code_for_scancode(ev.key.keysym.scancode);
                if (code > 0 && code < 256) g_keys_latched[code] = 1;
                if (code == 0x58 && !ev.key.repeat) g_screenshot_requested = true;
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                g_buttons_latched |= button_bit(ev.button.button);
                break;
            case SDL_TEXTINPUT:
                text_input_on_text(ev.text.text);
                break;
            case SDL_TEXTEDITING:
                text_input_on_editing(ev.edit.text);
                break;
            case SDL_MOUSEWHEEL: {
                int y = ev.wheel.y;
                if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
                g_sdl.wheel += y;
                break;
            }
            default:
                break;
        }
    }
    return g_sdl.closed ? -1 : 0;
}

int screen_flip() {
    if (!g_sdl.up) return -1;
    if (end_watch_display_lost()) return -1;
    present_settle();  // the window to show is the one the icon goes on
    if (g_icon_pending) {
        DisplayCall icon;
        apply_window_icon();
    }
    lines_settle();
    maybe_save_requested_screenshot();
    // A picture that did not reach the window this time (no surface while
    // the window changes) is sent whole at the next flip.
    DisplayCall showing;
    present_frame();
    return 0;
}

int clear_screen(const void* rect) {
    if (!g_sdl.up) return -1;
    lines_settle();
    int color = make_color(g_settings.clear_r, g_settings.clear_g, g_settings.clear_b);
    if (rect) {
        // A rectangle of four ints: left, top, right, bottom (right and bottom excluded).
        const int* v = static_cast<const int*>(rect);
        canvas_fill_opaque(v[0], v[1], v[2] - v[0], v[3] - v[1], color);
    } else {
        canvas_clear(color);
    }
    return 0;
}

void sleep_ms(int ms) {
    if (ms < 0) ms = 0;
    SDL_Delay(static_cast<Uint32>(ms));
}

int kit_save_screenshot(const char* path) {
    if (!g_sdl.up || !path || !*path) return -1;
    lines_settle();
    SDL_Surface* c = SDL_ConvertSurfaceFormat(g_sdl.canvas, SDL_PIXELFORMAT_RGB24, 0);
    if (!c) return -1;
    int rc = IMG_SavePNG(c, path);
    SDL_FreeSurface(c);
    return rc == 0 ? 0 : -1;
}

// ---- Time and random numbers --------------------------------------------------

int time_now_ms() { return static_cast<int>(SDL_GetTicks64() & 0x7FFFFFFFull); }

int random_int(int max) {
    if (max <= 0) return 0;
    std::uniform_int_distribution<int> dist(0, max);
    return dist(g_random);
}

// ---- Input ----------------------------------------------------------------------

int key_state_all(unsigned char* keys) {
    if (!keys) return -1;
    std::memset(keys, 0, 256);
    if (!g_sdl.up) return -1;
    int n = 0;
    const Uint8* state = SDL_GetKeyboardState(&n);
    for (int sc = 0; sc < n; ++sc) {
        if (!state[sc]) continue;
        int code = sdl_key_code_for_scancode(sc);
        if (code > 0 && code < 256) keys[code] = 1;
    }
    for (int k = 0; k < 256; ++k) keys[k] |= g_keys_latched[k];
    std::memset(g_keys_latched, 0, sizeof g_keys_latched);
    return 0;
}

int mouse_buttons() {
    if (!g_sdl.up) return 0;
    Uint32 s = SDL_GetMouseState(nullptr, nullptr);
    int bits = g_buttons_latched;
    g_buttons_latched = 0;
    for (int b = SDL_BUTTON_LEFT; b <= SDL_BUTTON_X2; ++b) {
        if (s & SDL_BUTTON(b)) bits |= button_bit(b);
    }
    return bits;
}

int mouse_position(int* x, int* y) {
    if (!g_sdl.up) return -1;
    int wx = 0, wy = 0;
    SDL_GetMouseState(&wx, &wy);
    window_to_output(&wx, &wy);
    PictureViewport vp;
    current_viewport(&vp);
    window_to_picture(vp, kPictureW, kPictureH, wx, wy, x, y);
    return 0;
}

void picture_to_window(int x, int y, int* wx, int* wy) {
    PictureViewport vp;
    current_viewport(&vp);
    int win_w = 0, win_h = 0;
    SDL_GetWindowSize(g_sdl.window, &win_w, &win_h);
    // The middle of the output pixels that window_to_picture maps onto
    // picture pixel (x, y): the first is ceil(x * size / picture), the last
    // one before that of x + 1. (A picture shrunk to fit may give a pixel
    // no output pixel of its own: then the one that follows it.)
    auto centre = [](int v, int origin, int size, int picture) {
        auto ceil_div = [](long long a, long long b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); };
        long long first = ceil_div(static_cast<long long>(v) * size, picture);
        long long last = ceil_div((static_cast<long long>(v) + 1) * size, picture) - 1;
        if (last < first) last = first;
        return origin + (first + last) / 2;
    };
    long long ox = centre(x, vp.x, vp.w, kPictureW);
    long long oy = centre(y, vp.y, vp.h, kPictureH);
    if (g_sdl.out_w > 0 && g_sdl.out_h > 0) {
        ox = ox * win_w / g_sdl.out_w;
        oy = oy * win_h / g_sdl.out_h;
    }
    *wx = static_cast<int>(ox);
    *wy = static_cast<int>(oy);
}

int mouse_set_position(int x, int y) {
    if (!g_sdl.up) return -1;
    int wx = 0, wy = 0;
    picture_to_window(x, y, &wx, &wy);
    SDL_WarpMouseInWindow(g_sdl.window, wx, wy);
    return 0;
}

int mouse_wheel(int reset) {
    int turns = g_sdl.wheel;
    if (reset) g_sdl.wheel = 0;
    return turns;
}

// ---- The user's browser ----------------------------------------------------------

int shell_open_url(const char* url) {
    if (!url || !*url) return -1;
    // Only web addresses are handed on; the system opener is called directly.
    if (std::strncmp(url, "http://", 7) != 0 && std::strncmp(url, "https://", 8) != 0) return -1;
    return SDL_OpenURL(url) == 0 ? 0 : -1;
}

// ---- Network ---------------------------------------------------------------------

int net_http_get(const char* url, int connect_timeout_ms, int total_timeout_ms) {
    return curl_http_get(url, connect_timeout_ms, total_timeout_ms);
}
