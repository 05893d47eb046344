// What bench_game.cpp (the dummy-driver rows, the table, the children's
// tasks) shares with the runs in a real window: window_runs.cpp in the bench,
// window_reporter.cpp in the game's process.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct HomeScene;
struct StageScene;

namespace bench {

constexpr int kBudgetMs = 16;
constexpr int kChildSeconds = 120;  // a child that hangs is ended

double now_ms();
double cpu_ms();
// A "Name: value" line of /proc/self/status (-1 when missing).
long self_status(const char* name);
long resident_kb();

// ---- In a child: one run of the game with a measuring task --------------------

// A child's task as named on its command line.
template <typename Task>
struct TaskName {
    const char* name;
    Task task;
};

// The task of that name in a table, or otherwise.
template <typename Task, size_t N>
Task task_named(const TaskName<Task> (&table)[N], const char* name, Task otherwise) {
    for (const TaskName<Task>& t : table) {
        if (std::strcmp(name, t.name) == 0) return t.task;
    }
    return otherwise;
}

extern FILE* g_out;           // where the child writes its report
extern HomeScene* g_home;     // the home scene while it runs
extern double g_clear_at;     // when the frame being drawn was begun
extern int g_stage_frames;    // frames of the running stage driven so far
extern int g_entries;         // stages entered (enter_next_stage)
// The flip just made: whether it put a picture in the window, and whether
// the title had been drawn into that picture.
extern bool g_flip_shown;
extern bool g_flip_had_title;

// Ends the run: the game quits at its next event poll.
void finish();
bool title_running();
bool stage_running();
// Enters the largest stage from the title; true when it did so this flip.
bool enter_largest_stage();
// Keeps the stage busy (cells opened, effects running) for one more frame.
void drive_stage(StageScene* s);
// One flip of a run that enters stages from the home menus: from the title
// into the home menus, and in a stage its first cell opened and
// frames_per_entry frames played, then back. True while the home menus run,
// where the caller enters the next stage (enter_next_stage) or ends.
bool stage_entries_at_home(int frames_per_entry);
// Leaves the home menus for the next stage of the table, in turn.
void enter_next_stage();

// ---- In the bench itself -------------------------------------------------------

struct ChildResult {
    bool ok = false;
    double started_at = 0;
    std::string line;
};

// Starts the bench again as a child running one task in a folder; the child
// is ended when it runs past its time limit.
ChildResult run_task(const char* self, const char* task, const std::string& folder, const std::string& arg,
                     int limit_s = kChildSeconds);
double median_of(std::vector<double> v);

// Table rows: a figure against its target, a figure without one, a run that failed.
void row(const std::string& figure, const std::string& value, const char* target, bool met);
void info_row(const std::string& figure, const std::string& value);
void failed_row(const std::string& figure, const std::string& why);
std::string fmt(const char* f, double a, double b = 0, double c = 0);

}  // namespace bench
