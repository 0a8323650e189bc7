// The test program library, built seven ways (see CMakeLists.txt). It appends one line per
// callback to the file named by ZN_TEST_TRACE, and follows the script in ZN_TEST_SCRIPT, read
// at binding: "key=value;key=value". Keys:
//   width, height, windowed, single_instance, id, title   identity and parameters
//   ref_counted=1     resources are reference-counted (the parameter ref_counted_resources)
//   init=false        Init answers false
//   close=N           the answer to the close event (2 refuses it)
//   quit_at=N         Quit in the Nth Update
//   threads=N, thread_ms=M   N worker threads started at Init, each running M ms in this
//                            library, sleeping through the engine table
//   busy_worker=1     one more worker that never ends: it logs, locks a named mutex and opens
//                     and closes a file in a loop, through shutdown and the process's exit
//   own_threads=1     at Init: a pthread and a detached std::thread of the library's own, not
//                     the engine's, that never end and run only library code (traced "own
//                     threads running" once both have started)
//   files=1           at Init: writes and reads back user://save.dat, adds res://data/ and
//                     reads the relative name only.txt, lists sfx/*.ogg (traced "files ...")
//   http=URL          at Init: GET of URL through HTTPRequest (traced "http result=R size=S body=B")
//   sound=NAME        at Init: LoadSound(NAME) and PlaySound at sound_volume (default 1), pan 0,
//                     pitch 1 (traced "sound voice=V")
//   bitmap=NAME       at Init: GetBitmap(NAME) (traced "bitmap NAME got update=U")
//   worker_bitmaps=N  at Init: a worker thread gets w0 .. w(N-1) (N at most 16), each traced
//                     "bitmap wI got update=U" when its get returned; every Update traces
//                     "bitmap X ready update=U state=S loaded=L" once, when X has state 3 and
//                     a texture
//   extension=NAME:ARG  at Init: Extension(NAME, ARG) (no ':' passes a null argument), traced
//                     "extension NAME ARG answer=A"; repeatable, called in order; also traces
//                     "locale L" with the configured locale first
//   save=PATH         at Init: SaveBitmap of a created 512x512 bitmap of noise (about 1 MB as
//                     PNG) to PATH (traced "save PATH answer=A")
//   font=NAME         at Init: GetFont(NAME) (traced "font NAME height=H glyphs=G utf8=U")
//   text=TEXT         in every Render: DrawText of TEXT with that font at (10, 10); the first
//                     answer is traced "text width=W"
//   soak=N            at the end of Init: N workers (at most 6) that, a round every 2 frames
//                     until the run quits, load and release bitmap soak/bK.png, sounds
//                     soak/sK_0 .. soak/sK_7 and one of the fonts soak/fK_0.mft ..
//                     soak/fK_7.mft, a new one every 8 rounds (K the worker's number; one
//                     reference each, so every release hibernates; a sound is released when
//                     the next round starts); worker 0 also rebuilds the font verb's atlas.
//                     Every Update plays each soak sound that exists (found without a
//                     reference). The run quits at the first Update that has seen
//                     soak_frames=F updates and soak_rounds=R rounds of every worker (traced
//                     "soak quit updates=U voices=V", V the starts that gave a voice)
//   reinit=N          with soak: every N updates a video re-initialisation, each a change of
//                     size or of windowed and fullscreen (meant for FREE_RESOLUTION and a run
//                     without reference counting); every Render draws into a render target,
//                     then the target and each worker's bitmap soak/bK.png. The workers' rounds
//                     change: bitmap soak/bK.png is loaded and released (refused on a worker)
//                     and never changes once loaded; bitmap soak/cK.png and the round's font are
//                     held until the next round, which frees them (the bitmap by cache modes
//                     0 then 4, so it is decoded again) and loads them again
//   soak_fonts=1      with soak: each worker's round is only loading and releasing the next of
//                     its fonts soak/fK_J.mft, round after round without pause
//   exit_threads=KIND threads that never end, each looping over a log line, the named lock
//                     "exit", opening res://prog.xml, and loading and releasing its own
//                     exit/bI.png, sound exit/sI and font exit/fI.mft (I the thread's number),
//                     through shutdown and the process's exit. KIND: std (a detached
//                     std::thread), pthread (a detached pthread), joinable (a pthread never
//                     joined), vertex (std::threads started by a vertex callback in the first
//                     Render), engine (CreateThread). exit_thread_count=N of them (default 2);
//                     the run quits once each has done 3 turns ("exit threads running N").
//                     Two KINDs loop over calls on what the game got in Init and holds (the
//                     engine releases it at exit): fonts (std::threads measuring text in the
//                     8-bit font exit/held8.mft and the UTF-8 font exit/heldu.mft, a character
//                     of which comes from the fallback font, saving each font as
//                     user://exit_savedI_8.mft and user://exit_savedI_u.mft and re-making
//                     their atlases) and refresh (std::threads refreshing the bitmap
//                     exit/b0.png and the bitmap exit_url=URL). fontslots: thread 0
//                     measures, saves and re-makes the atlas of exit/held8.mft, held from
//                     Init, as fonts does; every other thread loads and releases its own
//                     exit/fI.mft and nothing else
//   sprites=N         at Init: a half transparent 32 x 32 bitmap and a 4 x 4 render target;
//                     every Render traces "sprites frame=F clock_ms=C peak_kb=P raster_ms=R"
//                     (C the monotonic clock, P the process's peak resident memory so far, R the
//                     CPU time of every thread but the main one, where the rasteriser draws),
//                     then draws the bitmap N times over the screen. The Render of the frame that
//                     quits first draws into the render target and reads it back, which waits
//                     until every frame before is drawn, and traces "sprites drawn clock_ms=C
//                     raster_ms=R"
//   popup_at=N        in the Nth Update: the developer popup of kind 3 (a question) "Popup of
//                     update N" from the main thread, traced "popup N" before and "popup
//                     answer=A" after
//   f5=N              two engine threads, each loading and releasing bitmap f5/bK.png round after
//                     round and setting the frame of the sequence f5/qK-*.png it holds (K 0 or
//                     1); once both turn, every Update presses F5 (through SetKey; in developer
//                     mode it reloads every referenced bitmap), N times, then the run quits
//                     (traced "f5 quit presses=N"; each thread "f5 worker K turns=T" at its end)
//   exit_threads=frames  a KIND of exit_threads: std::threads setting the frame of the sequence
//                     exit/q-*.png, got in Init, through shutdown and the process's exit
//   late_loads=1      at Init: loads font late/f.mft, bitmap late/b.png and sound late/s into a
//                     global object and keeps this library mapped (as the loader keeps a C++
//                     library with unique symbols), so the object's destructor runs after main
//                     has returned: it releases the three and loads them again, traced "late
//                     loads font=F bitmap=B sound=S" (1 for an answer that is not null)
//   shared=N          at Init: N workers (at most 6) that, round after round, get or load one of
//                     the bitmaps shared/b0.png .. b6.png, set a cache mode (4, 2, 6 or 0),
//                     refresh and release it; get or load one of the fonts shared/f0.mft ..
//                     f7.mft, measure, save (as user://savedK.mft) and re-make it and release
//                     it; load and release one of the sounds shared/s0 .. s3; create and
//                     release the 8 x 8 bitmap shared/cK. The main thread holds shared/b0 ..
//                     b3 and its own shared/m0.png .. m3.png (mode 6) and the fonts f0 .. f3
//                     (GetFont); every Render draws m0 .. m3, the fonts and a 64 x 64 render
//                     target, and every shared_refresh=N frames (default 50) refreshes b0 .. b3
//                     and m0 .. m3 and renders into the target. Once shared_frames=F frames,
//                     shared_rounds=R rounds of every worker and shared_ms=M ms (each 0 by
//                     default) have passed, the workers stop; the run quits once they are done
//                     (traced "shared quit frames=F rounds=R", R the fewest of a worker).
//                     Meant for ref_counted=1
// Later issues add their verbs here rather than writing new libraries.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "zanth.h"

#ifndef ZN_TEST_VERSION
#define ZN_TEST_VERSION ZN_INTERFACE_VERSION
#endif

namespace {

struct Script {
    std::string http_url;
    std::string sound;
    float sound_volume = 1.0f;
    bool files = false;
    bool init_fails = false;
    int close_answer = 0;
    int quit_at = 0;
    int threads = 0;
    int thread_ms = 0;
    std::string bitmap;
    int worker_bitmaps = 0;
    bool busy_worker = false;
    bool own_threads = false;
    std::vector<std::string> extensions;  // "NAME" or "NAME:ARG"
    std::string save;
    std::string font;
    std::string text;
    int soak_workers = 0;
    int soak_frames = 0;
    int soak_rounds = 0;
    bool soak_fonts = false;
    int reinit_every = 0;
    std::string exit_threads;
    int exit_thread_count = 2;
    std::string exit_url;
    int sprites = 0;
    int popup_at = 0;
    int f5_presses = 0;
    bool late_loads = false;
    int shared_workers = 0;
    int shared_frames = 0;
    int shared_rounds = 0;
    int shared_ms = 0;
    int shared_refresh = 50;
};

// Bitmaps got by the bitmap verbs, set by the thread that got them.
constexpr int kMaxTracked = 17;
struct TrackedBitmap {
    std::atomic<znBitmap*> bitmap{nullptr};
    std::string name;
    bool ready = false;  // main thread only
};
TrackedBitmap tracked[kMaxTracked];

znProgram* program = nullptr;
Script script;
znFont* font = nullptr;       // got by the font verb; the engine releases it at exit
std::atomic<int> updates{0};  // read by the bitmap worker too
std::atomic<int> workers_running{0};

void Trace(const char* format, ...) {
    const char* path = std::getenv("ZN_TEST_TRACE");
    if (!path || !*path) return;
    char line[2048];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(line, sizeof(line) - 1, format, args);
    va_end(args);
    if (length < 0) return;
    if (length > (int)sizeof(line) - 2) length = (int)sizeof(line) - 2;
    line[length++] = '\n';
    // One write per line with O_APPEND, so lines of several writers never interleave.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t written = write(fd, line, (size_t)length);
    (void)written;
    close(fd);
}

// Starts an engine thread counted in workers_running (the thread counts itself down at its end);
// traces "<name> worker not started" when it does not start.
void StartCountedWorker(const char* name, znThreadFunction function, intptr_t index) {
    workers_running.fetch_add(1);
    if (program->engine->CreateThread(name, function, reinterpret_cast<void*>(index), 0)) return;
    workers_running.fetch_sub(1);
    Trace("%s worker not started", name);
}

void CopyField(char* field, size_t width, const std::string& value) {
    std::memset(field, 0, width);
    std::memcpy(field, value.data(), value.size() < width ? value.size() : width);
}

// Identity fields are read within their widths: the program need not terminate them.
void TraceIdentity(const char* when) {
    Trace("%s identity id=%.32s title=%.128s version=%.16s developer=%.64s", when, program->id,
          program->title, program->version, program->developer_name);
    const znParameters& p = program->parameters;
    Trace(
        "%s parameters width=%d height=%d windowed=%d no_sound=%d single_instance=%d "
        "multi_touch=%d frame_time_ms=%d console_open=%d renderer_ready=%d developer_mode=%d "
        "quitting=%d ref_counted_resources=%d reference=%dx%d",
        when, p.width, p.height, p.windowed, p.no_sound, p.single_instance, p.multi_touch, p.frame_time_ms,
        p.console_open, p.renderer_ready, p.developer_mode, p.quitting, p.ref_counted_resources,
        p.reference_width, p.reference_height);
}

// The file verbs, through the engine table only.
std::string ReadWhole(znInterface* engine, const char* name) {
    znFileHandle* file = engine->OpenFile(name, "r");
    if (!file) return "(null)";
    std::string text(file->size > 0 ? (size_t)file->size : 0, '\0');
    int got = engine->ReadFile(text.data(), (int)text.size(), file);
    engine->CloseFile(file);
    text.resize(got > 0 ? (size_t)got : 0);
    return text;
}

void ExerciseFiles() {
    znInterface* engine = program->engine;
    znFileHandle* file = engine->OpenFile("user://save.dat", "w");
    if (file) {
        engine->WriteFile("saved-bytes", 11, file);
        engine->CloseFile(file);
    }
    Trace("files save=%s", ReadWhole(engine, "user://save.dat").c_str());
    engine->AddSearchPath("res://data/", false);
    Trace("files relative=%s", ReadWhole(engine, "only.txt").c_str());
    znFileList list = {};
    bool found = engine->FindFiles(&list, "sfx", "*.ogg", false);
    std::string names;
    for (int i = 0; i < list.count; ++i) names += std::string(i ? "," : "") + list.items[i];
    Trace("files list=%d %s", found ? list.count : -1, names.c_str());
    engine->FreeFileList(&list);
}

void ExerciseHttp() {
    znInterface* engine = program->engine;
    znBuffer response;
    engine->CreateBuffer(&response, 0);
    int result =
        engine->HTTPRequest(ZN_HTTP_GET, script.http_url.c_str(), nullptr, nullptr, 0, &response, nullptr);
    Trace("http result=%d size=%d body=%.*s", result, response.size, response.data ? (int)response.size : 0,
          response.data ? response.data : "");
    engine->FreeBuffer(&response);
}

void Worker(void*) {
    znInterface* engine = program->engine;
    int start = engine->GetTime();
    Trace("worker start");
    while (engine->GetTime() - start < script.thread_ms) engine->Sleep(10);
    Trace("worker end");
    workers_running.fetch_sub(1);
}

void Track(int index, const char* name) {
    tracked[index].name = name;
    znBitmap* b = program->engine->GetBitmap(name);
    // The frame count is read as the get returns, and the main thread sees the bitmap only after
    // it: tracing takes the log lock, and a worker held there would report a stale count.
    const int at = updates.load();
    tracked[index].bitmap.store(b);
    Trace("bitmap %s got update=%d", name, at);
}

void BitmapWorker(void*) {
    for (int i = 0; i < script.worker_bitmaps && i + 1 < kMaxTracked; ++i)
        Track(i + 1, ("w" + std::to_string(i)).c_str());
    workers_running.fetch_sub(1);
}

// Main thread, each Update: reports each tracked bitmap once it is drawable.
void TraceReadyBitmaps() {
    for (TrackedBitmap& t : tracked) {
        znBitmap* b = t.bitmap.load();
        if (!b || t.ready || b->state != ZN_BITMAP_DONE || !b->hw.loaded) continue;
        t.ready = true;
        Trace("bitmap %s ready update=%d state=%d loaded=%d", t.name.c_str(), updates.load(), b->state,
              b->hw.loaded);
    }
}

// The soak verb: workers that load and release while the main thread draws and plays.
constexpr int kMaxSoakWorkers = 6;
constexpr int kSoakSounds = 8;  // per worker
constexpr int kSoakFonts = 8;   // per worker
constexpr int kSoakRoundsPerFont = 8;
constexpr int kSoakFramesPerRound = 2;
std::atomic<int> soak_rounds[kMaxSoakWorkers];
std::atomic<bool> soak_stop{false};
int soak_voices = 0;  // main thread only

std::string SoakName(const char* kind, intptr_t worker, const char* extension) {
    return std::string("soak/") + kind + std::to_string(worker) + extension;
}

std::string SoakSound(intptr_t worker, int index) {
    return SoakName("s", worker, ("_" + std::to_string(index)).c_str());
}

// The reinit verb's part of a worker's round, meant for a run without reference counting and
// done first: the round begins as the main thread heads for a re-initialisation. The font and
// the churned bitmap are held from one round to the next, so the frames between upload them:
// each round frees textures on this thread, and the decode holds the churned bitmap's lock a
// while. The drawn bitmap is loaded and released (the release is refused on a worker) and
// never changes once loaded, so the main thread can draw it.
struct ReinitHeld {
    znBitmap* churned = nullptr;
    znFont* font = nullptr;
};
std::atomic<znBitmap*> reinit_drawn[kMaxSoakWorkers];

void ReinitRound(intptr_t k, const std::string& font_name, ReinitHeld* held) {
    znInterface* engine = program->engine;
    if (held->font) engine->ReleaseFont(held->font);
    held->font = engine->LoadFont(font_name.c_str());
    znBitmap* drawn = engine->LoadBitmap(SoakName("b", k, ".png").c_str(), ZN_CACHE_LOADED);
    reinit_drawn[k].store(drawn);
    engine->ReleaseBitmap(drawn);
    if (!held->churned) {
        held->churned = engine->LoadBitmap(SoakName("c", k, ".png").c_str(), ZN_CACHE_LOADED);
    } else {
        engine->SetBitmapCacheMode(held->churned, ZN_CACHE_NOTHING);
        engine->SetBitmapCacheMode(held->churned, ZN_CACHE_LOADED);
    }
}

void SoakWorker(void* param) {
    const intptr_t k = reinterpret_cast<intptr_t>(param);
    znInterface* engine = program->engine;
    const std::string bitmap = SoakName("b", k, ".png");

    // The sounds are held from one round to the next, so the main thread mostly finds them
    // loaded; each round's release hibernates one (its sample goes) and the load brings it back.
    znSound* held[kSoakSounds] = {};
    ReinitHeld reinit_held;
    int round_update = -kSoakFramesPerRound;
    while (!soak_stop.load()) {
        if (script.soak_fonts) {
            // Fonts of its own as fast as it can: without counting each release frees the record
            // for the next load, on this thread or another.
            const int index = soak_rounds[k].load() % kSoakFonts;
            const std::string name = SoakName("f", k, ("_" + std::to_string(index) + ".mft").c_str());
            if (znFont* f = engine->LoadFont(name.c_str())) engine->ReleaseFont(f);
            soak_rounds[k].fetch_add(1);
            continue;
        }
        if (updates.load() - round_update < kSoakFramesPerRound) {
            engine->Sleep(1);  // pacing only: a round every few frames leaves the main thread a core
            continue;
        }
        round_update = updates.load();
        // A new font every few rounds, so the pool grows while the main thread walks it.
        const int font_index = soak_rounds[k].load() / kSoakRoundsPerFont % kSoakFonts;
        const std::string font_name = SoakName("f", k, ("_" + std::to_string(font_index) + ".mft").c_str());
        if (script.reinit_every > 0) ReinitRound(k, font_name, &reinit_held);
        for (int j = 0; j < kSoakSounds; ++j) {
            if (held[j]) engine->ReleaseSound(held[j]);
            held[j] = engine->LoadSound(SoakSound(k, j).c_str());
        }
        if (script.reinit_every == 0) {
            engine->ReleaseBitmap(engine->LoadBitmap(bitmap.c_str(), ZN_CACHE_LOADED));
            if (znFont* f = engine->LoadFont(font_name.c_str())) engine->ReleaseFont(f);
        }
        if (k == 0 && font) engine->RecreateFontAtlas(font);
        soak_rounds[k].fetch_add(1);
    }
    for (znSound* s : held)
        if (s) engine->ReleaseSound(s);
    Trace("soak worker %d rounds=%d", static_cast<int>(k), soak_rounds[k].load());
    workers_running.fetch_sub(1);
}

void StartSoak() {
    for (intptr_t k = 0; k < script.soak_workers && k < kMaxSoakWorkers; ++k) {
        StartCountedWorker("soak", SoakWorker, k);
    }
}

// Main thread: asks for a video re-initialisation every few updates, each one a change (with
// FREE_RESOLUTION the sizes asked for are kept): windowed at two sizes in turn, every third
// fullscreen at the size the engine chooses.
int reinit_requests = 0;

void ReinitUpdate() {
    if (updates % script.reinit_every != 0) return;
    znParameters p = program->parameters;
    const int n = ++reinit_requests;
    p.windowed = n % 3 != 0;
    p.width = !p.windowed ? 0 : n % 2 ? 640 : 672;
    p.height = p.width * 3 / 4;
    program->engine->ReinitializeWithParameters(p);
}

// Main thread, each Render: a pass into a render target, then the target and the workers'
// drawn bitmaps on the screen.
znBitmap* reinit_target = nullptr;

void ReinitRender() {
    znInterface* engine = program->engine;
    if (!reinit_target) reinit_target = engine->CreateBitmap("reinit_target", 64, 64, 1);
    engine->PushRenderTarget(reinit_target);
    engine->ClearScreen(0.2f, 0.3f, 0.4f);
    engine->FillRectangle(4, 4, 20, 20);
    engine->PopRenderTarget();
    engine->DrawBitmap(reinit_target, 100, 100);
    for (int k = 0; k < kMaxSoakWorkers; ++k)
        if (znBitmap* b = reinit_drawn[k].load()) engine->DrawBitmap(b, 20.0f + 40 * k, 60);
}

// Main thread, each Update: plays every soak sound that exists and quits once enough is done.
void SoakUpdate() {
    znInterface* engine = program->engine;
    const int workers = script.soak_workers < kMaxSoakWorkers ? script.soak_workers : kMaxSoakWorkers;
    int fewest = -1;
    for (int k = 0; k < workers; ++k) {
        for (int j = 0; j < kSoakSounds; ++j) {
            if (znSound* s = engine->GetSoundEx(SoakSound(k, j).c_str(), ZN_CACHE_FIND_ONLY))
                soak_voices += engine->PlaySound(s, 0.2f, 0.0f, 1.0f) != 0;
        }
        const int rounds = soak_rounds[k].load();
        if (fewest < 0 || rounds < fewest) fewest = rounds;
    }
    if (soak_stop.load() || updates < script.soak_frames || fewest < script.soak_rounds) return;
    soak_stop.store(true);
    Trace("soak quit updates=%d voices=%d", updates.load(), soak_voices);
    engine->Quit();
}

void SaveNoise() {
    znInterface* engine = program->engine;
    znBitmap* b = engine->CreateBitmap("noise", 512, 512, 0);
    if (!b || !b->pixels) {
        Trace("save %s not created", script.save.c_str());
        return;
    }
    uint32_t x = 2463534242u;
    for (int i = 0; i < 512 * 512 * 4; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b->pixels[i] = static_cast<uint8_t>(x);
    }
    Trace("save %s answer=%d", script.save.c_str(), engine->SaveBitmap(b, script.save.c_str(), 90) ? 1 : 0);
    engine->ReleaseBitmap(b);
}

void BusyWorker(void*) {
    znInterface* engine = program->engine;
    for (unsigned turn = 0;; ++turn) {
        engine->LogEx(ZN_LOG_INFO, "busy %u", turn);
        znMutex* lock = engine->CreateMutex("busy");
        engine->LockMutex(lock);
        engine->UnlockMutex(lock);
        if (znFileHandle* file = engine->OpenFile("res://prog.so", "r")) engine->CloseFile(file);
        engine->Sleep(1);
    }
}

// The library's own threads: they wake often, so the process's exit finds them running in this
// library's code, never in the engine's.
std::atomic<unsigned> own_turns{0};
std::atomic<int> own_started{0};

void OwnThreadLoop() {
    own_started.fetch_add(1);
    for (;;) {
        own_turns.fetch_add(1);
        usleep(200);
    }
}

void* OwnPthread(void*) {
    OwnThreadLoop();
    return nullptr;
}

void StartOwnThreads() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, OwnPthread, nullptr) == 0) pthread_detach(thread);
    std::thread(OwnThreadLoop).detach();
    while (own_started.load() < 2) usleep(100);
    Trace("own threads running");
}

// The exit_threads verb: threads that keep calling the engine while it shuts down and after.
constexpr int kMaxExitThreads = 8;
constexpr unsigned kExitTurnsBeforeQuit = 3;
std::atomic<unsigned> exit_turns[kMaxExitThreads];
std::atomic<int> exit_started{0};
pthread_t exit_joinable[kMaxExitThreads];  // never joined
// What the fonts and refresh kinds call on: got in Init, never released by the game.
znFont* exit_fonts[2] = {};
znBitmap* exit_bitmaps[2] = {};

int ExitThreadCount() {
    return script.exit_thread_count < kMaxExitThreads ? script.exit_thread_count : kMaxExitThreads;
}

void ExitLoop(int index) {
    znInterface* engine = program->engine;
    const std::string n = std::to_string(index);
    const std::string bitmap = "exit/b" + n + ".png", sound = "exit/s" + n, font_name = "exit/f" + n + ".mft";
    for (unsigned turn = 0;; ++turn) {
        engine->LogEx(ZN_LOG_INFO, "exit thread %d turn %u", index, turn);
        znMutex* lock = engine->CreateMutex("exit");
        engine->LockMutex(lock);
        engine->UnlockMutex(lock);
        if (znFileHandle* file = engine->OpenFile("res://prog.xml", "r")) engine->CloseFile(file);
        if (znBitmap* b = engine->LoadBitmap(bitmap.c_str(), ZN_CACHE_LOADED)) engine->ReleaseBitmap(b);
        if (znSound* s = engine->LoadSound(sound.c_str())) engine->ReleaseSound(s);
        if (znFont* f = engine->LoadFont(font_name.c_str())) engine->ReleaseFont(f);
        exit_turns[index].store(turn + 1);
        usleep(100);
    }
}

void ExitFontLoop(int index) {
    znInterface* engine = program->engine;
    const std::string n = std::to_string(index);
    const std::string saved[2] = {"user://exit_saved" + n + "_8.mft", "user://exit_saved" + n + "_u.mft"};
    std::string text;
    for (int i = 0; i < 16; ++i) text += "The quick brown |ff0000|fox jumps over the lazy dog. ";
    for (unsigned turn = 0;; ++turn) {
        for (int i = 0; i < 2; ++i) {
            znFont* f = exit_fonts[i];
            if (!f) continue;
            float width = 0, height = 0;
            engine->GetTextWidth(f, "Held %s turn %u: %s", i ? "\xC3\xA9t\xC3\xA9" : "font", turn,
                                 text.c_str());
            engine->GetTextHeight(f, "two\n%s", text.c_str());
            engine->GetTextSize(f, &width, &height, "%s", text.c_str());
            if (turn % 4 == 0) engine->SaveFont(f, saved[i].c_str());
            engine->RecreateFontAtlas(f);
        }
        exit_turns[index].store(turn + 1);
        usleep(100);
    }
}

// A font of its own, loaded and released again and again: with counting off each release frees
// its record for the next load.
void ExitFontSlotLoop(int index) {
    if (index == 0) {
        ExitFontLoop(0);
        return;
    }
    znInterface* engine = program->engine;
    const std::string name = "exit/f" + std::to_string(index) + ".mft";
    for (unsigned turn = 0;; ++turn) {
        if (znFont* f = engine->LoadFont(name.c_str())) engine->ReleaseFont(f);
        exit_turns[index].store(turn + 1);
    }
}

void ExitRefreshLoop(int index) {
    for (unsigned turn = 0;; ++turn) {
        for (znBitmap* b : exit_bitmaps)
            if (b) program->engine->RefreshBitmap(b);
        exit_turns[index].store(turn + 1);
        usleep(100);
    }
}

void* ExitPthread(void* param) {
    ExitLoop(static_cast<int>(reinterpret_cast<intptr_t>(param)));
    return nullptr;
}

void ExitEngineThread(void* param) {
    ExitLoop(static_cast<int>(reinterpret_cast<intptr_t>(param)));
}

// The frames kind of exit_threads, and the f5 and late_loads verbs.
znBitmap* exit_sequence = nullptr;  // got in Init; the engine releases it at exit

void ExitFrameLoop(int index) {
    for (unsigned turn = 0;; ++turn) {
        program->engine->SetBitmapFrame(exit_sequence, static_cast<int>(turn));
        exit_turns[index].store(turn + 1);
        usleep(100);
    }
}

constexpr int kF5Workers = 2;
constexpr int kKeyF5 = 116;
std::atomic<bool> f5_stop{false};
std::atomic<int> f5_turns[kF5Workers];
int f5_presses = 0;  // main thread only

void F5Worker(void* param) {
    const intptr_t k = reinterpret_cast<intptr_t>(param);
    znInterface* engine = program->engine;
    const std::string n = std::to_string(k), bitmap = "f5/b" + n + ".png";
    znBitmap* sequence = engine->LoadBitmap(("f5/q" + n + "-*.png").c_str(), ZN_CACHE_LOADED);
    for (int turn = 0; !f5_stop.load(); ++turn) {
        engine->ReleaseBitmap(engine->LoadBitmap(bitmap.c_str(), ZN_CACHE_LOADED));
        engine->SetBitmapFrame(sequence, turn);
        f5_turns[k].store(turn + 1);
        engine->Sleep(1);
    }
    engine->ReleaseBitmap(sequence);
    Trace("f5 worker %d turns=%d", static_cast<int>(k), f5_turns[k].load());
    workers_running.fetch_sub(1);
}

void StartF5Workers() {
    for (intptr_t k = 0; k < kF5Workers; ++k) {
        StartCountedWorker("f5", F5Worker, k);
    }
}

void F5Update() {
    if (f5_stop.load()) return;
    for (const std::atomic<int>& turns : f5_turns)
        if (turns.load() == 0) return;
    if (f5_presses < script.f5_presses) {
        program->engine->SetKey(kKeyF5, ZN_KEYSTATE_PRESSED);
        ++f5_presses;
        return;
    }
    f5_stop.store(true);
    Trace("f5 quit presses=%d", f5_presses);
    program->engine->Quit();
}

struct LateHolder {
    znInterface* engine = nullptr;
    znFont* font = nullptr;
    znBitmap* bitmap = nullptr;
    znSound* sound = nullptr;
    ~LateHolder() {
        if (!engine) return;
        if (font) engine->ReleaseFont(font);
        engine->ReleaseBitmap(bitmap);
        engine->ReleaseSound(sound);
        const bool f = engine->LoadFont("late/f.mft") != nullptr;
        const bool b = engine->LoadBitmap("late/b.png", ZN_CACHE_LOADED) != nullptr;
        const bool s = engine->LoadSound("late/s") != nullptr;
        Trace("late loads font=%d bitmap=%d sound=%d", f, b, s);
    }
};
LateHolder late;

void HoldUntilAfterMain() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&HoldUntilAfterMain), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    late.engine = program->engine;
    late.font = late.engine->LoadFont("late/f.mft");
    late.bitmap = late.engine->LoadBitmap("late/b.png", ZN_CACHE_LOADED);
    late.sound = late.engine->LoadSound("late/s");
}

void StartExitThreads() {
    const std::string& kind = script.exit_threads;
    for (int i = 0; i < ExitThreadCount(); ++i) {
        void* param = reinterpret_cast<void*>(static_cast<intptr_t>(i));
        bool started = true;
        if (kind == "std" || kind == "vertex") {
            std::thread(ExitLoop, i).detach();
        } else if (kind == "fonts") {
            std::thread(ExitFontLoop, i).detach();
        } else if (kind == "fontslots") {
            std::thread(ExitFontSlotLoop, i).detach();
        } else if (kind == "refresh") {
            std::thread(ExitRefreshLoop, i).detach();
        } else if (kind == "frames") {
            std::thread(ExitFrameLoop, i).detach();
        } else if (kind == "pthread") {
            pthread_t thread;
            started = pthread_create(&thread, nullptr, ExitPthread, param) == 0;
            if (started) pthread_detach(thread);
        } else if (kind == "joinable") {
            started = pthread_create(&exit_joinable[i], nullptr, ExitPthread, param) == 0;
        } else if (kind == "engine") {
            started = program->engine->CreateThread("exit", ExitEngineThread, param, 0) != nullptr;
        } else {
            started = false;
        }
        if (!started) Trace("exit thread %d not started", i);
    }
    exit_started.store(1);
}

void StartExitThreadsFromVertices(znVertex*, int, void*) {
    if (exit_started.load() == 0) StartExitThreads();
}

// Main thread, each Update: quits once every exit thread has done its first turns.
void ExitThreadsUpdate() {
    if (exit_started.load() != 1) return;
    for (int i = 0; i < ExitThreadCount(); ++i)
        if (exit_turns[i].load() < kExitTurnsBeforeQuit) return;
    exit_started.store(2);
    Trace("exit threads running %d", ExitThreadCount());
    program->engine->Quit();
}

// The sprites verb.
constexpr int kSpriteSize = 32;
znBitmap* sprite = nullptr;
znBitmap* readback = nullptr;
int sprite_frames = 0;

double ClockMs() {
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The process's CPU time less the calling thread's: on the main thread, the time the other
// threads (the rasteriser's) have worked, whatever else the machine runs.
double OtherThreadsCpuMs() {
    timespec process = {}, thread = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread);
    return static_cast<double>(process.tv_sec - thread.tv_sec) * 1e3 +
           static_cast<double>(process.tv_nsec - thread.tv_nsec) / 1e6;
}

long PeakResidentKb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    long kb = -1;
    char line[256];
    while (kb < 0 && std::fgets(line, sizeof line, status)) std::sscanf(line, "VmHWM: %ld", &kb);
    std::fclose(status);
    return kb;
}

void MakeSprite() {
    znInterface* engine = program->engine;
    sprite = engine->CreateBitmap("sprite", kSpriteSize, kSpriteSize, 0);
    if (!sprite || !sprite->pixels) {
        Trace("sprites not created");
        return;
    }
    const uint32_t argb = 0x80C08040u;  // half transparent: every pixel is blended
    for (int i = 0; i < kSpriteSize * kSpriteSize; ++i) std::memcpy(sprite->pixels + i * 4, &argb, 4);
    sprite->flags |= ZN_BITMAP_HAS_ALPHA;
    engine->RefreshBitmap(sprite);
    readback = engine->CreateBitmap("readback", 4, 4, 1);
}

void DrawSprites() {
    Trace("sprites frame=%d clock_ms=%.3f peak_kb=%ld raster_ms=%.3f", ++sprite_frames, ClockMs(),
          PeakResidentKb(), OtherThreadsCpuMs());
    znInterface* engine = program->engine;
    const znParameters& p = program->parameters;
    if (p.quitting && readback) {
        engine->PushRenderTarget(readback);
        engine->FillRectangle(0, 0, 4, 4);
        engine->PopRenderTarget();
        engine->RefreshBitmap(readback);
        Trace("sprites drawn clock_ms=%.3f raster_ms=%.3f", ClockMs(), OtherThreadsCpuMs());
    }
    for (int i = 0; i < script.sprites && sprite; ++i)
        engine->DrawBitmap(sprite, static_cast<float>(i * 37 % (p.width - kSpriteSize)),
                           static_cast<float>(i * 53 % (p.height - kSpriteSize)));
}

// The shared verb: workers with reference counting get or load, change and release resources
// by the names they all share, holding nothing between rounds. The main thread holds four of
// the shared bitmaps and refreshes them with its own, which it draws with four of the shared
// fonts; it never draws a bitmap a worker may hibernate (drawing takes no lock).
constexpr int kSharedBitmaps = 7, kSharedFonts = 8, kSharedSounds = 4, kSharedMain = 4;
const int kSharedModes[] = {ZN_CACHE_LOADED, ZN_CACHE_PIXELS, ZN_CACHE_PIXELS_AND_LOADED, ZN_CACHE_NOTHING};
std::atomic<bool> shared_stop{false};
std::atomic<int> shared_rounds[kMaxSoakWorkers];
znBitmap* shared_held[kSharedMain] = {};  // main thread only, as the rest below
znBitmap* shared_own[kSharedMain] = {};
znFont* shared_fonts[kSharedMain] = {};
znBitmap* shared_target = nullptr;
int shared_start = 0;
int shared_frame = 0;

std::string SharedName(const char* kind, int index, const char* extension) {
    return std::string("shared/") + kind + std::to_string(index) + extension;
}

void SharedWorker(void* param) {
    const int k = static_cast<int>(reinterpret_cast<intptr_t>(param));
    znInterface* engine = program->engine;
    uint32_t seed = 2463534242u + 7919u * static_cast<uint32_t>(k);
    auto pick = [&seed](int n) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return static_cast<int>(seed % static_cast<uint32_t>(n));
    };
    const std::string saved = "user://saved" + std::to_string(k) + ".mft", created = SharedName("c", k, "");
    for (int rounds = 0; !shared_stop.load(); shared_rounds[k].store(++rounds)) {
        const std::string bitmap = SharedName("b", pick(kSharedBitmaps), ".png");
        znBitmap* b =
            pick(2) ? engine->GetBitmap(bitmap.c_str()) : engine->LoadBitmap(bitmap.c_str(), ZN_CACHE_LOADED);
        engine->SetBitmapCacheMode(b, kSharedModes[pick(4)]);
        engine->RefreshBitmap(b);
        engine->ReleaseBitmap(b);
        const std::string font_name = SharedName("f", pick(kSharedFonts), ".mft");
        if (znFont* f = pick(2) ? engine->GetFont(font_name.c_str()) : engine->LoadFont(font_name.c_str())) {
            engine->GetTextWidth(f, "Shared round %d", rounds);
            if (rounds % 8 == 0) engine->SaveFont(f, saved.c_str());
            engine->RecreateFontAtlas(f);
            engine->ReleaseFont(f);
        }
        if (znSound* s = engine->LoadSound(SharedName("s", pick(kSharedSounds), "").c_str()))
            engine->ReleaseSound(s);
        engine->ReleaseBitmap(engine->CreateBitmap(created.c_str(), 8, 8, 0));
        engine->Sleep(1);
    }
    workers_running.fetch_sub(1);
}

void StartShared() {
    znInterface* engine = program->engine;
    for (int i = 0; i < kSharedMain; ++i) {
        shared_held[i] = engine->LoadBitmap(SharedName("b", i, ".png").c_str(), ZN_CACHE_PIXELS_AND_LOADED);
        shared_own[i] = engine->LoadBitmap(SharedName("m", i, ".png").c_str(), ZN_CACHE_PIXELS_AND_LOADED);
        shared_fonts[i] = engine->GetFont(SharedName("f", i, ".mft").c_str());
    }
    shared_target = engine->CreateBitmap("shared_target", 64, 64, 1);
    shared_start = engine->GetTime();
    for (intptr_t k = 0; k < script.shared_workers && k < kMaxSoakWorkers; ++k) {
        StartCountedWorker("shared", SharedWorker, k);
    }
}

int SharedFewestRounds() {
    int fewest = -1;
    for (int k = 0; k < script.shared_workers && k < kMaxSoakWorkers; ++k)
        if (fewest < 0 || shared_rounds[k].load() < fewest) fewest = shared_rounds[k].load();
    return fewest;
}

// Main thread, each Update: stops the workers once enough is done, and quits once they are.
void SharedUpdate() {
    if (!shared_stop.load()) {
        if (shared_frame >= script.shared_frames && SharedFewestRounds() >= script.shared_rounds &&
            program->engine->GetTime() - shared_start >= script.shared_ms)
            shared_stop.store(true);
        return;
    }
    if (workers_running.load() > 0) return;
    Trace("shared quit frames=%d rounds=%d", shared_frame, SharedFewestRounds());
    script.shared_workers = 0;
    program->engine->Quit();
}

void SharedRender() {
    znInterface* engine = program->engine;
    if (++shared_frame % script.shared_refresh == 0) {
        for (int i = 0; i < kSharedMain; ++i) {
            engine->RefreshBitmap(shared_held[i]);
            engine->RefreshBitmap(shared_own[i]);
        }
        engine->PushRenderTarget(shared_target);
        engine->ClearScreen(0.2f, 0.3f, 0.4f);
        engine->FillRectangle(4, 4, 20, 20);
        engine->PopRenderTarget();
    }
    engine->DrawBitmap(shared_target, 200, 100);
    for (int i = 0; i < kSharedMain; ++i) {
        if (shared_own[i]) engine->DrawBitmap(shared_own[i], 20.0f + 40 * i, 60);
        if (shared_fonts[i]) engine->DrawText(shared_fonts[i], 10, 100.0f + 20 * i, "Main %d", i);
    }
}

bool Init() {
    TraceIdentity("init");
    const znParameters& p = program->parameters;
    Trace("init command_line=\"%s\" developer_mode=%d locale=%s", p.command_line ? p.command_line : "(null)",
          p.developer_mode, p.locale ? p.locale : "(null)");
    for (int i = 0; i < script.threads; ++i) StartCountedWorker("worker", Worker, 0);
    if (script.busy_worker && !program->engine->CreateThread("busy", BusyWorker, nullptr, 0))
        Trace("busy worker not started");
    if (script.own_threads) StartOwnThreads();
    if (script.files) ExerciseFiles();
    if (!script.extensions.empty()) {
        Trace("locale %s", program->parameters.locale ? program->parameters.locale : "(null)");
        for (const std::string& call : script.extensions) {
            size_t colon = call.find(':');
            std::string name = call.substr(0, colon);
            std::string argument = colon == std::string::npos ? "" : call.substr(colon + 1);
            const char* answer = program->engine->Extension(
                name.c_str(), colon == std::string::npos ? nullptr : argument.c_str());
            Trace("extension %s %s answer=%s", name.c_str(),
                  colon == std::string::npos ? "(null)" : argument.c_str(), answer ? answer : "(null)");
        }
    }
    if (!script.http_url.empty()) ExerciseHttp();
    if (!script.sound.empty()) {
        znSound* sound = program->engine->LoadSound(script.sound.c_str());
        Trace("sound voice=%d", program->engine->PlaySound(sound, script.sound_volume, 0.0f, 1.0f));
    }
    if (!script.bitmap.empty()) Track(0, script.bitmap.c_str());
    if (!script.save.empty()) SaveNoise();
    if (!script.font.empty()) {
        font = program->engine->GetFont(script.font.c_str());
        Trace("font %s height=%d glyphs=%d utf8=%d", script.font.c_str(), font ? font->height : -1,
              font ? font->glyph_count : -1, font ? font->utf8 : -1);
    }
    if (script.worker_bitmaps > 0) StartCountedWorker("bitmaps", BitmapWorker, 0);
    if (script.soak_workers > 0) StartSoak();
    if (script.exit_threads == "fonts") {
        exit_fonts[0] = program->engine->GetFont("exit/held8.mft");
        exit_fonts[1] = program->engine->GetFont("exit/heldu.mft");
    } else if (script.exit_threads == "fontslots") {
        exit_fonts[0] = program->engine->GetFont("exit/held8.mft");
    } else if (script.exit_threads == "refresh") {
        exit_bitmaps[0] = program->engine->GetBitmap("exit/b0.png");
        exit_bitmaps[1] = program->engine->GetBitmap(script.exit_url.c_str());
    } else if (script.exit_threads == "frames") {
        exit_sequence = program->engine->GetBitmap("exit/q-*.png");
    }
    if (!script.exit_threads.empty() && script.exit_threads != "vertex") StartExitThreads();
    if (script.sprites > 0) MakeSprite();
    if (script.f5_presses > 0) StartF5Workers();
    if (script.late_loads) HoldUntilAfterMain();
    if (script.shared_workers > 0) StartShared();
    return !script.init_fails;
}

void Exit() {
    Trace("exit workers_running=%d", workers_running.load());
}

void Update(float seconds) {
    ++updates;
    Trace("update %.3f", seconds);
    TraceReadyBitmaps();
    if (script.soak_workers > 0) SoakUpdate();
    if (script.reinit_every > 0) ReinitUpdate();
    if (!script.exit_threads.empty()) ExitThreadsUpdate();
    if (script.f5_presses > 0) F5Update();
    if (script.shared_workers > 0) SharedUpdate();
    if (script.popup_at > 0 && updates == script.popup_at) {
        Trace("popup %d", script.popup_at);
        Trace("popup answer=%d", program->engine->Popup(3, "Popup of update %d", script.popup_at));
    }
    if (script.quit_at > 0 && updates == script.quit_at) {
        Trace("quit");
        program->engine->Quit();
    }
}

void Render(float seconds) {
    Trace("render %.3f", seconds);
    if (script.exit_threads == "vertex" && exit_started.load() == 0) {
        program->engine->PushVertexCallback(StartExitThreadsFromVertices, nullptr);
        program->engine->FillRectangle(0, 0, 4, 4);
        program->engine->PopVertexCallback();
    }
    if (script.reinit_every > 0) ReinitRender();
    if (!script.text.empty()) {
        static bool traced = false;
        const float width = program->engine->DrawText(font, 10, 10, "%s", script.text.c_str());
        if (!traced) Trace("text width=%.0f", width);
        traced = true;
    }
    if (script.sprites > 0) DrawSprites();
    if (shared_target) SharedRender();
}

int Event(znEvent event) {
    switch (event.type) {
        case ZN_EVENT_CHARACTER:
            Trace("event 1 character=%d", event.ch.character);
            break;
        case ZN_EVENT_POINTER_MOVE:
        case ZN_EVENT_MOUSE_WHEEL:
        case ZN_EVENT_POINTER_UP:
        case ZN_EVENT_POINTER_DOWN:
            Trace("event %u pointer=%d x=%d y=%d button=%d wheel=%d prev=%d,%d", event.type,
                  event.pointer.index, event.pointer.x, event.pointer.y, event.pointer.button,
                  event.pointer.wheel, event.pointer.prev_x, event.pointer.prev_y);
            break;
        case ZN_EVENT_CONSOLE_COMMAND:
            Trace("event 7 command=%s", event.console.command ? event.console.command : "(null)");
            break;
        case ZN_EVENT_KEY_DOWN:
        case ZN_EVENT_KEY_UP:
            Trace("event %u key=%d", event.type, event.key.code);
            break;
        case ZN_EVENT_ACTIVATION:
            Trace("event 10 lost=%d", event.activation.lost);
            break;
        case ZN_EVENT_REINITIALIZE:
            Trace("event 11 after=%d", event.reinit.after);
            break;
        case ZN_EVENT_DISPLAY_CHANGED:
            Trace("event 12 width=%d height=%d", event.display.width, event.display.height);
            break;
        case ZN_EVENT_CLOSE:
            Trace("event 13 answer=%d", script.close_answer);
            return script.close_answer;
        case ZN_EVENT_RENDER_TARGET_LOST:
            Trace("event 17 bitmap=%p", (void*)event.render_target.bitmap);
            break;
        case ZN_EVENT_PARAMETER_CHECK:
            Trace("event 18 engine=%s",
                  event.parameter_check.engine && event.parameter_check.engine == program->engine ? "table"
                                                                                                  : "other");
            TraceIdentity("bound");
            break;
        case ZN_EVENT_MESSAGE:
            Trace("event 63 name=%s path=%s position=%s", event.message.name ? event.message.name : "(null)",
                  event.message.path ? event.message.path : "(null)",
                  event.message.position ? event.message.position : "(null)");
            break;
        default:
            Trace("event %u", event.type);
            break;
    }
    return 0;
}

// Fills the table from the defaults and the script.
[[maybe_unused]] void Fill(znProgram* table) {
    std::memset(table, 0, sizeof(*table));
    table->interface_version = ZN_TEST_VERSION;
    CopyField(table->id, sizeof(table->id), "zanth.test");
    CopyField(table->title, sizeof(table->title), "Zanth Test Program");
    CopyField(table->version, sizeof(table->version), "1.0.0");
    CopyField(table->developer_name, sizeof(table->developer_name), "Tavrik Test");
    table->parameters.width = 800;
    table->parameters.height = 600;
    table->parameters.windowed = 1;
    table->Init = Init;
    table->Exit = Exit;
    table->Update = Update;
    table->Render = Render;
    table->Event = Event;

    const char* text = std::getenv("ZN_TEST_SCRIPT");
    std::string all = text ? text : "";
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        std::string item = all.substr(start, end - start);
        start = end + 1;
        size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        std::string key = item.substr(0, eq);
        std::string value = item.substr(eq + 1);
        int number = std::atoi(value.c_str());
        if (key == "width")
            table->parameters.width = number;
        else if (key == "height")
            table->parameters.height = number;
        else if (key == "windowed")
            table->parameters.windowed = (uint8_t)number;
        else if (key == "single_instance")
            table->parameters.single_instance = (uint8_t)number;
        else if (key == "ref_counted")
            table->parameters.ref_counted_resources = (uint8_t)number;
        else if (key == "id")
            CopyField(table->id, sizeof(table->id), value);
        else if (key == "title")
            CopyField(table->title, sizeof(table->title), value);
        else if (key == "init")
            script.init_fails = value == "false";
        else if (key == "files")
            script.files = number != 0;
        else if (key == "http")
            script.http_url = value;
        else if (key == "sound")
            script.sound = value;
        else if (key == "sound_volume")
            script.sound_volume = static_cast<float>(std::atof(value.c_str()));
        else if (key == "close")
            script.close_answer = number;
        else if (key == "quit_at")
            script.quit_at = number;
        else if (key == "threads")
            script.threads = number;
        else if (key == "thread_ms")
            script.thread_ms = number;
        else if (key == "bitmap")
            script.bitmap = value;
        else if (key == "worker_bitmaps")
            script.worker_bitmaps = number;
        else if (key == "busy_worker")
            script.busy_worker = number != 0;
        else if (key == "own_threads")
            script.own_threads = number != 0;
        else if (key == "extension")
            script.extensions.push_back(value);
        else if (key == "save")
            script.save = value;
        else if (key == "font")
            script.font = value;
        else if (key == "text")
            script.text = value;
        else if (key == "soak")
            script.soak_workers = number;
        else if (key == "soak_frames")
            script.soak_frames = number;
        else if (key == "soak_rounds")
            script.soak_rounds = number;
        else if (key == "soak_fonts")
            script.soak_fonts = number != 0;
        else if (key == "reinit")
            script.reinit_every = number;
        else if (key == "exit_threads")
            script.exit_threads = value;
        else if (key == "exit_thread_count")
            script.exit_thread_count = number;
        else if (key == "exit_url")
            script.exit_url = value;
        else if (key == "sprites")
            script.sprites = number;
        else if (key == "popup_at")
            script.popup_at = number;
        else if (key == "f5")
            script.f5_presses = number;
        else if (key == "late_loads")
            script.late_loads = number != 0;
        else if (key == "shared")
            script.shared_workers = number;
        else if (key == "shared_frames")
            script.shared_frames = number;
        else if (key == "shared_rounds")
            script.shared_rounds = number;
        else if (key == "shared_ms")
            script.shared_ms = number;
        else if (key == "shared_refresh")
            script.shared_refresh = number > 0 ? number : 1;
        else
            Trace("script: unknown key '%s'", key.c_str());
    }
}

}  // namespace

#if ZN_TEST_EXPORT_PROGRAM_INTERFACE
ZN_PROGRAM_EXPORT bool ZN_GetProgramInterface(znProgram* table, int version) {
    Trace("bind ZN_GetProgramInterface version=%d", version);
#if ZN_TEST_PROGRAM_INTERFACE_FAILS
    (void)table;
    return false;
#else
    Fill(table);
    program = table;
    return true;
#endif
}
#endif

#if ZN_TEST_EXPORT_GET_INTERFACE
ZN_PROGRAM_EXPORT znProgram* ZN_GetInterface(void) {
    Trace("bind ZN_GetInterface");
#if ZN_TEST_GET_INTERFACE_NULL
    return nullptr;
#else
    static znProgram own;
    Fill(&own);
    program = &own;
    return program;
#endif
}
#endif
