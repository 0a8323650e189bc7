// Zanth demo game: the smallest complete program library.
//
// It opens its window with its title, prints every event it receives, and with "--frames N" on
// the command line quits after N frames. It draws on a 1280x720 design that prog.xml autoscales
// into the window (bars show where the aspect differs): fills with alpha, lines, a quad with
// per-vertex colours, triangles, the five blend modes, a rotating and scaling transform group,
// a nested scissor panel and a marker that follows the pointer. Its sounds (data/sfx, data/music)
// are written at build time.
//
// Bitmaps (right column; images written at build time by demo_images): a JPEG background, a PNG
// sprite with alpha plain, rotated, scaled and as a section, a run-length TGA, a badge named
// without extension that its manifest node draws 96 x 48, a sequence built from numbered frames
// on the first run (written as data/anim/spin.bms and read from it later) animated at its frame
// rate beside its whole atlas, a bitmap the game fills and refreshes each second, tiles that a
// worker thread loads (they appear as the frame's queue uploads them), and a render-target scene.
//
// The input panel (lower left) shows, as boxes and bars: the last key-down and key-up codes,
// the keys held and the last typed characters; the mouse buttons and the wheel total; four pads
// (connected, 14 buttons, sticks, triggers); and a marker for each raw mouse that has reported
// (prog.xml sets MULTIMOUSE), with its number and buttons.
//
// The text scene (T) draws with two fonts generated on the first run from their sources in
// fonts/ and saved beside them: an 8-bit TrueType font with automatic kerning and a gradient,
// and a UTF-8 font made of the characters of a language-strings file. It shows left, centred and
// right lines, top, middle and bottom alignment, a paragraph wrapping in a box whose width
// changes, colour, alpha and image tags, rotated and scaled text, and characters the UTF-8 font
// lacks drawn from the fallback font fonts/global.ttf. prog.xml's SHOW_FPS draws the frame rate
// in the corner with the first font the demo got.
//
// Keys (one table; no key means two things):
//   Escape        quit
//   T             switch between the drawing scene and the text scene
//   §             open or close the developer console (the engine's default console key); it
//                 shows the log and takes commands: "hello" and "scene" are the demo's
//   left click    next mouse cursor
//   R (held)      rumble every connected pad (left motor 1.0, right 0.5)
//   I             look for mice again ("RawInput" "Refresh"), one marker per mouse
//   W             wheel total back to 0
//   S             save the render-target scene to user://shot.png
//   1             a short tone, panned by the pointer's x and pitched by its y
//   2             start a looping hum; 3 fades it out over 2 s
//   M             streamed Ogg music, faded in over 2 s
//   N             switch to the playlist music/set.mpl (three Ogg chords) while the old music
//                 fades out over 1 s
//   P             pause or resume the music
//   + and -       master volume up or down (typed characters)
//   L             send an analytics event ("LogEvent"; developer mode: a request to the test
//                 endpoint, its result in the log)
//   A             a fullscreen ad placeholder (developer mode); a click closes it
//   C             copy a line to the clipboard ("Clipboard_SetText")
//   V             print the clipboard's text ("Clipboard_GetText"; "" when headless)
//   U             open a web address in the browser ("OpenURL")
//
// developer.xml turns developer mode on, so the simulated banner ad from Init is drawn (green,
// lower right) and the engine's developer keys work in both scenes: F1, F2, F3, F6 and F10 while
// held (frame rate, memory page, frame-time graph, device page, batch counter), F4 (the
// resources listed in the log) and F5 (every bitmap reloaded) once per press. The input panel
// only looks at keys (IsHeld), so it never takes a press from them.
//
// At Init it prints what the extension calls answer: language, region, device, date, and a
// line copied to the clipboard and read back.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <thread>

#include "zanth.h"

namespace {

znProgram* program = nullptr;
znInterface* zn = nullptr;

const char* const CURSORS[] = {"ARROW",   "FINGER_POINT", "IBEAM",    "WAIT",   "CROSS",
                               "UPARROW", "SIZENWSE",     "SIZENESW", "SIZEWE", "SIZENS",
                               "SIZEALL", "NO",           "HELP"};
constexpr int CURSOR_COUNT = sizeof(CURSORS) / sizeof(CURSORS[0]);

int cursor = 0;
long frames = 0;
long frame_limit = 0;  // 0: run until Escape or the window closes
float time_s = 0.0f;
int pointer_x = 640, pointer_y = 360;  // design coordinates, from pointer events
int last_key_down = 0, last_key_up = 0;
unsigned char typed[16] = {};  // the last typed characters, newest last

// Bitmaps of the right column.
znBitmap* back = nullptr;
znBitmap* ball = nullptr;
znBitmap* stripes = nullptr;
znBitmap* badge = nullptr;
znBitmap* spin = nullptr;
znBitmap* canvas = nullptr;
znBitmap* scene = nullptr;
constexpr int WORKER_TILES = 8;
znBitmap* tiles[WORKER_TILES] = {};
std::thread tile_loader;
int canvas_second = -1;
// Sounds; a missing file gives a record that plays nothing.
znSound* blip = nullptr;
znSound* hum = nullptr;
znSound* theme = nullptr;
znSound* playlist = nullptr;
int hum_voice = 0;
bool music_paused = false;
float master_volume = 1.0f;
// Fonts of the text scene; body is got first, so the frame-rate counter (the pool's first font)
// uses it.
znFont* body = nullptr;
znFont* title = nullptr;
bool text_scene = false;

// "--frames N" anywhere on the command line.
long FrameLimit(const char* command_line) {
    const char* at = command_line ? std::strstr(command_line, "--frames") : nullptr;
    if (!at) return 0;
    at += std::strlen("--frames");
    while (*at == ' ' || *at == '=' || *at == '"') ++at;
    long value = std::strtol(at, nullptr, 10);
    return value > 0 ? value : 0;
}

// Whether a key or button is down, without taking its press. GetKey clears the hit bit that
// marks a new press, and the engine's developer keys act on that bit after Render (F4 lists the
// resources, F5 reloads the bitmaps), so whatever only looks puts the bit back.
bool IsHeld(int code) {
    const uint32_t state = zn->GetKey(code);
    if (state & ZN_KEYSTATE_HIT) zn->SetKey(code, state);
    return state != ZN_KEYSTATE_UP;
}

// ---- Init, Update, Render, Exit ----

// The answer of an extension call for printing: "(null)" when nobody answers.
const char* Ask(const char* name, const char* argument = nullptr) {
    const char* answer = zn->Extension(name, argument);
    return answer ? answer : "(null)";
}

void PrintPlatform() {
    std::printf("demo: language %s, region '%s', date %s\n", Ask("GetLanguage"), Ask("GetRegion"),
                Ask("GetDate"));
    for (const char* key : {"DeviceModel", "OS", "UniqueId", "PlatformId", "ScreenSizeId"}) {
        const char* value = Ask("PlatformInfo", key);
        std::printf("demo: %s %.*s\n", key, (int)std::strcspn(value, "\n"),
                    value);  // the id ends with a newline
    }
    std::printf("demo: desktop %sx", Ask("PlatformInfo", "DesktopWidth"));
    std::printf("%s\n", Ask("PlatformInfo", "DesktopHeight"));
    zn->Extension("Clipboard_SetText", "Zanth demo line");
    std::printf("demo: clipboard read back '%s'\n", Ask("Clipboard_GetText"));
}

void ExtensionKey(int code) {
    if (code == ZN_KEY_C) {
        char line[64];
        std::snprintf(line, sizeof(line), "Zanth demo frame %ld", frames);
        zn->Extension("Clipboard_SetText", line);
        std::printf("demo: copied '%s'\n", line);
    } else if (code == ZN_KEY_V) {
        std::printf("demo: clipboard '%s'\n", Ask("Clipboard_GetText"));
    } else if (code == ZN_KEY_U) {
        zn->Extension("OpenURL", "https://www.debian.org/");
    }
}

bool Init() {
    zn = program->engine;
    frame_limit = FrameLimit(program->parameters.command_line);
    std::printf("demo: Init, %dx%d %s, command line \"%s\"\n", program->parameters.width,
                program->parameters.height, program->parameters.windowed ? "windowed" : "fullscreen",
                program->parameters.command_line ? program->parameters.command_line : "");
    if (frame_limit > 0) std::printf("demo: quitting after %ld frames\n", frame_limit);
    PrintPlatform();
    std::fflush(stdout);
    zn->SetMouseCursor(CURSORS[cursor]);
    blip = zn->LoadSound("data/sfx/blip");
    hum = zn->LoadSound("data/sfx/hum");
    theme = zn->LoadSound("data/music/theme");
    playlist = zn->LoadSound("data/music/set.mpl");

    // Generated from fonts/*.mft.xml when fonts/*.mft is missing, then saved for the next run.
    body = zn->LoadFont("fonts/body.mft");
    title = zn->LoadFont("fonts/title.mft");
    zn->Extension("Console_AddCommand", "hello");
    zn->Extension("Console_AddCommand", "scene");

    // data/ is a package: names below are relative to it, and built sequences are written there.
    zn->AddSearchPath("res://data/", false);
    back = zn->GetBitmap("back.jpg");
    ball = zn->GetBitmap("sprites/ball.png");
    stripes = zn->GetBitmap("tiles/stripes.tga");
    badge = zn->GetBitmap("ui/badge");
    spin = zn->GetBitmap("anim/spin.bms");
    canvas = zn->CreateBitmap("canvas", 64, 64, 0);
    scene = zn->CreateBitmap("scene", 192, 108, 1);
    // Loaded off the main thread: each tile appears at the frame after its upload was queued.
    tile_loader = std::thread([] {
        char name[32];
        for (int i = 0; i < WORKER_TILES; ++i) {
            std::snprintf(name, sizeof name, "worker/w%d.png", i);
            tiles[i] = zn->GetBitmap(name);
        }
    });
    const char* banner = zn->Extension("ADS_ShowAd", "940,650,320,50,demo banner");
    std::printf("demo: banner ad %s\n", banner ? banner : "not shown (no developer mode)");
    return true;
}

// The game's own pixels, changed once a second and uploaded again.
void FillCanvas(int second) {
    if (!canvas || !canvas->pixels) return;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            unsigned char* p = canvas->pixels + (y * 64 + x) * 4;
            const bool on = ((x / 8 + y / 8 + second) % 2) == 0;
            p[0] = static_cast<unsigned char>(on ? 40 : 200);
            p[1] = static_cast<unsigned char>(60 + second * 40);
            p[2] = static_cast<unsigned char>(on ? 220 : 30);
            p[3] = 255;
        }
    zn->RefreshBitmap(canvas);
}

void Update(float seconds) {
    time_s += seconds;
    // Rumble follows R on every connected pad; the engine sends the speeds each frame.
    const bool rumble = IsHeld(ZN_KEY_R);
    for (int n = 0; n < ZN_GAMEPAD_COUNT; ++n) {
        const bool connected = zn->GetKey(ZN_GAMEPAD(n, ZN_GAMEPAD_CONNECTED)) != 0;
        zn->SetAnalog(ZN_GAMEPAD(n, ZN_GAMEPAD_VIBRATION_LEFT), connected && rumble ? 1.0f : 0.0f);
        zn->SetAnalog(ZN_GAMEPAD(n, ZN_GAMEPAD_VIBRATION_RIGHT), connected && rumble ? 0.5f : 0.0f);
    }
    if (static_cast<int>(time_s) != canvas_second) {
        canvas_second = static_cast<int>(time_s);
        FillCanvas(canvas_second);
    }
}

// ---- Drawing scenes ----

// A vertex colour word is 0xAARRGGBB; the engine puts its bytes in the renderer's order.
znVertex Vertex(float x, float y, uint32_t argb) {
    return znVertex{x, y, 0.0f, argb, 0.0f, 0.0f};
}

void DrawFillsAndLines() {
    const float colours[3][3] = {{1.0f, 0.3f, 0.3f}, {0.3f, 1.0f, 0.3f}, {0.3f, 0.4f, 1.0f}};
    zn->SetAlpha(0.6f);
    for (int i = 0; i < 3; ++i) {
        zn->SetColor(colours[i][0], colours[i][1], colours[i][2]);
        zn->FillRectangle(40.0f + 50.0f * i, 40.0f + 30.0f * i, 140.0f, 100.0f);
    }
    zn->SetAlpha(1.0f);
    zn->SetColor(1.0f, 1.0f, 0.6f);
    for (int i = 0; i <= 12; ++i) {
        const float a = 3.14159265f * 0.5f * static_cast<float>(i) / 12.0f;
        zn->DrawLine(300.0f, 200.0f, 300.0f + 150.0f * std::cos(a), 200.0f - 150.0f * std::sin(a));
    }
}

void DrawQuadAndTriangles() {
    const znVertex quad[4] = {Vertex(480, 40, 0xFFFF0000u), Vertex(640, 40, 0xFF00FF00u),
                              Vertex(480, 200, 0xFF0000FFu), Vertex(640, 200, 0xFFFFFFFFu)};
    zn->SetColor(1.0f, 1.0f, 1.0f);
    zn->DrawQuad(nullptr, quad);
    const znVertex fan[5] = {Vertex(760, 120, 0xFFFFFFFFu), Vertex(680, 40, 0xFFFF8000u),
                             Vertex(840, 40, 0xFF80FF00u), Vertex(840, 200, 0xFF0080FFu),
                             Vertex(680, 200, 0xFFFF00FFu)};
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    zn->DrawTriangles(nullptr, fan, 5, indices, 12);
}

void DrawBlendModes() {
    const int modes[5] = {ZN_BLEND_ALPHA, ZN_BLEND_ADD, ZN_BLEND_NONE, ZN_BLEND_MULTIPLY,
                          ZN_BLEND_MULTIPLY_ADD};
    for (int i = 0; i < 5; ++i) {
        const float x = 40.0f + 150.0f * i;
        zn->SetBlendMode(ZN_BLEND_ALPHA);
        zn->SetAlpha(1.0f);
        zn->SetColor(0.2f, 0.5f, 0.9f);
        zn->FillRectangle(x, 280.0f, 130.0f, 60.0f);
        zn->SetBlendMode(modes[i]);
        zn->SetAlpha(0.5f);
        zn->SetColor(1.0f, 0.6f, 0.2f);
        zn->FillRectangle(x + 30.0f, 300.0f, 70.0f, 70.0f);
    }
    zn->SetBlendMode(ZN_BLEND_ALPHA);
    zn->SetAlpha(1.0f);
}

void DrawTransformGroup() {
    // Rotate and scale about the group's centre; engine matrices keep the translation in 3, 7, 11.
    const float cx = 1000.0f, cy = 160.0f;
    const float s = 1.0f + 0.3f * std::sin(time_s * 2.0f);
    const float c = s * std::cos(time_s), n = s * std::sin(time_s);
    const float m[16] = {c, -n, 0, cx - (c * cx - n * cy), n, c, 0, cy - (n * cx + c * cy), 0, 0, 1, 0, 0,
                         0, 0,  1};
    zn->PushTransform(m);
    zn->SetColor(0.9f, 0.9f, 0.2f);
    zn->FillRectangle(cx - 60.0f, cy - 60.0f, 120.0f, 120.0f);
    zn->SetColor(0.2f, 0.2f, 0.2f);
    zn->FillRectangle(cx - 20.0f, cy - 20.0f, 40.0f, 40.0f);
    zn->PopTransform();
}

void DrawScissorPanel() {
    zn->PushScissorRectangle(820, 420, 400, 240);
    zn->SetColor(0.3f, 0.3f, 0.35f);
    zn->FillRectangle(0.0f, 0.0f, 1280.0f, 720.0f);  // clipped to the panel
    zn->PushScissorRectangle(900, 470, 600, 140);    // clipped again by the panel
    zn->SetColor(0.8f, 0.3f, 0.6f);
    zn->FillRectangle(0.0f, 0.0f, 1280.0f, 720.0f);
    zn->PopScissorRectangle();
    zn->PopScissorRectangle();
}

void DrawPointerMarker() {
    zn->SetColor(1.0f, 1.0f, 1.0f);
    const float x = static_cast<float>(pointer_x), y = static_cast<float>(pointer_y);
    zn->DrawLine(x - 12.0f, y, x + 12.0f, y);
    zn->DrawLine(x, y - 12.0f, x, y + 12.0f);
}

// ---- Input panel: codes and values as boxes and bars ----

void Box(float x, float y, float w, float h, bool on) {
    zn->SetAlpha(on ? 1.0f : 0.35f);
    zn->FillRectangle(x, y, w, h);
    zn->SetAlpha(1.0f);
}

// A horizontal bar from the centre of a w-wide slot for a value in -1..1.
void SignedBar(float x, float y, float w, float value) {
    if (value < -1.0f) value = -1.0f;
    if (value > 1.0f) value = 1.0f;
    zn->SetColor(0.25f, 0.25f, 0.3f);
    zn->FillRectangle(x, y, w, 8.0f);
    zn->SetColor(0.3f, 0.9f, 0.9f);
    const float half = w * 0.5f, length = half * value;
    zn->FillRectangle(value < 0 ? x + half + length : x + half, y, std::fabs(length), 8.0f);
}

// A code 0..255 as a column of its eight bits.
void CodeBits(float x, float y, int code) {
    for (int bit = 0; bit < 8; ++bit) Box(x, y + 7.0f * bit, 6.0f, 5.0f, (code >> bit) & 1);
}

void DrawKeys(float x, float y) {
    zn->SetColor(0.3f, 1.0f, 0.3f);
    CodeBits(x, y, last_key_down & 0xFF);
    zn->SetColor(1.0f, 0.3f, 0.3f);
    CodeBits(x + 10.0f, y, last_key_up & 0xFF);
    // Keys held, codes 0..255 in 32 columns of 8.
    zn->SetColor(1.0f, 1.0f, 0.6f);
    for (int code = 0; code < 256; ++code)
        Box(x + 30.0f + 7.0f * (code % 32), y + 7.0f * (code / 32), 5.0f, 5.0f, IsHeld(code));
    zn->SetColor(0.6f, 0.8f, 1.0f);
    for (int i = 0; i < 16; ++i) CodeBits(x + 260.0f + 8.0f * i, y, typed[i]);
}

void DrawMouse(float x, float y) {
    zn->SetColor(1.0f, 0.7f, 0.3f);
    for (int b = 0; b < 3; ++b) Box(x + 16.0f * b, y, 12.0f, 12.0f, IsHeld(ZN_MOUSE_BUTTON_0 + b));
    // The wheel total, one notch (120) per tenth of the bar.
    const float wheel = (float)(int32_t)zn->GetKey(ZN_MOUSE_WHEEL) / 1200.0f;
    SignedBar(x + 60.0f, y + 2.0f, 160.0f, wheel);
}

void DrawPad(int n, float x, float y) {
    const int base = ZN_GAMEPAD(n, 0);
    const bool connected = zn->GetKey(base + ZN_GAMEPAD_CONNECTED) != 0;
    zn->SetColor(connected ? 0.3f : 0.8f, connected ? 1.0f : 0.3f, 0.3f);
    Box(x, y, 12.0f, 12.0f, connected);
    const int buttons[14] = {ZN_GAMEPAD_DPAD_UP,
                             ZN_GAMEPAD_DPAD_DOWN,
                             ZN_GAMEPAD_DPAD_LEFT,
                             ZN_GAMEPAD_DPAD_RIGHT,
                             ZN_GAMEPAD_BUTTON_START,
                             ZN_GAMEPAD_BUTTON_BACK,
                             ZN_GAMEPAD_BUTTON_LEFT_THUMB,
                             ZN_GAMEPAD_BUTTON_RIGHT_THUMB,
                             ZN_GAMEPAD_BUTTON_LEFT_SHOULDER,
                             ZN_GAMEPAD_BUTTON_RIGHT_SHOULDER,
                             ZN_GAMEPAD_BUTTON_A,
                             ZN_GAMEPAD_BUTTON_B,
                             ZN_GAMEPAD_BUTTON_X,
                             ZN_GAMEPAD_BUTTON_Y};
    zn->SetColor(0.9f, 0.9f, 0.9f);
    for (int i = 0; i < 14; ++i) Box(x + 20.0f + 10.0f * i, y, 8.0f, 12.0f, IsHeld(base + buttons[i]));
    for (int i = 0; i < 4; ++i)
        SignedBar(x + 20.0f, y + 18.0f + 11.0f * i, 140.0f,
                  zn->GetAnalog(base + ZN_GAMEPAD_LEFT_THUMB_X + i));
    for (int t = 0; t < 2; ++t) {
        zn->SetColor(0.25f, 0.25f, 0.3f);
        zn->FillRectangle(x + 170.0f + 14.0f * t, y + 18.0f, 8.0f, 40.0f);
        zn->SetColor(1.0f, 0.5f, 0.2f);
        const float pulled = 40.0f * zn->GetAnalog(base + ZN_GAMEPAD_LEFT_TRIGGER + t);
        zn->FillRectangle(x + 170.0f + 14.0f * t, y + 58.0f - pulled, 8.0f, pulled);
    }
}

// Raw pointers live in the program's own coordinates; the marker's dots count the mouse.
void DrawRawMice() {
    for (int m = 1; m <= ZN_RAW_MOUSE_COUNT; ++m) {
        if (!zn->GetKey(ZN_RAW_MOUSE(m, ZN_RAW_MOUSE_REPORTED))) continue;
        const float x = zn->GetAnalog(ZN_RAW_MOUSE(m, ZN_RAW_MOUSE_POINTER_X));
        const float y = zn->GetAnalog(ZN_RAW_MOUSE(m, ZN_RAW_MOUSE_POINTER_Y));
        zn->SetColor(0.2f, 1.0f, 0.6f);
        zn->DrawLine(x - 10.0f, y - 10.0f, x + 10.0f, y + 10.0f);
        zn->DrawLine(x - 10.0f, y + 10.0f, x + 10.0f, y - 10.0f);
        for (int i = 0; i < m; ++i) zn->FillRectangle(x + 12.0f + 5.0f * i, y - 14.0f, 3.0f, 3.0f);
        zn->SetColor(1.0f, 0.7f, 0.3f);
        for (int b = 0; b < 5; ++b)
            Box(x + 12.0f + 7.0f * b, y + 6.0f, 5.0f, 5.0f,
                IsHeld(ZN_RAW_MOUSE(m, ZN_RAW_MOUSE_BUTTON_1 + b)));
    }
}

void DrawInputPanel() {
    zn->SetColor(0.05f, 0.05f, 0.1f);
    zn->FillRectangle(30.0f, 400.0f, 770.0f, 300.0f);
    DrawKeys(40.0f, 410.0f);
    DrawMouse(420.0f, 410.0f);
    for (int n = 0; n < ZN_GAMEPAD_COUNT; ++n) DrawPad(n, 40.0f + 380.0f * (n % 2), 500.0f + 90.0f * (n / 2));
    DrawRawMice();
}

// The right column: every kind of bitmap the engine loads, and the render-target scene.
void DrawBitmaps() {
    const float x = 880.0f;
    zn->SetColor(1.0f, 1.0f, 1.0f);
    zn->SetAlpha(1.0f);
    zn->DrawBitmap(back, x, 10.0f);
    zn->DrawBitmap(ball, x + 10.0f, 20.0f);
    zn->DrawBitmapRotated(ball, x + 140.0f, 52.0f, time_s, 1.0f);
    zn->DrawBitmapRotated(ball, x + 230.0f, 52.0f, 0.0f, 0.5f + 0.25f * std::sin(time_s));
    zn->DrawBitmapSection(ball, x + 280.0f, 20.0f, 0.0f, 0.0f, 32.0f, 32.0f);
    zn->DrawBitmap(stripes, x + 10.0f, 110.0f);
    zn->DrawBitmap(badge, x + 90.0f, 110.0f);
    if (spin && spin->frame_count > 0) {
        zn->SetBitmapFrame(spin, static_cast<int>(time_s * spin->frame_rate));
        zn->DrawBitmap(spin, x + 200.0f, 110.0f);
        if (spin->atlas) zn->DrawBitmap(spin->atlas, x + 260.0f, 110.0f);
    }
    zn->DrawBitmap(canvas, x + 10.0f, 200.0f);
    for (int i = 0; i < WORKER_TILES; ++i)
        if (tiles[i] && tiles[i]->hw.loaded)
            zn->DrawBitmap(tiles[i], x + 90.0f + 36.0f * (i % 4), 200.0f + 36.0f * (i / 4));
    if (scene) {
        zn->PushRenderTarget(scene);
        zn->ClearScreen(0.2f, 0.1f, 0.25f);
        zn->DrawBitmap(stripes, 0.0f, 0.0f);
        zn->DrawBitmapRotated(ball, 96.0f + 60.0f * std::cos(time_s), 54.0f, -time_s, 0.75f);
        zn->PopRenderTarget();
        zn->DrawBitmap(scene, x + 10.0f, 290.0f);
    }
}

// ---- Text scene ----

// Left, centred and right lines against a vertical guide; top, middle and bottom against a
// horizontal one.
void DrawAlignment() {
    zn->SetColor(0.4f, 0.5f, 0.7f);
    zn->DrawLine(240.0f, 90.0f, 240.0f, 200.0f);
    zn->DrawLine(40.0f, 270.0f, 440.0f, 270.0f);
    zn->SetColor(1.0f, 1.0f, 1.0f);
    const struct {
        int flags;
        const char* text;
    } lines[3] = {{ZN_ALIGN_LEFT, "left: begins at the line"},
                  {ZN_ALIGN_HCENTER, "centred on the line"},
                  {ZN_ALIGN_RIGHT, "right: ends at the line"}};
    for (int i = 0; i < 3; ++i) {
        zn->SetTextAlignment(lines[i].flags);
        zn->DrawText(body, 240.0f, 100.0f + 34.0f * i, "%s", lines[i].text);
    }
    const struct {
        int flags;
        const char* text;
    } blocks[3] = {{ZN_ALIGN_TOP, "top"}, {ZN_ALIGN_VCENTER, "middle"}, {ZN_ALIGN_BOTTOM, "bottom"}};
    for (int i = 0; i < 3; ++i) {
        zn->SetTextAlignment(blocks[i].flags | ZN_ALIGN_HCENTER);
        zn->DrawText(body, 100.0f + 140.0f * i, 270.0f, "%s", blocks[i].text);
    }
    zn->SetTextAlignment(ZN_ALIGN_LEFT);
}

// The box grows with the measured height of the wrapped text. The wrap width keeps its value
// across frames, so it is switched off again afterwards.
void DrawWrappedParagraph() {
    const char* text =
        "This paragraph wraps inside a box whose width changes over time. Words move to the next line "
        "as soon as they no longer fit, and come back when there is room again.";
    const float width = 300.0f + 120.0f * std::sin(time_s * 0.8f);
    zn->SetTextWrapWidth(width - 20.0f);
    const float height = zn->GetTextHeight(body, "%s", text);
    zn->SetColor(0.15f, 0.2f, 0.3f);
    zn->FillRectangle(480.0f, 90.0f, width, height + 16.0f);
    zn->SetColor(1.0f, 1.0f, 1.0f);
    zn->DrawText(body, 490.0f, 98.0f, "%s", text);
    zn->SetTextWrapWidth(0.0f);
}

// Colour and alpha set by tags stay in force after the text, so they are set back.
void DrawTags() {
    zn->DrawText(body, 40.0f, 470.0f, "%s",
                 "Tags: |ff6060|red, |60ff60|green, |6090ff|blue, |ffffff60|faint|ffffffff| and a ball "
                 "|i scale=0.5 'sprites/ball.png'| inside the line.");
    zn->SetColor(1.0f, 1.0f, 1.0f);
    zn->SetAlpha(1.0f);
}

// Text in the body font: the translations it was made from, then characters it lacks.
void DrawLanguages() {
    zn->DrawText(body, 40.0f, 530.0f, "%s", "Hej då / Привет / Γειά σου / ¡Hola! / Ça va? / Schön");
    zn->SetColor(0.7f, 0.9f, 1.0f);
    zn->DrawText(body, 40.0f, 570.0f, "%s", "From the fallback font fonts/global.ttf: é ß Ω Ж");
    zn->SetColor(1.0f, 1.0f, 1.0f);
}

// The text transform turns and scales about the text's anchor; it is reset every frame.
void DrawTransformedText() {
    zn->SetTextAlignment(ZN_ALIGN_CENTER);
    zn->SetTextTransform(1.0f, 1.0f, time_s * 0.7f);
    zn->DrawText(title, 1000.0f, 190.0f, "Rotating");
    const float s = 1.5f + 0.5f * std::sin(time_s * 1.3f);
    zn->SetTextTransform(s, s, 0.0f);
    zn->DrawText(title, 1000.0f, 420.0f, "Scaled");
    zn->SetTextTransform(1.0f, 1.0f, 0.0f);
    zn->SetTextAlignment(ZN_ALIGN_LEFT);
}

void RenderTextScene() {
    zn->ClearScreen(0.08f, 0.1f, 0.16f);
    zn->SetTextAlignment(ZN_ALIGN_HCENTER);
    zn->DrawText(title, 640.0f, 24.0f, "Zanth text: AVAST, Tower, WAVE");
    zn->SetTextAlignment(ZN_ALIGN_LEFT);
    DrawAlignment();
    DrawWrappedParagraph();
    DrawTags();
    DrawLanguages();
    DrawTransformedText();
    zn->SetColor(0.8f, 0.8f, 0.8f);
    zn->DrawText(body, 40.0f, 660.0f, "%s",
                 "T: drawing scene.  §: developer console (commands hello and scene, Tab completes)");
}

void Render(float seconds) {
    (void)seconds;
    if (text_scene) {
        RenderTextScene();
    } else {
        zn->ClearScreen(0.1f, 0.2f, 0.3f);
        DrawFillsAndLines();
        DrawQuadAndTriangles();
        DrawBlendModes();
        DrawTransformGroup();
        DrawScissorPanel();
        DrawInputPanel();
        DrawBitmaps();
        DrawPointerMarker();
        zn->SetColor(1.0f, 1.0f, 1.0f);
        zn->DrawText(body, 120.0f, 8.0f, "%s", "T: text scene");
    }
    // The loop ends after the frame in which Quit was called.
    if (++frames == frame_limit) zn->Quit();
}

void Exit() {
    if (tile_loader.joinable()) tile_loader.join();
    std::printf("demo: Exit after %ld frames\n", frames);
    for (znSound* sound : {blip, hum, theme, playlist}) zn->ReleaseSound(sound);
    for (znFont* font : {body, title}) zn->ReleaseFont(font);
    std::fflush(stdout);
    zn->SetMouseCursor("ARROW");
}

// ---- Sound keys ----

void SoundKey(int code) {
    switch (code) {
        case ZN_KEY_1: {
            const float pan = (float)pointer_x / 640.0f - 1.0f;
            const float pitch = 0.5f + 1.5f * (720.0f - (float)pointer_y) / 720.0f;
            zn->PlaySound(blip, 1.0f, pan, pitch);
            break;
        }
        case ZN_KEY_2:
            if (!zn->IsVoicePlaying(hum_voice)) {
                hum_voice = zn->PlaySound(hum, 0.6f, 0.0f, 1.0f);
                zn->SetVoiceLooping(hum_voice, true);
            }
            break;
        case ZN_KEY_3:
            zn->FadeOutVoice(hum_voice, 2.0f);
            break;
        case ZN_KEY_M:
            music_paused = false;
            zn->PlayMusic(theme, 1.0f, 2.0f);
            break;
        case ZN_KEY_N:
            // The old music fades out over half the given time before the playlist starts.
            music_paused = false;
            zn->PlayMusic(playlist, 1.0f, 2.0f);
            break;
        case ZN_KEY_P:
            music_paused = !music_paused;
            zn->SetMusicPaused(music_paused);
            break;
        default:
            break;
    }
}

void ChangeMasterVolume(float step) {
    master_volume = std::fmin(1.0f, std::fmax(0.0f, master_volume + step));
    std::printf("demo: master volume %.1f\n", master_volume);
    zn->SetSoundVolume(master_volume);
}

// ---- Console commands: the typed line, valid during the call ----

void ConsoleCommand(const char* line) {
    std::printf("demo: console command '%s'\n", line);
    if (std::strncmp(line, "hello", 5) == 0) {
        zn->Log("demo: hello from the console (%ld frames so far)", frames);
    } else if (std::strncmp(line, "scene", 5) == 0) {
        text_scene = !text_scene;
        zn->Log("demo: %s scene", text_scene ? "text" : "drawing");
    } else {
        zn->LogEx(ZN_LOG_WARNING, "demo: unknown command '%s' (try hello or scene)", line);
    }
}

// ---- Events ----

int Event(znEvent event) {
    switch (event.type) {
        case ZN_EVENT_CHARACTER:
            std::printf("demo: character %d\n", event.ch.character);
            std::memmove(typed, typed + 1, sizeof(typed) - 1);
            typed[sizeof(typed) - 1] = event.ch.character;
            if (event.ch.character == '+') ChangeMasterVolume(0.1f);
            if (event.ch.character == '-') ChangeMasterVolume(-0.1f);
            break;
        case ZN_EVENT_POINTER_MOVE:
            if (event.pointer.index != 0) break;  // raw mice: their markers read the key table
            pointer_x = event.pointer.x;          // too many to print
            pointer_y = event.pointer.y;
            break;
        case ZN_EVENT_MOUSE_WHEEL:
            std::printf("demo: wheel %d at (%d, %d)\n", event.pointer.wheel, event.pointer.x,
                        event.pointer.y);
            break;
        case ZN_EVENT_POINTER_DOWN:
        case ZN_EVENT_POINTER_UP:
            std::printf("demo: pointer %d button %d %s at (%d, %d)\n", event.pointer.index,
                        event.pointer.button, event.type == ZN_EVENT_POINTER_DOWN ? "down" : "up",
                        event.pointer.x, event.pointer.y);
            if (event.type == ZN_EVENT_POINTER_DOWN && event.pointer.button == ZN_MOUSE_BUTTON_LEFT &&
                event.pointer.index == 0) {
                cursor = (cursor + 1) % CURSOR_COUNT;
                std::printf("demo: cursor %s\n", CURSORS[cursor]);
                zn->SetMouseCursor(CURSORS[cursor]);
            }
            break;
        case ZN_EVENT_KEY_DOWN:
        case ZN_EVENT_KEY_UP:
            std::printf("demo: key %d %s\n", event.key.code, event.type == ZN_EVENT_KEY_DOWN ? "down" : "up");
            if (event.type == ZN_EVENT_KEY_UP) {
                last_key_up = event.key.code;
                break;
            }
            last_key_down = event.key.code;
            if (event.key.code == ZN_KEY_ESCAPE) zn->Quit();
            if (event.key.code == ZN_KEY_T) text_scene = !text_scene;
            if (event.key.code == ZN_KEY_I) zn->Extension("RawInput", "Refresh");
            if (event.key.code == ZN_KEY_W) zn->SetKey(ZN_MOUSE_WHEEL, 0);
            if (event.key.code == ZN_KEY_L) {
                char argument[64];
                std::snprintf(argument, sizeof argument, "demo_key,key,L,frame,%ld", frames);
                zn->Extension("LogEvent", argument);
            }
            if (event.key.code == ZN_KEY_A) zn->Extension("ADS_ShowFullscreenAd", "demo fullscreen");
            SoundKey(event.key.code);
            ExtensionKey(event.key.code);
            if (event.key.code == ZN_KEY_S && scene) {
                zn->RefreshBitmap(scene);  // reads the target's pixels back
                std::printf("demo: scene %s user://shot.png\n",
                            zn->SaveBitmap(scene, "user://shot.png", 90) ? "saved to" : "not saved to");
            }
            break;
        case ZN_EVENT_CONSOLE_COMMAND:
            ConsoleCommand(event.console.command ? event.console.command : "");
            break;
        case ZN_EVENT_RENDER_TARGET_LOST:
            std::printf("demo: render target lost; the scene is drawn again every frame\n");
            break;
        case ZN_EVENT_ACTIVATION:
            std::printf("demo: %s\n", event.activation.lost ? "deactivated" : "activated");
            break;
        case ZN_EVENT_CLOSE:
            std::printf("demo: close requested\n");
            break;
        case ZN_EVENT_PARAMETER_CHECK:
            std::printf("demo: parameter check\n");
            break;
        case ZN_EVENT_MESSAGE:
            std::printf("demo: message %s\n", event.message.name ? event.message.name : "");
            break;
        default:
            std::printf("demo: event %u\n", event.type);
            break;
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

ZN_PROGRAM_EXPORT bool ZN_GetProgramInterface(znProgram* table, int version) {
    if (version != ZN_INTERFACE_VERSION) return false;
    program = table;
    table->interface_version = ZN_INTERFACE_VERSION;
    std::snprintf(table->id, sizeof(table->id), "zanth.demo");
    std::snprintf(table->title, sizeof(table->title), "Zanth Demo");
    std::snprintf(table->version, sizeof(table->version), "1.0.0");
    std::snprintf(table->developer_name, sizeof(table->developer_name), "Tavrik");
    table->parameters.width = 800;
    table->parameters.height = 600;
    table->parameters.windowed = 1;
    table->Init = Init;
    table->Exit = Exit;
    table->Update = Update;
    table->Render = Render;
    table->Event = Event;
    return true;
}
