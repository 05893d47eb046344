// Shared helpers of the tests: a fresh game folder to run in, file writers,
// and the shared records set up as start-up leaves them.
#pragma once

#include <string>
#include <vector>

// Creates a fresh empty folder under the build's test-tmp folder with data/
// and savedata/ inside, and makes it the working directory for the life of
// the object. The previous working directory is restored afterwards.
class TempGameDir {
public:
    explicit TempGameDir(bool with_savedata = true);
    ~TempGameDir();
    TempGameDir(const TempGameDir&) = delete;
    TempGameDir& operator=(const TempGameDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string old_cwd_;
};

// Writes bytes to a file (relative to the working directory), creating folders.
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// Joins lines with CR LF (a CR LF after the last one too).
std::string crlf_lines(const std::vector<std::string>& lines);
// A minimal valid PNG of the given size (for the headless image loader).
std::string tiny_png(int width, int height);
// A stand-in Ogg file (the headless sound loader checks the magic only).
std::string tiny_ogg();

// Sets up the shared records as start-up does (colours, input, sound bank,
// zeroed save, default settings, empty item table) after headless_reset and
// kit_init, without loading any file. tear_down_shared_records frees them.
void set_up_shared_records();
void tear_down_shared_records();

// Runs one main-loop pass's input update and scene dispatch (no flip/pacing).
void run_pass();
