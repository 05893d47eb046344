// The net ranking screen: the player's handle name and account, the two-step
// name entry, the send of the best times to the ranking service, and the
// ranking page in the user's browser.
//
// sub_state: 0 the screen, 1 the name entry (selection is its step: 0 the
// handle name, 1 the account), 2 the "sent" notice, 3 the "could not send"
// notice.
#include <cstring>
#include <string>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/widgets.h"
#include "home/home_scene.h"
#include "home/ranking_client.h"
#include "platform/kit.h"

namespace {

enum RankingState { kRankingScreen = 0, kRankingEntry = 1, kRankingSent = 2, kRankingFailed = 3 };
enum EntryStep { kStepHandleName = 0, kStepAccount = 1 };

constexpr int kSendProof = 10;   // the title earned by sending the best times
constexpr int kEntryMaxBytes = 15;

const char* const kButtonLabels[3] = {"ハンドルネーム変更", "ランキングデータ送信", "ランキングを見る"};

int button_left(int b) { return 170 + 170 * b; }

// The picture and its label, [170 + 170b, 290 + 170b) x [240, 390).
bool in_button_click_area(int b) { return mouse_in_rect(button_left(b), 240, button_left(b) + 120, 390); }
// The picture only.
bool in_button_picture(int b) { return mouse_in_rect(button_left(b), 240, button_left(b) + 120, 360); }

// The field of the name entry: at most 15 bytes, Esc does not cancel,
// single-byte characters only. -1 when it cannot be made.
int open_entry_field() {
    int field = text_input_create(kEntryMaxBytes, 0, 1, 0, 0);
    if (field == -1) return -1;
    if (text_input_activate(field) != 0) {
        text_input_delete(field);
        return -1;
    }
    return field;
}

void close_entry(HomeScene* scene) {
    if (scene->text_input != -1) text_input_delete(scene->text_input);
    scene->text_input = -1;
    scene->sub_state = kRankingScreen;
}

// The player types again in an empty field. When no field can be made the
// entry closes, keeping whatever step 0 already stored.
void renew_entry_field(HomeScene* scene) {
    text_input_delete(scene->text_input);
    scene->text_input = open_entry_field();
    if (scene->text_input == -1) close_entry(scene);
}

void copy_name(char* field, size_t field_size, const char* text) {
    std::strncpy(field, text, field_size - 1);
    field[field_size - 1] = '\0';
}

// A settings field as a terminated string, whatever the record holds.
std::string settings_text(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

void start_entry(HomeScene* scene) {
    int field = open_entry_field();
    if (field == -1) return;  // no field, no entry: the screen stays as it is
    scene->text_input = field;
    scene->sub_state = kRankingEntry;
    scene->selection = kStepHandleName;
    play_effect(kSeClick);
}

// The player request, then one request per stage row with a best time, in
// row order. The send stops at the first request that does not reach the
// service; only a complete send earns the title.
void send_ranking_data(HomeScene* scene) {
    const std::string name = settings_text(g_system->handle_name, sizeof g_system->handle_name);
    const std::string account = settings_text(g_system->twitter_account, sizeof g_system->twitter_account);
    const int player = g_system->player_id;

    bool delivered =
        net_http_get(ranking_player_url(player).c_str(), kRankingConnectTimeoutMs, kRankingTotalTimeoutMs) == 0;
    for (int row = 0; delivered && row < kStageRowCount; ++row) {
        int best = g_save->best_time[row];
        if (best == -1) continue;
        std::string url = ranking_stage_url(row + 1, player, name.c_str(), account.c_str(), best);
        delivered = net_http_get(url.c_str(), kRankingConnectTimeoutMs, kRankingTotalTimeoutMs) == 0;
    }

    scene->sub_state = delivered ? kRankingSent : kRankingFailed;
    play_effect(kSeClick);
    if (delivered) g_save->proofs[kSendProof] = 1;
}

void update_entry(HomeScene* scene) {
    if (text_input_state(scene->text_input) == 1) {
        char text[kEntryMaxBytes + 1] = {};
        text_input_get(text, sizeof text, scene->text_input);
        bool valid = ranking_name_is_valid(text);
        if (scene->selection == kStepHandleName) {
            if (text[0] == '\0' || !valid) {
                renew_entry_field(scene);
            } else {
                copy_name(g_system->handle_name, sizeof g_system->handle_name, text);
                scene->selection = kStepAccount;
                renew_entry_field(scene);
            }
        } else {
            if (!valid) {
                renew_entry_field(scene);
            } else {
                copy_name(g_system->twitter_account, sizeof g_system->twitter_account, text);
                save_system_settings();
                close_entry(scene);
            }
        }
    } else if (text_input_state(scene->text_input) == -1) {
        // The field is gone (it could not be made): nothing more to enter.
        close_entry(scene);
    }
    if (scene->sub_state == kRankingEntry && right_clicked()) close_entry(scene);
}

void draw_ranking_window() {
    draw_home_darken(200);
    draw_window_frame(100, g_colors->black, g_window_frame, 150, 260, 650, 340);
}

}  // namespace

void draw_net_ranking(HomeScene* scene) {
    const std::string name = settings_text(g_system->handle_name, sizeof g_system->handle_name);
    const std::string account = settings_text(g_system->twitter_account, sizeof g_system->twitter_account);
    draw_text_fmt(200, 150, g_colors->white, "ハンドルネーム：%s", name.c_str());
    draw_text_fmt(200, 170, g_colors->white, "Twitterアカウント：%s", account.c_str());

    for (int b = 0; b < 3; ++b) {
        draw_image_stretched(button_left(b), 240, button_left(b) + 120, 360, scene->ranking_images[b], 1);
        bool hovered = scene->sub_state == kRankingScreen && in_button_picture(b);
        draw_text_centered(230 + 170 * b, 365, kButtonLabels[b], hovered ? g_colors->orange : g_colors->white);
    }

    switch (scene->sub_state) {
    case kRankingEntry:
        draw_ranking_window();
        if (scene->selection == kStepHandleName) {
            draw_text_centered(400, 270, "ネットランキングに使用するハンドルネームを入力してください", g_colors->white);
            draw_text_centered(400, 290, "※半角英数のみ　１２文字以内", g_colors->white);
        } else {
            draw_text_centered(400, 270, "Twitterアカウントを入力してください。", g_colors->white);
            draw_text_centered(400, 290, "※不要な場合は、空白のままEnter", g_colors->white);
        }
        text_input_draw(250, 310, scene->text_input);
        break;
    case kRankingSent:
        draw_ranking_window();
        draw_text_centered(400, 292, "ランキングデータを送信しました。", g_colors->white);
        break;
    case kRankingFailed:
        draw_ranking_window();
        draw_text_centered(400, 292, "ランキングデータを送信できませんでした。", g_colors->white);
        break;
    default:
        break;
    }
}

void update_net_ranking(HomeScene* scene) {
    switch (scene->sub_state) {
    case kRankingScreen:
        // The entry and the send (which ends on a notice) open something, so
        // a right click of the same frame drops them; the ranking page opens
        // outside the game and still opens before the right click leaves.
        if (left_click_may_open()) {
            if (in_button_click_area(0)) {
                start_entry(scene);
                return;
            }
            if (in_button_click_area(1)) {
                send_ranking_data(scene);
                return;
            }
        }
        if (left_clicked() && in_button_click_area(2)) {
            shell_open_url(ranking_page_url().c_str());
            play_effect(kSeClick);
        }
        if (right_clicked()) scene->screen = kHomeMenu;
        break;
    case kRankingEntry:
        update_entry(scene);
        break;
    case kRankingSent:
    case kRankingFailed:
        if (left_clicked() || right_clicked()) scene->sub_state = kRankingScreen;
        break;
    default:
        break;
    }
}
