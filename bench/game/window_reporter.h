// The game's side of a window run (window_reporter.cpp), which runs in the
// game's process: what the bench (window_runs.cpp) and it agree on.
#pragma once

namespace bench {

// How a window child starts the game: as a player does, with
// HOSHI_SOFTWARE_RENDER=1, with the graphics driver asked even without a
// graphics device, or with the texture path taken whatever the machine offers.
enum WindowWay : char { kWayDefault = 'd', kWaySoftware = 's', kWayProbe = 'p', kWayTexture = 't' };

// The home menus are measured after this many stages entered from them one
// after another, each played for kFramesPerStage frames.
constexpr int kStagesBeforeHome = 20;
constexpr int kFramesPerStage = 30;

// 1 when task names a window run, which arg (WxH,PID,WAY, then ",f" for a
// window to be made fullscreen) sets up; 0 when it names none; -1 when arg is
// not understood.
int window_child_begin(const char* task, const char* arg);
// After each flip. The run's report is one line of name=value fields, then
// after '|' the present path in words.
void window_child_flip();

}  // namespace bench
