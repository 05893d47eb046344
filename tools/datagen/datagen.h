// The data generator: builds the game's data tree (tables, pictures, sounds).
#pragma once

#include <string>
#include <vector>

// Creates the parent folders of a file path; false on failure.
bool make_parent_dirs(const std::string& path);

// Reads the face names (second column) of a UTF-8 monster table source.
std::vector<std::string> read_face_names(const std::string& monster_csv);

// Each returns the number of failures (0 = everything written).
int generate_tables(const std::string& content_dir, const std::string& data_dir);
int generate_pictures(const std::string& data_dir, const std::vector<std::string>& faces);
int generate_sounds(const std::string& data_dir);
