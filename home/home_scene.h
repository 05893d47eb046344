// The home scene. (Placeholder until the home menus land.)
#pragma once

struct HomeScene {
    int screen;
};

HomeScene* home_scene_create(HomeScene* scene);
void home_scene_destroy(HomeScene* scene);
void home_scene_draw(HomeScene* scene);
void home_scene_update(HomeScene* scene);
