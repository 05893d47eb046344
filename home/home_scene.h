// The home scene: the hub between stages. One HomeScene object and seven
// sub-screens, each a draw and an update procedure working on that object.
// The scene's draw runs before its update every frame with the same input
// record; some sub-screens detect input in their draw and rely on that order.
#pragma once

// The sub-screen shown.
enum HomeScreen {
    kHomeMenu = 0,
    kHomeStageSelect = 1,
    kHomeEquipment = 2,
    kHomeShop = 3,
    kHomeNetRanking = 4,
    kHomeData = 5,
    kHomeSystem = 6,
};

// One slot of the equipment screen.
struct EquipSlotLayout {
    int box_x, box_y;            // top-left corner of the slot's 48x48 box
    int line_x, line_y;          // end point of the slot's leader line
    int first_item, last_item;   // the slot's item index range, inclusive
    int icon;                    // image handle of the slot's icon (from g_item_icons)
};

constexpr int kHomeMenuButtons = 6;
constexpr int kHomeStageRows = 20;
constexpr int kHomeMonsterFaces = 33;

struct HomeScene {
    int screen;          // HomeScreen
    int sub_state;       // 0 the sub-screen itself; other values are its dialogs, pickers or lists
    int selection;       // stage row under the mouse (-1 none), open picker's slot, item being
                         // bought, name-entry step, or item-list tab, by sub-screen
    int text_input;      // text-input field of the name entry
    int page;            // page of the equipment picker, the shop list and the data lists
    int pending_pick;    // shop: -1 none, -2 cannot afford, else the clicked item's index
    int shop_row_count;  // rows the shop listed in its last draw
    int font_18;         // "MSゴシック", size 18
    int font_14;         // "MSゴシック", size 14
    int font_40;         // default face, size 40
    int stage_ranks[kHomeStageRows];  // rank of each stage row, read when the shop opens
    int icon_unknown;
    int icon_bomb;
    int icon_timer;
    int menu_images[kHomeMenuButtons];
    int heroine_tiles[12];
    int trophy_tiles[3];  // one per PlayMode
    int mode_tiles[3];    // one per PlayMode
    int data_tiles[3];
    int ranking_images[3];
    int monster_faces[kHomeMonsterFaces];  // loaded and freed by the data screen's monster list
    int back_image;
    int icon_hp;
    int icon_attack;
    int icon_defense;
    int icon_speed;
    EquipSlotLayout slot_layouts[4];  // in EquipSlot order
};

// ---- The scene, as the scene machine calls it ----
HomeScene* home_scene_create(HomeScene* scene);
void home_scene_destroy(HomeScene* scene);
void home_scene_draw(HomeScene* scene);
void home_scene_update(HomeScene* scene);

// ---- Sub-screens ----
void draw_home_menu(HomeScene* scene);
void update_home_menu(HomeScene* scene);
void draw_stage_select(HomeScene* scene);
void update_stage_select(HomeScene* scene);
void draw_equipment_screen(HomeScene* scene);
void update_equipment_screen(HomeScene* scene);
void draw_shop(HomeScene* scene);
void update_shop(HomeScene* scene);
void draw_net_ranking(HomeScene* scene);
void update_net_ranking(HomeScene* scene);
void draw_data_screen(HomeScene* scene);
void update_data_screen(HomeScene* scene);
void draw_system_screen(HomeScene* scene);
void update_system_screen(HomeScene* scene);

// The data screen's monster faces: loaded when its monster list opens, freed
// whenever that list is left (right click or the back button) and, should the
// scene end with the list open, by home_scene_destroy.
void load_monster_faces(HomeScene* scene);
void free_monster_faces(HomeScene* scene);

// ---- Shared pieces of the home screens ----

// The back button's rectangle, [736, 800) x [536, 600).
constexpr int kBackButtonX1 = 736, kBackButtonY1 = 536, kBackButtonX2 = 800, kBackButtonY2 = 600;
bool mouse_on_back_button();
// The back button at alpha 80, and opaque on top while the mouse is over it.
void draw_back_button_faded(const HomeScene* scene);
void draw_back_button_hover(const HomeScene* scene);

// The whole screen darkened with black at this alpha.
void draw_home_darken(int alpha);
// The home dialog look: darkened at alpha 180, a black window (200, 260)-(600, 340),
// the message centred on x 400 (a question at y 270 with "はい" and "いいえ"
// below it, a notice at y 292).
void draw_home_dialog(const char* message, bool question);
enum HomeDialogAnswer { kAnswerNone = 0, kAnswerYes = 1, kAnswerNo = 2 };
// A question's answer this frame: a left click in the "はい" half is yes; a left
// click in the "いいえ" half or a right click is no.
int home_dialog_answer();
// Text drawn centred on x (at x - width / 2) in the default font.
void draw_text_centered(int x, int y, const char* text, int color);

// Left and right clicks of this frame (a button counter equal to 1).
bool left_clicked();
bool right_clicked();

// A left and a right click in the same frame, in a sub-screen's base state:
// the left click does what it does and the right click then goes back to the
// main menu, except that nothing is opened on the way out (no dialog, list,
// text entry or notice, no faces loaded), since it would be carried into the
// menu. A left click that would open something is acted on only when this
// holds: a left click with no right click beside it. The equipment screen
// keeps its own order: its picker opens and the right click closes it again.
bool left_click_may_open();

// The money after paying a price, kept within the int range. A damaged table
// may hold a negative price, which then adds money.
int money_after_paying(int money, int price);
