// The game as a player starts it, in a real window (window_runs.cpp): an X
// window on a virtual screen of the bench's own, and a Wayland window of a
// compositor nested in that screen.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// In a child: 1 when task names a window run, which arg (WxH,PID,WAY) then
// sets up; 0 when it names none; -1 when arg is not understood.
int window_child_begin(const char* task, const char* arg);
// In the child of a window run, after each flip.
void window_child_flip();

// In the bench: the window rows of the table, and notes for below it (added
// to notes); gives the number of runs that failed.
int window_figures(const char* self, const std::string& folder, const std::filesystem::path& root,
                   std::vector<std::string>* notes);

}  // namespace bench
