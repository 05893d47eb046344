// The SDL backend's pure helpers: key codes, picture scaling, volumes,
// character conversion and text-entry editing.
#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include "platform/sdl/sdl_internal.h"

TEST(KeyCodes, ScancodesMapToTheGamesKeyCodes) {
    struct Case {
        SDL_Scancode sdl;
        int code;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},      {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_W, 0x11},      {SDL_SCANCODE_R, 0x13},      {SDL_SCANCODE_A, 0x1E},
        {SDL_SCANCODE_S, 0x1F},      {SDL_SCANCODE_D, 0x20},      {SDL_SCANCODE_Z, 0x2C},
        {SDL_SCANCODE_X, 0x2D},      {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_F1, 0x3B},     {SDL_SCANCODE_F12, 0x58},    {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_UP, 0xC8},     {SDL_SCANCODE_LEFT, 0xCB},   {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_DOWN, 0xD0},   {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_DELETE, 0xD3},
    };
    for (const Case& c : cases) EXPECT_EQ(sdl_key_code_for_scancode(c.sdl), c.code) << c.sdl;
    // Unknown or out-of-range scancodes have no code.
    EXPECT_EQ(sdl_key_code_for_scancode(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(sdl_key_code_for_scancode(-5), 0);
    EXPECT_EQ(sdl_key_code_for_scancode(SDL_NUM_SCANCODES), 0);
}

TEST(KeyCodes, NoTwoKeysShareACode) {
    int owner[256] = {};
    for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc) {
        int code = sdl_key_code_for_scancode(sc);
        if (code == 0) continue;
        ASSERT_LT(code, 256);
        EXPECT_EQ(owner[code], 0) << "code " << code << " from " << owner[code] << " and " << sc;
        owner[code] = sc;
    }
}

TEST(PictureScaling, LetterboxedWindowMapsBackToPictureCoordinates) {
    struct Case {
        int ww, wh;   // window
        int wx, wy;   // mouse in the window
        int px, py;   // expected picture position
    } cases[] = {
        {800, 600, 0, 0, 0, 0},
        {800, 600, 799, 599, 799, 599},
        {1600, 1200, 1599, 1199, 799, 599},  // doubled
        {1600, 1200, 801, 3, 400, 1},
        {1000, 600, 100, 0, 0, 0},   // bars left and right: picture starts at x 100
        {1000, 600, 50, 300, -50, 300},   // on the left bar: outside the picture, unclamped
        {1000, 600, 950, 10, 850, 10},
        {800, 1000, 400, 200, 400, 0},   // bars above and below: picture starts at y 200
        {800, 1000, 400, 199, 400, -1},
        {400, 300, 200, 150, 400, 300},  // halved
    };
    for (const Case& c : cases) {
        PictureViewport vp = picture_viewport(c.ww, c.wh, 800, 600);
        int px = 0, py = 0;
        window_to_picture(vp, 800, 600, c.wx, c.wy, &px, &py);
        EXPECT_EQ(px, c.px) << c.ww << "x" << c.wh << " at " << c.wx << "," << c.wy;
        EXPECT_EQ(py, c.py) << c.ww << "x" << c.wh << " at " << c.wx << "," << c.wy;
    }
    PictureViewport vp = picture_viewport(1000, 600, 800, 600);
    EXPECT_EQ(vp.x, 100);
    EXPECT_EQ(vp.y, 0);
    EXPECT_EQ(vp.w, 800);
    EXPECT_EQ(vp.h, 600);
}

TEST(Volume, KitRangeMapsOntoTheMixersRange) {
    EXPECT_EQ(mixer_volume(0), 0);
    EXPECT_EQ(mixer_volume(-3), 0);
    EXPECT_EQ(mixer_volume(255), 128);
    EXPECT_EQ(mixer_volume(999), 128);
    EXPECT_EQ(mixer_volume(128), 64);
    EXPECT_GT(mixer_volume(1), 0);  // quiet but not silent
}

TEST(Conversion, ShiftJisAndUtf8RoundTrip) {
    const std::string sjis = "ソ";  // stored as CP932: 83 5C
    ASSERT_EQ(sjis, "\x83\x5C");
    EXPECT_EQ(cp932_to_utf8(sjis), "\xE3\x82\xBD");
    EXPECT_EQ(utf8_to_cp932("\xE3\x82\xBD"), sjis);
    EXPECT_EQ(cp932_to_utf8("\xB1"), "\xEF\xBD\xB1");  // half-width katakana
    // A cut-off double-byte character shows as '?' rather than vanishing the text.
    EXPECT_EQ(cp932_to_utf8("ab\x83"), "ab?");
    // Typed characters with no CP932 form are left out.
    EXPECT_EQ(utf8_to_cp932("a\xF0\x9F\x98\x80" "b"), "ab");
}

TEST(TextField, InsertionKeepsToItsRules) {
    TextField f;
    f.max_bytes = 5;
    text_field_insert(f, "ab\x83\x5C" "cd");  // a, b, ソ, c, d
    EXPECT_EQ(f.text, "ab\x83\x5C" "c");       // d would pass 5 bytes
    EXPECT_EQ(f.cursor, 5u);

    TextField single;
    single.max_bytes = 15;
    single.single_byte_only = true;
    text_field_insert(single, "x\x83\x5Cy\tz");
    EXPECT_EQ(single.text, "xyz");  // no double-byte, no control bytes

    TextField digits;
    digits.max_bytes = 15;
    digits.digits_only = true;
    text_field_insert(digits, "1a2-3");
    EXPECT_EQ(digits.text, "123");

    TextField wide;
    wide.max_bytes = 15;
    wide.double_byte_only = true;
    text_field_insert(wide, "a\x83\x5C" "b");
    EXPECT_EQ(wide.text, "\x83\x5C");
}

TEST(TextField, EditingNeverSplitsADoubleByteCharacter) {
    TextField f;
    f.max_bytes = 15;
    text_field_insert(f, "a\x83\x5C" "b");
    text_field_left(f);  // before b
    EXPECT_EQ(f.cursor, 3u);
    text_field_backspace(f);  // removes ソ whole
    EXPECT_EQ(f.text, "ab");
    EXPECT_EQ(f.cursor, 1u);
    text_field_insert(f, "\x83\x5C");
    EXPECT_EQ(f.text, "a\x83\x5C" "b");
    text_field_left(f);
    EXPECT_EQ(f.cursor, 1u);
    text_field_delete(f);
    EXPECT_EQ(f.text, "ab");
    text_field_right(f);
    text_field_right(f);
    text_field_right(f);
    EXPECT_EQ(f.cursor, 2u);
    text_field_delete(f);  // at the end: nothing
    EXPECT_EQ(f.text, "ab");
}

// On x11 only OpenGL on real hardware draws the picture into the window;
// OpenGL that rasterises on the CPU is told apart by its renderer's name.
TEST(GraphicsDriver, RasterisersOnTheCpuAreKnownByName) {
    const struct {
        const char* name;
        bool cpu;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
        {"SWR AVX2 (vector width 8)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Mesa Intel(R) Xe Graphics)", false},
        {"Google SwiftShader", true},
        // WSLg: the host's GPU through D3D12, or its fallback on the CPU.
        {"D3D12 (Microsoft Basic Render Driver)", true},
        {"D3D12 (NVIDIA GeForce RTX 3060)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_software_gl_renderer(c.name), c.cpu) << c.name;
}
