// Zanth demo game: the smallest complete program library.
//
// It opens its window with its title, prints every event it receives, and with "--frames N" on
// the command line quits after N frames. It draws on a 1280x720 design that prog.xml autoscales
// into the window (bars show where the aspect differs): fills with alpha, lines, a quad with
// per-vertex colours, triangles, the five blend modes, a rotating and scaling transform group,
// a nested scissor panel and a marker that follows the pointer. Its sounds (data/sfx, data/music)
// are written at build time.
//
// The input panel (lower left) shows, as boxes and bars until text can be drawn: the last
// key-down and key-up codes, the keys held and the last typed characters; the mouse buttons and
// the wheel total; four pads (connected, 14 buttons, sticks, triggers); and a marker for each
// raw mouse that has reported (prog.xml sets MULTIMOUSE), with its number and buttons.
//
// Keys (one table; no key means two things):
//   Escape        quit
//   left click    next mouse cursor
//   R (held)      rumble every connected pad (left motor 1.0, right 0.5)
//   I             look for mice again ("RawInput" "Refresh"), one marker per mouse
//   W             wheel total back to 0
//   1             a short tone, panned by the pointer's x and pitched by its y
//   2             start a looping hum; 3 fades it out over 2 s
//   M             streamed Ogg music, faded in over 2 s
//   N             switch to the playlist music/set.mpl (three Ogg chords) while the old music
//                 fades out over 1 s
//   P             pause or resume the music
//   + and -       master volume up or down (typed characters)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

// Sounds; a missing file gives a record that plays nothing.
znSound* blip = nullptr;
znSound* hum = nullptr;
znSound* theme = nullptr;
znSound* playlist = nullptr;
int hum_voice = 0;
bool music_paused = false;
float master_volume = 1.0f;

// "--frames N" anywhere on the command line.
long FrameLimit(const char* command_line) {
    const char* at = command_line ? std::strstr(command_line, "--frames") : nullptr;
    if (!at) return 0;
    at += std::strlen("--frames");
    while (*at == ' ' || *at == '=' || *at == '"') ++at;
    long value = std::strtol(at, nullptr, 10);
    return value > 0 ? value : 0;
}

// ---- Init, Update, Render, Exit ----

bool Init() {
    zn = program->engine;
    frame_limit = FrameLimit(program->parameters.command_line);
    std::printf("demo: Init, %dx%d %s, command line \"%s\"\n", program->parameters.width,
                program->parameters.height, program->parameters.windowed ? "windowed" : "fullscreen",
                program->parameters.command_line ? program->parameters.command_line : "");
    if (frame_limit > 0) std::printf("demo: quitting after %ld frames\n", frame_limit);
    std::fflush(stdout);
    zn->SetMouseCursor(CURSORS[cursor]);
    blip = zn->LoadSound("data/sfx/blip");
    hum = zn->LoadSound("data/sfx/hum");
    theme = zn->LoadSound("data/music/theme");
    playlist = zn->LoadSound("data/music/set.mpl");
    return true;
}

void Update(float seconds) {
    time_s += seconds;
    // Rumble follows R on every connected pad; the engine sends the speeds each frame.
    const bool rumble = zn->GetKey(ZN_KEY_R) != 0;
    for (int n = 0; n < ZN_GAMEPAD_COUNT; ++n) {
        const bool connected = zn->GetKey(ZN_GAMEPAD(n, ZN_GAMEPAD_CONNECTED)) != 0;
        zn->SetAnalog(ZN_GAMEPAD(n, ZN_GAMEPAD_VIBRATION_LEFT), connected && rumble ? 1.0f : 0.0f);
        zn->SetAnalog(ZN_GAMEPAD(n, ZN_GAMEPAD_VIBRATION_RIGHT), connected && rumble ? 0.5f : 0.0f);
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
        Box(x + 30.0f + 7.0f * (code % 32), y + 7.0f * (code / 32), 5.0f, 5.0f, zn->GetKey(code) != 0);
    zn->SetColor(0.6f, 0.8f, 1.0f);
    for (int i = 0; i < 16; ++i) CodeBits(x + 260.0f + 8.0f * i, y, typed[i]);
}

void DrawMouse(float x, float y) {
    zn->SetColor(1.0f, 0.7f, 0.3f);
    for (int b = 0; b < 3; ++b) Box(x + 16.0f * b, y, 12.0f, 12.0f, zn->GetKey(ZN_MOUSE_BUTTON_0 + b) != 0);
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
    for (int i = 0; i < 14; ++i)
        Box(x + 20.0f + 10.0f * i, y, 8.0f, 12.0f, zn->GetKey(base + buttons[i]) != 0);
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
                zn->GetKey(ZN_RAW_MOUSE(m, ZN_RAW_MOUSE_BUTTON_1 + b)) != 0);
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

void Render(float seconds) {
    (void)seconds;
    zn->ClearScreen(0.1f, 0.2f, 0.3f);
    DrawFillsAndLines();
    DrawQuadAndTriangles();
    DrawBlendModes();
    DrawTransformGroup();
    DrawScissorPanel();
    DrawInputPanel();
    DrawPointerMarker();
    // The loop ends after the frame in which Quit was called.
    if (++frames == frame_limit) zn->Quit();
}

void Exit() {
    std::printf("demo: Exit after %ld frames\n", frames);
    for (znSound* sound : {blip, hum, theme, playlist}) zn->ReleaseSound(sound);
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
            if (event.key.code == ZN_KEY_I) zn->Extension("RawInput", "Refresh");
            if (event.key.code == ZN_KEY_W) zn->SetKey(ZN_MOUSE_WHEEL, 0);
            SoundKey(event.key.code);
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
