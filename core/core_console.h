// The developer console: keeps the recent log lines (at most 8192), counts them by level,
// appends them to the numbered log file, and shows them in a drop-down overlay with an
// input line whose completed commands go to the program as console-command events (7).
// Exists only when developer.xml turns "console" on; otherwise every log call returns
// after formatting. Log lines may come from any thread under PRINT; input, animation and
// drawing run on the main thread.
#pragma once

#include <cstdint>

#include "core/core_array.h"
#include "zanth.h"

constexpr int ZN_CONSOLE_MAX_LINES = 8192;
constexpr int ZN_CONSOLE_INPUT_SIZE = 512;

// One kept line, copied by value inside the history array; its texts are freed by hand.
struct znConsoleLine {
    uint8_t level;
    int32_t number;  // 0 for the "..." marker
    int32_t year, month, day, hour, minute, second;
    char* text;
    char* thread;  // "MAIN" for threads without an engine name; null for the marker
};

struct znConsole {
    uint8_t started = 0;  // lines are taken only while set
    uint8_t open = 0;     // visible
    float slide = 0;      // 0 closed ... 1 fully open
    znFont* font = nullptr;
    int32_t scroll = 0;  // lines scrolled up from the newest
    int32_t line_counter = 0;
    uint8_t log_to_file = 0;
    char log_path[260] = {};
    int32_t toggle_key = 0;
    int32_t level_counts[8] = {};
    int16_t threshold = 0;
    char input[ZN_CONSOLE_INPUT_SIZE] = {};
    int32_t cursor = 0;
    uint8_t history_browsing = 0;
    znArray<char*> history;  // owned texts, oldest first
    int32_t history_index = 0;
    znArray<char*> commands;       // owned texts, in registration order
    float blink = 0;               // caret phase 0..1
    znArray<znConsoleLine> lines;  // oldest first
    uint8_t paste_armed = 1;       // Ctrl+V pastes once until a key goes down with Control up

    ~znConsole();

    // Log start, after configuration: the numbered file under logs:// and the first line.
    bool Open();
    // Callers hold PRINT. Multi-line texts are split into their non-empty lines.
    void AddLine(int level, const char* text);
    void PrintSummary();
    void Close();

    void Animate(float dt);
    // Drawn after the program, against a screen of width x height pixels.
    void Draw(int width, int height);
    // Input while open; answers 0 when not started, else 1 (consumed).
    int HandleKey(const znEvent* event);
    void SetInputLine(const char* text);
    const char* FindCommand(const char* prefix) const;
    void AddCommand(const char* name);

    // The console key: a character whose byte is toggle_key's low byte (keys below 256), or a
    // key-down whose code is toggle_key (the default -89 matches no key code). Toggles (or,
    // when not started, only closes) and answers true.
    bool ToggleOnKey(const znEvent* event);
    // Event dispatch calls this before anything else. True when the console took the
    // event; *answer is then the dispatch result.
    bool FilterEvent(const znEvent* event, int* answer);

   private:
    void FreeLines();
    void InsertText(const char* text);
    void SendCommand();
};

// The one console (a process static of core_state.cpp).
extern znConsole zn_console;

// Where console commands (event 7) go at once: the engine's event dispatch. Until it is
// set they go straight to the program's Event callback.
typedef int (*znDispatchEventFunction)(const znEvent* event);
void ZNI_SetConsoleDispatcher(znDispatchEventFunction dispatch);

// The font pool's first record, used when "core/console.mft" does not exist.
typedef znFont* (*znFirstPoolFontFunction)(void);
void ZNI_SetConsoleFontPool(znFirstPoolFontFunction first_font);

// The input module's key-state table, where the scroll bar reads the pointer position. Until
// it is set the scroll bar is not dragged.
void ZNI_SetConsoleKeyStates(const uint32_t* key_states);
