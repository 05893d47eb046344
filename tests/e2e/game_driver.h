// Drives the real game_main of the headless kit from a test, one main-loop
// pass at a time: the game runs on a thread of its own and stops at the start
// of every pass until the test lets it go on, so a test reads and sets the
// input, the shared records and the stage's board between two passes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct StageScene;

// The stage scene that the scene machine runs now, or null (the test
// executable wraps the stage's create and destroy to follow it).
StageScene* running_stage();

// A fresh game folder under the build's test-tmp folder holding a copy of the
// built data.pkd (or the data folder) and an empty savedata folder; it is the
// working directory for the life of the object.
class GameFolder {
public:
    enum Source { kArchive, kPlainFolder };
    explicit GameFolder(Source source = kArchive);
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string old_cwd_;
};

// One run of game_main from start-up to its return.
class GameRun {
public:
    // Resets the headless kit, sets the clock (the random source is seeded
    // from it at kit start) and starts the game; returns at the first pass.
    explicit GameRun(uint32_t start_time_ms);
    // Closes the window and lets the game shut down when it still runs.
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    // Lets n passes run.
    void pass(int n = 1);
    // Passes until cond holds; false when it did not within max_passes.
    bool pass_until(const std::function<bool()>& cond, int max_passes);
    // A left (or other) button pressed for one pass and released for one.
    void click(int x, int y, int button_bits = 1);
    // Closes the window and runs the game to its end; game_main's result.
    int quit();
    bool finished();
    int result() const { return result_; }

private:
    void hook();
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool parked_ = false;
    long parks_ = 0;
    bool go_ = false;
    bool finished_ = false;
    int result_ = 0;
};

// The scene machine runs this scene (its create has been done).
bool scene_running(int scene);
// Position of the text drawn in the frame just built; false when not drawn.
bool find_text(const std::string& text, int* x, int* y);
// Clicks a drawn text near its middle (within its first 120 pixels).
bool click_text(GameRun& run, const std::string& text);
