/*
 * Gives each test a private game folder as its working directory, small file helpers and minimal
 * PNG and Ogg bytes for the headless loaders, and builds and frees the shared global records in a
 * fixed order. set_up_shared_records comes before a scene runs and tear_down_shared_records after,
 * and run_pass performs one pass of input reading and scene dispatch on those records.
 */
#include "tests/support/test_env.h"

#include <atomic>
#include <stdexcept>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/tables.h"
#include "platform/headless/headless.h"
#include "platform/kit.h"

namespace fs = std::filesystem;

#ifndef TEST_TMP_ROOT
#define TEST_TMP_ROOT "/tmp/hoshikuzu-tests"
#endif

TempGameDir::TempGameDir(bool with_savedata) {
    // One counter per process, so each TempGameDir gets dir-0, dir-1 and so on; the pid in the run
    // folder keeps concurrent test processes apart.
    static std::atomic<int> counter{0};
    char cwd[4096];
    // If getcwd fails the old directory stays empty and the destructor leaves the working
    // directory as it is.
    if (getcwd(cwd, sizeof cwd)) old_cwd_ = cwd;
    fs::path root = fs::path(TEST_TMP_ROOT) / ("run-" + std::to_string(getpid()));
    path_ = (root / ("dir-" + std::to_string(counter++))).string();
    // Clears leftovers from an earlier run that had the same pid.
    fs::remove_all(path_);
    fs::create_directories(path_ + "/data");
    if (with_savedata) fs::create_directories(path_ + "/savedata");
    if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

TempGameDir::~TempGameDir() {
    if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) {
    }
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& bytes) {
    fs::path p(path);
    // Folders are made first so a path such as data/img/a.png works in a fresh folder; the file is
    // truncated, so a second write replaces it.
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool file_exists(const std::string& path) { return fs::exists(path); }

std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// The signature, the IHDR chunk's length and type, then width and height big-endian: width 300
// gives bytes 0, 0, 1, 44.
std::string tiny_png(int width, int height) {
    std::string s("\x89PNG\r\n\x1a\n", 8);
    s += std::string("\x00\x00\x00\x0d", 4) + "IHDR";
    auto be32 = [&](int v) {
        s += static_cast<char>((v >> 24) & 255);
        s += static_cast<char>((v >> 16) & 255);
        s += static_cast<char>((v >> 8) & 255);
        s += static_cast<char>(v & 255);
    };
    be32(width);
    be32(height);
    s += std::string("\x08\x06\x00\x00\x00", 5);
    s += std::string(4, '\0');  // the CRC is not checked by the headless loader
    return s;
}

std::string tiny_ogg() { return std::string("OggS") + std::string(60, '\0'); }

void set_up_shared_records() {
    // The headless layer and scene globals are reset before kit_init; each record is then
    // allocated, g_items as kItemCount value-initialised entries.
    headless_reset();
    reset_scene_globals();
    kit_init();
    g_colors = new ColorTable();
    g_input = new InputState();
    g_sounds = sound_bank_init(new SoundBank());
    init_color_table();
    g_items = new ItemDef[kItemCount]();
    g_system = new SystemSettings();
    std::strcpy(g_system->handle_name, "noname");
    g_system->autosave = 1;
    g_save = new SaveData();
}

// Frees in exactly the reverse order of set-up and ends with kit_end, leaving each pointer null
// for the next set-up.
void tear_down_shared_records() {
    delete g_save;
    g_save = nullptr;
    delete g_system;
    g_system = nullptr;
    free_item_table();
    sound_bank_free(g_sounds);
    delete g_sounds;
    g_sounds = nullptr;
    delete g_input;
    g_input = nullptr;
    delete g_colors;
    g_colors = nullptr;
    kit_end();
}

// Input is read before run_scene_machine so the scene sees this pass's keys and mouse.
void run_pass() {
    clear_screen(nullptr);
    unsigned char keys[256];
    key_state_all(keys);
    update_key_counters(keys);
    update_mouse();
    run_scene_machine();
}
