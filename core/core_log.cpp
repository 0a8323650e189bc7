// The log: slots 0 and 1, and the console's line store and numbered log file (log start,
// line adding with the 8192-line cap, the shutdown summary, closing).
// Files go through the engine table (CreateDirectory, OpenFile, CloseFile, FWrite), so the
// log works over whatever file layer the table holds.
#include "core/core_log.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core_console.h"
#include "core/core_printf.h"
#include "core/core_shared.h"
#include "core/core_string.h"
#include "core/core_thread.h"

namespace {

constexpr int LOG_BUFFER_SIZE = 4096;
constexpr int FILE_LINE_MAX = 1023;  // characters one formatted file write keeps
constexpr int API_VERSION = 1244;
constexpr int CORE_VERSION = 2309;

int LevelOf(int level) {
    return level < 0 || level > 7 ? static_cast<int>(ZN_LOG_ERROR) : level;
}

// A kept line with copies of text and thread (null stays null for the marker).
znConsoleLine MakeLine(int level, int number, const int date[6], const char* text, const char* thread) {
    znConsoleLine line{};
    line.level = static_cast<uint8_t>(level);
    line.number = number;
    line.year = date[0];
    line.month = date[1];
    line.day = date[2];
    line.hour = date[3];
    line.minute = date[4];
    line.second = date[5];
    line.text = StrDup(text);
    line.thread = thread ? StrDup(thread) : nullptr;
    return line;
}

znOpenFileNamesFunction open_file_names = nullptr;

}  // namespace

// ---- Slots 0 and 1 ---------------------------------------------------------------------
int ZNI_LogV(int level, const char* format, va_list args) {
    if (zn_shared.log_threshold > level) {
        return 0;
    }
    // Each call formats on its own stack, so a line logged from inside another (the file
    // layer under AddLine) cannot overwrite the text being added.
    char buffer[LOG_BUFFER_SIZE];
    // The log file's own writes would overwrite errno: a line logged between a failing call and
    // its caller's look at errno (a save's reason) keeps it.
    const int error = errno;
    int length = 0;
    {
        ZNI_ScopedLock print(ZN_LOCK_PRINT);
        length = StrFormatV(buffer, LOG_BUFFER_SIZE, format ? format : "", args);
        zn_console.AddLine(level, buffer);
    }
    errno = error;
    return length;
}

int ZN_Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = ZNI_LogV(ZN_LOG_INFO, format, args);
    va_end(args);
    return result;
}

int ZN_LogEx(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = ZNI_LogV(level, format, args);
    va_end(args);
    return result;
}

// ---- Log start -------------------------------------------------------------------------
bool znConsole::Open() {
    toggle_key = zn_shared.console_key;
    started = 0;
    open = 0;
    log_path[0] = 0;
    for (int32_t& count : level_counts) {
        count = 0;
    }
    input[0] = 0;
    blink = 0;
    cursor = 0;
    scroll = 0;
    threshold = static_cast<int16_t>(zn_shared.log_threshold);
    if (!zn_shared.console_enabled) {
        return true;
    }
    log_to_file = zn_shared.logging_enabled;
    bool file_failed = false;
    znInterface* engine = zn_shared.engine;
    if (log_to_file && engine) {
        engine->CreateDirectory("logs://");
        char name[260];
        int number = 9999;
        for (int i = 1; i <= 9998; ++i) {
            StrFormat(name, sizeof name, "%s/zanth-%.4d.log", "logs://", i);
            znFileHandle* existing = engine->OpenFile(name, "rb");
            if (!existing) {
                number = i;
                break;
            }
            engine->CloseFile(existing);
        }
        StrFormat(name, sizeof name, "%s/zanth-%.4d.log", "logs://", number);
        znFileHandle* file = engine->OpenFile(name, "wb");
        if (file) {
            FilePrintf(file, "Tavrik ZN (API %.4d + core %.4d)\n", API_VERSION, CORE_VERSION);
            FilePrintf(file, "%s\n", "--------------------------------");
            engine->CloseFile(file);
            StrCopy(log_path, name);
        } else {
            file_failed = true;
        }
    } else if (log_to_file) {
        file_failed = true;
    }
    if (file_failed) {
        log_to_file = 0;
    }
    started = 1;
    int date[6];
    GetLocalDateTime(date);
    ZN_Log("Logging started on %.2d-%.2d-%.2d.", date[0], date[1], date[2]);
    if (file_failed) {
        ZN_LogEx(ZN_LOG_WARNING, "Unable to allocate file for the logs.\n");
    }
    return true;
}

// ---- Adding lines ----------------------------------------------------------------------
void znConsole::AddLine(int level, const char* text) {
    if (!started) {
        return;
    }
    int items = CountDelimitedItems(text, "\n");
    if (items > 1) {
        // Items of 512 characters or more do not fit an item buffer and are dropped alone.
        for (int i = 0; i < items; ++i) {
            const char* item = GetDelimitedItemStatic(i, text, "\n");
            if (item && *item) {
                AddLine(level, item);
            }
        }
        return;
    }
    level = LevelOf(level);
    ++level_counts[level];
    if (threshold > level || !text || !*text) {
        return;
    }
    int date[6];
    GetLocalDateTime(date);
    const char* thread_name = ZNI_GetThreadRecord()->name;
    znConsoleLine line = MakeLine(level, ++line_counter, date, text, thread_name ? thread_name : "MAIN");
    lines.Append(line);
    if (lines.count > ZN_CONSOLE_MAX_LINES) {
        for (int i = 0; i < 2; ++i) {
            free(lines.data[0].text);
            free(lines.data[0].thread);
            lines.RemoveFirst();
        }
        lines.InsertFirst(MakeLine(ZN_LOG_SYSTEM, 0, date, "...", nullptr));
    }
    znInterface* engine = zn_shared.engine;
    if (!log_to_file || !engine) {
        return;
    }
    // The kept line may be freed by a line logged from inside the file layer; write from
    // the caller's text, which outlives this call.
    znFileHandle* file = engine->OpenFile(log_path, "a");
    if (!file) {
        return;
    }
    int number = line.number;
    if (thread_name) {
        FilePrintf(file, "%.4d: [%.2d:%.2d.%.2d] [%s]> %s", number, date[3], date[4], date[5], thread_name,
                   text);
    } else {
        FilePrintf(file, "%.4d: [%.2d:%.2d.%.2d] %s", number, date[3], date[4], date[5], text);
    }
    // A text without its own newline gets one; so does one whose newline the write limit cut.
    bool newline = !StrEndsWith(text, "\n") && !StrEquals(text, "\n");
    if (!newline) {
        char prefix[64];
        int prefix_length =
            StrFormat(prefix, sizeof prefix, "%.4d: [%.2d:%.2d.%.2d] ", number, date[3], date[4], date[5]);
        int64_t line_length =
            int64_t{prefix_length} + StrLen(text) + (thread_name ? StrLen(thread_name) + 4 : 0);
        newline = line_length > FILE_LINE_MAX;
    }
    if (newline) {
        FilePrintf(file, "\n");
    }
    engine->CloseFile(file);
}

// ---- Shutdown --------------------------------------------------------------------------
void ZNI_SetConsoleOpenFiles(znOpenFileNamesFunction list) {
    open_file_names = list;
}

void znConsole::PrintSummary() {
    if (!started) {
        return;
    }
    // Counted under PRINT by every thread that logs, and one may still be logging.
    int32_t errors = 0, warnings = 0, infos = 0;
    {
        ZNI_ScopedLock print(ZN_LOCK_PRINT);
        errors = level_counts[2];
        warnings = level_counts[1];
        infos = level_counts[0];
    }
    ZN_Log("ZANTH log: %d errors, %d warnings, %d infos.", errors, warnings, infos);
    // Copied first, logged after: the file layer copies under CORE_VARIABLE, and the log
    // writer opens its file under PRINT, which the file layer takes before CORE_VARIABLE.
    std::vector<std::string> names;
    const int count = open_file_names ? open_file_names(&names) : 0;
    ZN_Log("%d files left open..", count);
    if (count > 0) {
        ZN_Log("The following files left open:");
        for (const std::string& name : names) ZN_LogEx(ZN_LOG_WARNING, "File '%s' left open.", name.c_str());
    }
}

void znConsole::FreeLines() {
    for (int i = 0; i < lines.count; ++i) {
        free(lines.data[i].text);
        free(lines.data[i].thread);
    }
    lines.count = 0;
}

void znConsole::Close() {
    if (!started) {
        return;
    }
    ZNI_ScopedLock print(ZN_LOCK_PRINT);
    FreeLines();
    started = 0;
    open = 0;
}

znConsole::~znConsole() {
    FreeLines();
    for (int i = 0; i < history.count; ++i) {
        free(history.data[i]);
    }
    for (int i = 0; i < commands.count; ++i) {
        free(commands.data[i]);
    }
}
