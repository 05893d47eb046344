// The game as a player starts it, in a real window (window_runs.cpp): an X
// window on a virtual screen of the bench's own, and a Wayland window of a
// compositor nested in that screen. The game's side of each run is in
// window_reporter.h.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// The window rows of the table, and notes for below it (added to notes);
// gives the number of runs that failed.
int window_figures(const char* self, const std::string& folder, const std::filesystem::path& root,
                   std::vector<std::string>* notes);

}  // namespace bench
