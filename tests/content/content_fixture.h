// Runs a test inside the built game folder with the shared records set up,
// the way the game itself reads its data.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/test_env.h"

#ifndef GAME_DIR
#error "GAME_DIR must name the built game folder"
#endif

class BuiltGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) old_cwd_ = cwd;
        ASSERT_EQ(0, chdir(GAME_DIR)) << "the game folder " << GAME_DIR << " is missing; build game_data first";
        set_up_shared_records();
    }
    void TearDown() override {
        tear_down_shared_records();
        if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) {
        }
    }

private:
    std::string old_cwd_;
};
