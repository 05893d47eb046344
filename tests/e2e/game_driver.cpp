/*
 * Copies the built game into a fresh temporary folder and runs game_main on its own thread in
 * lockstep with the test. The pass hook parks the game thread at the start of each pass, and
 * pass() releases it and waits until it parks again or ends. mutex_ and cv_ guard the flags and
 * counters both threads share. The GameRun constructor returns only after the first park or the
 * end, so a test may read the frame at once.
 */
#include "tests/e2e/game_driver.h"

#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "frame/scene.h"
#include "platform/headless/headless.h"
#include "stage/stage_scene.h"
#include "tests/hooks/followed_stage.h"

namespace fs = std::filesystem;

#ifndef GAME_DIR
#error "GAME_DIR must name the built game folder"
#endif
#ifndef TEST_TMP_ROOT
#define TEST_TMP_ROOT "/tmp/hoshikuzu-tests"
#endif

StageScene* running_stage() {
    // Also null while the stage scene is still in its create phase, not only in other scenes.
    return g_scene == kSceneStage && g_scene_phase != kPhaseCreate ? followed_stage() : nullptr;
}

// ---- The game folder -------------------------------------------------------------

GameFolder::GameFolder(Source source) {
    // Numbers the folders within one process, so the second folder is e2e-<pid>/game-1.
    static int counter = 0;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) old_cwd_ = cwd;
    fs::path root = fs::path(TEST_TMP_ROOT) / ("e2e-" + std::to_string(getpid()));
    path_ = (root / ("game-" + std::to_string(counter++))).string();
    fs::remove_all(path_);
    fs::create_directories(path_ + "/savedata");
    if (source == kArchive) {
        fs::copy_file(fs::path(GAME_DIR) / "data.pkd", fs::path(path_) / "data.pkd");
    } else {
        fs::copy(fs::path(GAME_DIR) / "data", fs::path(path_) / "data", fs::copy_options::recursive);
    }
    // Entered last, so the game's relative paths such as savedata resolve inside the copy.
    if (chdir(path_.c_str()) != 0) throw std::runtime_error("cannot enter the game folder");
}

GameFolder::~GameFolder() {
    // A failed chdir is ignored and remove_all takes an error_code, so the destructor never
    // throws.
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) {
    }
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// ---- The run ---------------------------------------------------------------------

GameRun::GameRun(uint32_t start_time_ms) {
    headless_reset();
    reset_scene_globals();
    headless_set_time(start_time_ms);
    // The hook runs on the game thread, so it must be installed before that thread starts.
    headless_set_pass_hook([this](int) { hook(); });
    thread_ = std::thread([this] {
        int r = game_main();
        std::lock_guard<std::mutex> lock(mutex_);
        // result_ is stored before finished_ is raised, so any reader that sees finished_ also
        // gets the result.
        result_ = r;
        finished_ = true;
        cv_.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return parked_ || finished_; });
}

GameRun::~GameRun() {
    if (!finished()) quit();
    if (thread_.joinable()) thread_.join();
    // Cleared only after the join, so no later pass can call into this destroyed run.
    headless_set_pass_hook(nullptr);
}

// Runs on the game's thread at the start of every pass: waits for the test.
void GameRun::hook() {
    std::unique_lock<std::mutex> lock(mutex_);
    parked_ = true;
    // The count lets pass() tell a new park from the one it just released.
    ++parks_;
    cv_.notify_all();
    cv_.wait(lock, [this] { return go_; });
    // Reset here, so the next pass parks again until go_ is raised.
    go_ = false;
    parked_ = false;
}

void GameRun::pass(int n) {
    for (int i = 0; i < n; ++i) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (finished_) return;
        // For example, with before = 5 the game runs one pass and parks again as 6, which ends the
        // wait.
        long before = parks_;
        go_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this, before] { return parks_ > before || finished_; });
    }
}

bool GameRun::pass_until(const std::function<bool()>& cond, int max_passes) {
    for (int i = 0; i < max_passes; ++i) {
        // With max_passes 0 the condition is only checked once.
        if (cond()) return true;
        if (finished()) return false;
        pass();
    }
    return cond();
}

void GameRun::click(int x, int y, int button_bits) {
    headless_set_mouse(x, y);
    headless_set_buttons(button_bits);
    pass();
    // The release pass makes the next click a fresh press.
    headless_set_buttons(0);
    pass();
}

int GameRun::quit() {
    headless_close_window();
    while (!finished()) pass();
    if (thread_.joinable()) thread_.join();
    return result_;
}

bool GameRun::finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

// ---- Reading the frame -----------------------------------------------------------

bool scene_running(int scene) { return g_scene == scene && g_scene_phase == kPhaseRun; }

bool find_text(const std::string& text, int* x, int* y) {
    for (const DrawRecord& d : headless_draws()) {
        if (d.kind == DrawKind::Text && d.text == text) {
            *x = d.x1;
            *y = d.y1;
            return true;
        }
    }
    return false;
}

bool click_text(GameRun& run, const std::string& text) {
    int x = 0, y = 0;
    if (!find_text(text, &x, &y)) return false;
    // The half width is capped at 60: text 200 pixels wide is clicked at x + 60, and y + 8 is half
    // of the 16-pixel size.
    int half = headless_text_metric(text.c_str(), 16) / 2;
    run.click(x + (half < 60 ? half : 60), y + 8);
    return true;
}
