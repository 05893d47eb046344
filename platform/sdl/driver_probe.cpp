// Asking the graphics driver, in a child process, which OpenGL renderer it
// gives: present.cpp chooses the way of showing the picture on x11 by the
// answer.
//
// The child is forked before SDL's video starts, so that it shares no
// display connection with the game. It keeps the game's standard streams
// and its answer pipe, moved to descriptor 3 (closed on exec), and nothing
// else of the game's: a child hanging in a driver must not hold the lock on
// the game folder. None of the game's signal handlers runs in it. It is
// killed when the game dies, however the game dies (when the thread that
// started the kit ends, in fact: the game's main thread). The game reads the
// answer at its first flip, within a time limit counted from the start;
// whatever is then already in the pipe counts, however late that flip
// comes. The child is reaped as soon as it has ended: each flip looks again
// without waiting, and the end of the kit kills it and waits a little.
#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "sdl_internal.h"

namespace {

// In the child: make a hidden OpenGL window on x11 and write the GL
// renderer's name. Whatever happens, the child ends without running the
// game's exit handlers.
void ask_graphics_driver(int fd) {
    // Above SDL_VIDEODRIVER, which SDL would otherwise follow even when it
    // is set but empty.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) _exit(2);
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!w) _exit(3);
    SDL_GLContext context = SDL_GL_CreateContext(w);
    if (!context) _exit(4);
    std::string name = current_gl_renderer_name() + "\n";
    ssize_t unused = write(fd, name.data(), name.size());
    (void)unused;
    _exit(0);
}

// In the child, before anything else: the answer pipe on descriptor 3 (kept
// from any program the driver might start), the standard streams, and no
// other descriptor of the game's.
void keep_only_answer_pipe(int out) {
    if (out != 3 && dup2(out, 3) != 3) _exit(1);
    if (fcntl(3, F_SETFD, FD_CLOEXEC) != 0) _exit(1);
    long closed = -1;
#ifdef SYS_close_range
    closed = syscall(SYS_close_range, 4u, ~0u, 0u);
#endif
    if (closed != 0) {
        long max = sysconf(_SC_OPEN_MAX);
        if (max <= 0 || max > (1L << 20)) max = 1L << 20;
        for (long fd = 4; fd < max; ++fd) close(static_cast<int>(fd));
    }
}

struct Probe {
    pid_t pid = -1;  // the child, until reaped
    int fd = -1;     // the answer's end of the pipe, until the answer is read or dropped
    long long deadline = 0;
};

Probe g_probe;

// Reaps the child if it has ended, without waiting: true, with its status,
// when it was reaped now. A child that someone else reaped (or that the
// system reaped, SIGCHLD being ignored) is forgotten as well.
bool reap_now(int* status) {
    while (g_probe.pid > 0) {
        pid_t got = waitpid(g_probe.pid, status, WNOHANG);
        if (got == g_probe.pid) {
            g_probe.pid = -1;
            return true;
        }
        if (got == 0) return false;
        if (errno != EINTR) g_probe.pid = -1;
    }
    return false;
}

// Waits up to ms for the child's end: true, with its status, when reaped.
bool reap_within(int ms, int* status) {
    const long long until = monotonic_ms() + ms;
    for (;;) {
        if (reap_now(status)) return true;
        if (g_probe.pid <= 0 || monotonic_ms() >= until) return false;
        SDL_Delay(2);
    }
}

void close_answer() {
    if (g_probe.fd >= 0) close(g_probe.fd);
    g_probe.fd = -1;
}

std::string limit_in_words() {
    const int ms = g_present_probe_limit_ms;
    return ms > 0 && ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

bool g_present_probe_always = false;
void (*g_present_probe_body)(int fd) = ask_graphics_driver;
int g_present_probe_limit_ms = 3000;

// A device node through which OpenGL could reach graphics hardware: a DRM
// device, NVIDIA's own driver, or WSL's bridge to the host's GPU.
bool graphics_device_present() {
    if (DIR* d = opendir("/dev/dri")) {
        bool found = false;
        while (dirent* e = readdir(d)) {
            if (std::strncmp(e->d_name, "card", 4) == 0 || std::strncmp(e->d_name, "renderD", 7) == 0) found = true;
        }
        closedir(d);
        if (found) return true;
    }
    for (const char* node : {"/dev/nvidiactl", "/dev/nvidia0", "/dev/dxg"}) {
        if (access(node, F_OK) == 0) return true;
    }
    return false;
}

bool driver_probe_start(std::string* why) {
    driver_probe_stop();  // (an earlier child still asked, should there be one)
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *why = std::string("the graphics driver could not be asked: pipe: ") + std::strerror(errno);
        return false;
    }
    // The game's signals wait until the child has put back their default
    // action: no handler of the game's ever runs in the child.
    sigset_t game_signals, before;
    sigemptyset(&game_signals);
    for (int s : kEndSignals) sigaddset(&game_signals, s);
    pthread_sigmask(SIG_BLOCK, &game_signals, &before);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A signal the game catches gets its default action; one ignored
        // (the game started under nohup) stays ignored.
        for (int s : kEndSignals) {
            struct sigaction found {};
            if (sigaction(s, nullptr, &found) == 0 &&
                ((found.sa_flags & SA_SIGINFO) || (found.sa_handler != SIG_IGN && found.sa_handler != SIG_DFL)))
                signal(s, SIG_DFL);
        }
        sigset_t mask = before;
        for (int s : kEndSignals) sigdelset(&mask, s);
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        // It goes when the game does (checked once set: the game may have
        // gone already).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        keep_only_answer_pipe(fds[1]);
        g_present_probe_body(3);
        _exit(0);
    }
    const int fork_error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        *why = std::string("the graphics driver could not be asked: fork: ") + std::strerror(fork_error);
        return false;
    }
    g_probe.pid = pid;
    g_probe.fd = fds[0];
    g_probe.deadline = monotonic_ms() + g_present_probe_limit_ms;
    return true;
}

bool driver_probe_waiting() { return g_probe.fd >= 0; }

bool driver_probe_answer(std::string* name, std::string* why) {
    std::string answer;
    bool timed_out = false;
    while (g_probe.fd >= 0) {
        // The pipe is looked at before the clock: an answer that came in
        // time is read however late this is.
        const int left = static_cast<int>(std::max(0LL, g_probe.deadline - monotonic_ms()));
        pollfd p{g_probe.fd, POLLIN, 0};
        const int r = poll(&p, 1, left);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (r == 0) {
            if (monotonic_ms() < g_probe.deadline) continue;
            timed_out = true;
            break;
        }
        char buf[256];
        const ssize_t n = read(g_probe.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buf, static_cast<size_t>(n));
        if (answer.find('\n') != std::string::npos || answer.size() > 4096) break;
    }
    close_answer();
    int status = 0;
    const size_t nl = answer.find('\n');
    if (nl != std::string::npos) {
        *name = answer.substr(0, nl);
        reap_now(&status);  // it ends right after answering; each flip looks again
        if (!name->empty()) return true;
        *why = "OpenGL gave no renderer name";
        return false;
    }
    if (timed_out) {
        if (g_probe.pid > 0) kill(g_probe.pid, SIGKILL);
        reap_now(&status);
        *why = "the graphics driver gave no answer within " + limit_in_words();
        return false;
    }
    // The pipe closed without an answer: the child has ended, or is ending.
    if (reap_within(std::max(500, static_cast<int>(g_probe.deadline - monotonic_ms())), &status) && WIFSIGNALED(status)) {
        *why = "the graphics driver crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
        return false;
    }
    if (g_probe.pid > 0) kill(g_probe.pid, SIGKILL);
    reap_now(&status);
    *why = "no OpenGL window could be made";
    return false;
}

void driver_probe_reap() {
    if (g_probe.pid <= 0 || g_probe.fd >= 0) return;  // (not before the answer: that reads how it ended)
    int status = 0;
    reap_now(&status);
}

void driver_probe_stop() {
    close_answer();
    if (g_probe.pid <= 0) return;
    kill(g_probe.pid, SIGKILL);
    int status = 0;
    // A child stuck in a driver may not die at once; it is not waited for
    // longer than this.
    reap_within(1000, &status);
    g_probe.pid = -1;
}
