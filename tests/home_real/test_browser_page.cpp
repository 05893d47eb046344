// The ranking page reaches the user's browser through the real backend: a
// stand-in "xdg-open" placed first on PATH records the address it is given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "frame/records.h"
#include "frame/save.h"
#include "home/home_scene.h"
#include "home/ranking_client.h"

namespace fs = std::filesystem;

namespace {

class BrowserPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(TEST_TMP_ROOT) / ("home_real_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        out_ = dir_ / "opened.txt";
        // Writes its arguments, one a line, then renames the file into place
        // so that the test never reads it half written.
        fs::path opener = dir_ / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out_.string() << ".part'\nmv '"
                              << out_.string() << ".part' '" << out_.string() << "'\n";
        ::chmod(opener.c_str(), 0755);
        const char* path = std::getenv("PATH");
        old_path_ = path ? path : "";
        setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);

        g_input = new InputState();
        g_colors = new ColorTable();
        g_sounds = sound_bank_init(new SoundBank());
        g_system = new SystemSettings();
        g_save = new SaveData();
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        ranking_set_host(RANKING_HOST);
        delete g_save;
        delete g_system;
        sound_bank_free(g_sounds);
        delete g_sounds;
        delete g_colors;
        delete g_input;
        fs::remove_all(dir_);
    }
    // What the stand-in opener received, waiting for it (at most a minute:
    // the opener is a process of its own, slow to start on a busy machine).
    std::string opened() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(out_) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(out_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir_, out_;
    std::string old_path_;
};

}  // namespace

TEST_F(BrowserPageTest, RankingPageButtonHandsTheExactAddressToTheOpener) {
    ASSERT_TRUE(ranking_set_host("127.0.0.1:8123"));
    HomeScene scene{};
    scene.screen = kHomeNetRanking;
    scene.sub_state = 0;
    g_input->mouse_x = 570;
    g_input->mouse_y = 300;
    g_input->buttons[kButtonLeft] = 1;
    update_net_ranking(&scene);
    EXPECT_EQ("http://127.0.0.1:8123/pontaroku/hoshiku/index.html\n", opened());
    EXPECT_EQ(kHomeNetRanking, scene.screen);
    EXPECT_EQ(0, scene.sub_state);
}
