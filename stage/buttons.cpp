// The two stage buttons in the lower right corner (retry and return to stage
// select) and the confirmation dialog that each of them opens.
#include <cstring>

#include "frame/records.h"
#include "frame/save.h"
#include "frame/scene.h"
#include "frame/widgets.h"
#include "platform/kit.h"
#include "stage/stage_scene.h"

namespace {

// strncpy leaves the buffer unterminated when the text fills it, so the last byte is always set to
// '\0' afterwards; a text that is too long is cut short instead of running past help_text.
void set_help_text(StageScene* scene, const char* text) {
    std::strncpy(scene->help_text, text, sizeof scene->help_text - 1);
    scene->help_text[sizeof scene->help_text - 1] = '\0';
}

// Only the value 1 counts as a press, so holding the button down does not trigger again on later
// frames.
bool left_pressed_in(int x1, int y1, int x2, int y2) {
    return g_input->buttons[kButtonLeft] == 1 && mouse_in_rect(x1, y1, x2, y2);
}

// Centres the text on centre_x by subtracting half its width in font_22. For example, a 100-pixel
// text centred at 300 starts at x 250.
void draw_centred(StageScene* scene, const char* text, int centre_x, int y, int color) {
    draw_text_font(centre_x - text_width_font(text, scene->font_22) / 2, y, text, color, scene->font_22);
}

}  // namespace

void draw_retry_button(StageScene* scene) {
    draw_image_stretched(704, 552, 752, 600, scene->images[kSlotRetry], 1);
    // The hover help is set only while the stage is in its playing phase, so the end screens keep
    // whatever help text they have.
    if (scene->phase == kStagePlaying && mouse_in_rect(704, 552, 752, 600)) set_help_text(scene, "リトライ");
}

void draw_return_button(StageScene* scene) {
    draw_image_stretched(752, 552, 800, 600, scene->images[kSlotReturn], 1);
    if (scene->phase == kStagePlaying && mouse_in_rect(752, 552, 800, 600))
        set_help_text(scene, "ステージセレクトへ");
}

void click_retry_button(StageScene* scene) {
    if (!left_pressed_in(704, 552, 752, 600)) return;
    // Puts the scene into the confirmation step. confirm_kind decides both the question
    // draw_confirm_dialog asks and what update_confirm_dialog does on Yes.
    scene->sub_step = 1;
    scene->confirm_kind = kConfirmRetry;
}

void click_return_button(StageScene* scene) {
    if (!left_pressed_in(752, 552, 800, 600)) return;
    scene->sub_step = 1;
    scene->confirm_kind = kConfirmReturn;
}

void draw_confirm_dialog(StageScene* scene) {
    // Dims the whole 800×600 screen with black at alpha 200, then resets the blending so the
    // window frame and texts are drawn opaque.
    set_blend_mode(1, 200);
    draw_rect(0, 0, 800, 600, g_colors->black, 1);
    set_blend_mode(0, 0);
    draw_window_frame(180, g_colors->sienna, g_window_frame, 200, 250, 600, 350);

    const char* question = scene->confirm_kind == kConfirmRetry ? "リトライしますか？" : "ステージ選択に戻りますか？";
    draw_centred(scene, question, 400, 275, g_colors->white);
    // Yes and No use the left and right halves (x 200-400 and 400-600) of the row y 300-340.
    // update_confirm_dialog tests the same rectangles, so the two must change together.
    draw_centred(scene, "はい", 300, 315, mouse_in_rect(200, 300, 400, 340) ? g_colors->orange : g_colors->white);
    draw_centred(scene, "いいえ", 500, 315, mouse_in_rect(400, 300, 600, 340) ? g_colors->orange : g_colors->white);
}

void update_confirm_dialog(StageScene* scene) {
    int left = g_input->buttons[kButtonLeft];
    // Under the click-on-release setting an answer is taken on the release (-1); under any other
    // setting it is taken on the press (1).
    bool answers = g_system->click_method != kClickOnRelease ? left == 1 : left == -1;
    if (answers) {
        if (mouse_in_rect(200, 300, 400, 340)) {
            if (scene->confirm_kind == kConfirmRetry) {
                // Yes on a retry asks for a restart of this scene. Yes on a return picks the home
                // scene as the next one and then destroys this one.
                g_scene_phase = kPhaseRestart;
            } else {
                g_next_scene = kSceneHome;
                g_scene_phase = kPhaseDestroy;
            }
        } else if (mouse_in_rect(400, 300, 600, 340)) {
            scene->sub_step = 0;
        }
    }
    // A right press closes the dialog on any setting, just like No.
    if (g_input->buttons[kButtonRight] == 1) scene->sub_step = 0;
}
