// Renderer start with roll-back to the last working mode, renderer shutdown, resolution
// choice from the configured list, the test whether a size may be used, and the program's
// request to re-initialise the video mode. Main thread only.
#include "render/render_start.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bitmap/bitmap.h"
#include "core/core.h"
#include "font/font.h"
#include "platform/platform.h"
#include "render/draw_internal.h"
#include "render/render.h"
#include "render/render_imp.h"
#include "render/render_internal.h"

// The mode the renderer was last started with; Initialize receives it and may rewrite its size,
// and ZNI_RendererInit restores it on roll-back.
znParameters zn_video_mode;
znScreenInfo zn_screen;

namespace {

// The aspect pass reads at most 64 list entries; the fallback pass reads at most 32.
constexpr int kAspectEntries = 64;
// Side limit used when the renderer reports none, that is when GetLargestRenderTargetSize returns
// 0 as the base class does.
constexpr int32_t kLargestWindow = 16384;
constexpr int kFallbackEntries = 32;

// A feature counts when it is named in either the general or the variant feature list.
bool HasFeature(const char* name) {
    return ListContainsWord(zn_shared.features, name) || ListContainsWord(zn_shared.variant_features, name);
}

// Decimal digits at text after any blanks ("1280x720, 1920x1080" reads both entries);
// saturates at INT_MAX rather than overflowing.
int32_t ParseNumber(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    // Accumulated in 64 bits so the clamp sees the overflow: "99999999999" yields INT_MAX, and
    // text with no digits yields 0.
    int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text - '0');
        if (value > INT_MAX) value = INT_MAX;
        ++text;
    }
    return static_cast<int32_t>(value);
}

// A size text "WxH": the numbers before and after the 'x' (0 when missing).
void ParseSize(const char* text, int32_t* width, int32_t* height) {
    *width = ParseNumber(text);
    // Height is read after the first 'x': "1280x720" gives 1280 and 720, and "800" gives 800 and
    // 0.
    const char* x = std::strchr(text, 'x');
    *height = x ? ParseNumber(x + 1) : 0;
}

// A list entry the device cannot draw is passed over like one that does not parse.
bool SkipTooLarge(int32_t width, int32_t height) {
    // Sizes of 0 or below are not reported here; callers reject them themselves.
    if (width <= 0 || height <= 0 || ZNI_SizeFitsDevice(width, height)) return false;
    ZNI_DrawLog(ZN_LOG_WARNING, "Resolution %dx%d is larger than the device can draw (%d); skipped.", width,
                height, ZNI_LargestDrawableSize());
    return true;
}

int64_t Area(int32_t width, int32_t height) {
    return static_cast<int64_t>(width) * height;
}

void SetPendingSize(int32_t width, int32_t height) {
    zn_render.pending.width = width;
    zn_render.pending.height = height;
}

// The typical size of the forced variant's platform and size class ("ANDROID/SMALL").
void ForcedVariantSize(int32_t* width, int32_t* height) {
    // Called only while force_variant is set. Text before the first '/' is the platform, cut to 63
    // characters, and the rest is the size class, which is null when there is no slash.
    const char* variant = zn_render.force_variant;
    char platform[64] = {};
    const char* slash = std::strchr(variant, '/');
    size_t length = slash ? static_cast<size_t>(slash - variant) : std::strlen(variant);
    if (length >= sizeof(platform)) length = sizeof(platform) - 1;
    std::memcpy(platform, variant, length);
    const char* size_class = slash ? slash + 1 : nullptr;
    ParseSize(DefaultResolutionText(PlatformIdFromName(platform), SizeClassFromName(size_class)), width,
              height);
}

// Starts the renderer on the active mode; false when Initialize fails.
bool TryInitialize() {
    // Engine, core state and the active mode go to the renderer; after a failure zn_video_mode
    // holds whatever Initialize left in it.
    return zn_shared.renderer->Initialize(zn_shared.engine, &zn_core, &zn_video_mode);
}

// Steps after a successful start: buffers, flags, depth and perspective, then every bitmap
// and font gets its GPU data back.
void FinishRendererStart() {
    znInterface* engine = zn_shared.engine;
    RendererImplementation* renderer = zn_shared.renderer;
    znProgram* program = zn_shared.program;
    ZNI_DrawLog(ZN_LOG_SYSTEM, "Renderer Initialization done.");
    ZNI_CreateBatchBuffers();
    // Programs see renderer_ready from here on, before the GPU data below is rebuilt; the engine's
    // own flag is set only at the end.
    if (program) program->parameters.renderer_ready = 1;
    // Workers decode images in this order at any time, a re-initialisation included: it is
    // written only when the renderer asks for another, so it never changes under a decode.
    const uint8_t bgr = renderer->UsesBGRPixelOrder() != 0;
    if (zn_render.bgr_pixel_order != bgr) zn_render.bgr_pixel_order = bgr;
    // Read on every start, since another renderer may take the other vertex colour order.
    zn_render.bgr_vertex_colors = renderer->UsesBGRVertexColors() != 0;
    // Depth and perspective are kept in zn_render and pushed to the new device through the engine.
    ZNI_CallEngine(engine, &znInterface::SetDepth, zn_render.draw_depth);
    ZNI_CallEngine(engine, &znInterface::SetPerspective, zn_render.perspective_near,
                   zn_render.perspective_distance, zn_render.perspective_far);

    // Walks every used pool record; empty records and names starting with '!' get nothing here.
    for (int32_t i = 0; i < zn_bitmap_pool_used; ++i) {
        znBitmap* b = &zn_bitmap_pool[i];
        if (!b->name || b->name[0] == '!') continue;
        // With reference-counted resources, bitmaps that nobody holds are left without a texture.
        if (program && program->parameters.ref_counted_resources && b->ref_count <= 0) continue;
        bool queued = false;
        {
            // The queue lock is held only for this question; a bitmap already queued is left to
            // the queue.
            ZNI_ScopedLock queue(ZN_LOCK_RESOURCE_QUEUE);
            queued = ZNI_IsBitmapQueuedForUpload(b);
        }
        if (queued) {
            ZNI_DrawLog(ZN_LOG_INFO, "Bitmap '%s' already queued for upload.", b->name);
            continue;
        }
        // A render target has its texture made again through CreateRenderTargetTexture, and the
        // program gets a lost event for it.
        if (ZNI_LoadBitmapFlags(b) & ZN_BITMAP_RENDER_TARGET) {
            renderer->CreateRenderTargetTexture(b);
            if (program && program->Event) {
                znEvent event = {};
                event.type = ZN_EVENT_RENDER_TARGET_LOST;
                event.render_target.bitmap = b;
                program->Event(event);
            }
        } else {
            // -1 makes the cache-mode call rebuild everything the former mode keeps.
            int former = b->cache_mode;
            b->cache_mode = -1;
            ZNI_CallEngine(engine, &znInterface::SetBitmapCacheMode, b, former);
        }
        ZNI_CallEngine(engine, &znInterface::SetBitmapFrame, b, 0);
    }

    // Each font in use rebuilds its atlas through the engine, and after that the shared glyphs are
    // uploaded.
    for (int32_t i = 0; i < ZN_MAX_FONTS; ++i) {
        znFont* font = ZNI_GetFontInUse(i);
        if (font) ZNI_CallEngine(engine, &znInterface::RecreateFontAtlas, font);
    }
    ZNI_UploadGlobalFontGlyphs();
    // Set last: ZNI_RendererInit reads it to shut a started renderer down before starting again.
    zn_render.renderer_ready = 1;
}

}  // namespace

// ------------------------------------------------------------------ start and shutdown

bool ZNI_RendererInit() {
    // Each pass tries the pending mode and then the roll-back mode. With both failing, the count
    // reaches 1, then 2, then 3, and the third pass gives up. The count is reset only when the
    // pending mode starts.
    for (;;) {
        if (!zn_shared.renderer) {
            ZNI_DrawLog(ZN_LOG_INFO, "Renderer doesn't exist, can't continue with init.");
            return false;
        }
        if (zn_render.renderer_ready) {
            ZNI_DrawLog(ZN_LOG_INFO, "Renderer in ready state, shutting it down before new init.");
            ZNI_RendererShutdown();
        }
        const znParameters rollback = zn_video_mode;
        zn_render.renderer_ready = 0;

        const znParameters& pending = zn_render.pending;
        zn_video_mode.width = pending.width;
        zn_video_mode.height = pending.height;
        uint8_t windowed = pending.windowed;
        // Fullscreen below 640x480 is never attempted, and a forced variant always runs windowed;
        // any windowed value other than 1 is then stored as 0.
        if (windowed != 1 && (pending.width < 640 || pending.height < 480)) windowed = 1;
        if (zn_render.force_variant) windowed = 1;
        zn_video_mode.windowed = windowed == 1 ? 1 : 0;

        ZNI_DrawLog(ZN_LOG_SYSTEM, "Renderer Initializing: %dx%d %s..", pending.width, pending.height,
                    zn_video_mode.windowed ? "windowed" : "fullscreen");
        if (TryInitialize()) {
            zn_render.renderer_start_failures = 0;
            FinishRendererStart();
            return true;
        }

        ++zn_render.renderer_start_failures;
        // Checked after the failure: when the failed mode equals the roll-back mode, rolling back
        // would only repeat the same start.
        const bool same_as_rollback = zn_video_mode.width == rollback.width &&
                                      zn_video_mode.height == rollback.height &&
                                      zn_video_mode.windowed == rollback.windowed;
        if (zn_render.renderer_start_failures > 2 || same_as_rollback) {
            znInterface* engine = zn_shared.engine;
            ZNI_CallEngine(engine, &znInterface::Popup, ZN_POPUP_ERROR,
                           "Unable to initialize the renderer.\n\nPlease try updating your "
                           "display adapter drivers and rebooting.");
            return false;
        }
        // The former mode becomes active again; if it starts, the renderer runs in that mode.
        zn_video_mode = rollback;
        ZNI_DrawLog(ZN_LOG_SYSTEM, "Rolling back parms..");
        if (TryInitialize()) {
            FinishRendererStart();
            return true;
        }
        // Try the pending mode again, with the rolled-back mode as the new roll-back point.
    }
}

void ZNI_RendererShutdown() {
    ZNI_DrawLog(ZN_LOG_SYSTEM, "Zanth RendImp Shutdown.");
    if (!zn_shared.renderer) return;
    // Bitmap, font and glyph textures are released while the device still exists; Shutdown of the
    // device comes last.
    ZNI_FreeBitmapGpuData();
    ZNI_FreeFontGpuData();
    ZNI_FreeGlobalFontGlyphs();
    // After the walks: a worker may let go of a texture while they run (a font's full release
    // holds GET_FONT alone, a cache-mode change GET_BITMAP only for its first look) and queue
    // its block, and once a walk has passed a record nothing can give it a texture of this
    // device again. A block left on the queue would keep the device alive past its shutdown.
    ZNI_FreeQueuedBitmapReleases();
    ZNI_FreeBatchBuffers();
    zn_shared.renderer->Shutdown();
    // Cleared so the next ZNI_RendererInit does not shut down again.
    zn_render.renderer_ready = 0;
}

void RestorePendingVideoMode() {
    // Puts the active mode back into the pending request; does nothing without a program.
    if (!zn_shared.program) return;
    zn_render.pending.width = zn_video_mode.width;
    zn_render.pending.height = zn_video_mode.height;
    zn_render.pending.windowed = zn_video_mode.windowed;
}

void ZNI_TakeBootVideoMode() {
    zn_render.boot_width = zn_render.pending.width;
    zn_render.boot_height = zn_render.pending.height;
    zn_render.boot_windowed = zn_render.pending.windowed;
}

// ------------------------------------------------------------------ resolution choice

int32_t ZNI_LargestDrawableSize() {
    // Example: a renderer reporting 8192 limits each side to 8192, while a report of 0, or no
    // renderer at all, gives 16384.
    const int32_t limit = zn_shared.renderer ? zn_shared.renderer->GetLargestRenderTargetSize() : 0;
    return limit > 0 ? limit : kLargestWindow;
}

bool ZNI_SizeFitsDevice(int64_t width, int64_t height) {
    const int64_t limit = ZNI_LargestDrawableSize();
    // Each side is compared with the limit on its own, so 8192x8192 fits a limit of 8192 while
    // 8193x1 does not.
    return width > 0 && height > 0 && width <= limit && height <= limit;
}

bool IsResolutionAllowed(int32_t width, int32_t height, bool windowed) {
    // A size below 1 (a program's request can carry one) never makes a usable window.
    if (width <= 0 || height <= 0) return false;
    if (!ZNI_SizeFitsDevice(width, height)) {
        ZNI_DrawLog(ZN_LOG_WARNING, "Resolution %dx%d is larger than the device can draw (%d).", width,
                    height, ZNI_LargestDrawableSize());
        return false;
    }
    // A forced variant accepts any size that fits the device, and a forced size accepts exactly
    // itself, before any desktop or renderer check.
    if (zn_render.force_variant) return true;
    if (zn_render.resolution_forced && width == zn_render.force_width && height == zn_render.force_height)
        return true;
    const int32_t desktop_w = zn_screen.desktop_width;
    const int32_t desktop_h = zn_screen.desktop_height;
    // Windowed with a known desktop: the desktop size itself is allowed, and any other window must
    // leave 50 pixels of width and 70 of height free, so on 1920x1080 it can be at most 1870x1010.
    if (windowed && desktop_w > 0) {
        if (width == desktop_w && height == desktop_h) return true;
        return static_cast<int64_t>(width) <= static_cast<int64_t>(desktop_w) - 50 &&
               static_cast<int64_t>(height) <= static_cast<int64_t>(desktop_h) - 70;
    }
    // Fullscreen at the desktop size skips the renderer; every other fullscreen size, and windowed
    // sizes with an unknown desktop, go to IsResolutionSupported.
    if (!windowed && width == desktop_w && height == desktop_h) return true;
    if (!zn_shared.renderer || !zn_shared.renderer->IsResolutionSupported(width, height)) return false;
    ZNI_DrawLog(ZN_LOG_SYSTEM, "Requested resolution %dx%d (windowed=%d) is supported.", width, height,
                windowed ? 1 : 0);
    return true;
}

bool ZNI_SelectOptimalResolution(bool windowed, bool forcing) {
    const char* list = zn_render.resolutions;
    if (!list) return false;
    const int32_t desktop_w = zn_screen.desktop_width;
    const int32_t desktop_h = zn_screen.desktop_height;
    ZNI_DrawLog(ZN_LOG_INFO, "Selecting optimal resolution for %s %s.", windowed ? "windowed" : "fullscreen",
                forcing ? "(forcing)" : "");
    ZNI_DrawLog(ZN_LOG_INFO, "Desktop size %dx%d.", desktop_w, desktop_h);

    // The windowed choice is written to the request even when no size is found.
    zn_render.pending.windowed = windowed ? 1 : 0;
    if (zn_render.force_variant) forcing = true;

    if (zn_render.resolution_forced) {
        ZNI_DrawLog(ZN_LOG_INFO, "Selected %dx%d. (forced)", zn_render.force_width, zn_render.force_height);
        SetPendingSize(zn_render.force_width, zn_render.force_height);
        return true;
    }

    char entry[ZN_ITEM_BUFFER_SIZE];
    if (!forcing && desktop_w > 0 && desktop_h > 0) {
        const float desktop_aspect = static_cast<float>(desktop_w) / static_cast<float>(desktop_h);
        int best = -1;
        float best_aspect = 10000.0f;
        int32_t best_w = 0, best_h = 0;
        bool first = true;
        // The first usable entry is always a candidate; a later one replaces the best only if its
        // aspect is closer to the desktop's and differs from the best by more than 0.03. Example:
        // on 1920x1080 (1.78), "1024x768,1280x720" moves from 1.33 to 1.78.
        for (int i = 0; i < kAspectEntries; ++i) {
            if (!GetDelimitedItem(list, ",", entry, sizeof(entry), i)) break;
            int32_t w, h;
            if (entry[0] == '*') {
                w = zn_screen.width;
                h = zn_screen.height;
            } else {
                ParseSize(entry, &w, &h);
            }
            // Unparsed and too-large entries are skipped before first is cleared, so they never
            // count as the first entry.
            if (w <= 0 || h <= 0 || SkipTooLarge(w, h)) continue;
            const float aspect = static_cast<float>(w) / static_cast<float>(h);
            const bool candidate =
                first || (std::fabs(aspect - desktop_aspect) < std::fabs(best_aspect - desktop_aspect) &&
                          std::fabs(best_aspect - aspect) > 0.03f);
            // first is cleared even when the first entry is not allowed; best_aspect then still
            // holds 10000, so any later entry counts as closer.
            first = false;
            if (candidate && IsResolutionAllowed(w, h, windowed)) {
                best = i;
                best_aspect = aspect;
                best_w = w;
                best_h = h;
            }
        }
        if (best >= 0) {
            SetPendingSize(best_w, best_h);
            ZNI_DrawLog(ZN_LOG_INFO, "Closest supported aspect ratio is %dx%d (aspect %.2f vs desktop %.2f)",
                        best_w, best_h, static_cast<double>(best_aspect),
                        static_cast<double>(desktop_aspect));
            return true;
        }
    }

    ZNI_DrawLog(ZN_LOG_INFO, "Trying to find any resolution.");
    bool have_smallest = false;
    int32_t smallest_w = 0, smallest_h = 0;
    // Fallback pass: entries are tried in list order and the first allowed one wins; when forcing,
    // any entry with a size wins without the test.
    for (int i = 0; i < kFallbackEntries; ++i) {
        if (!GetDelimitedItem(list, ",", entry, sizeof(entry), i)) break;
        int32_t w, h;
        if (entry[0] == '*') {
            w = zn_screen.width;
            h = zn_screen.height;
            // Without a known screen size, the '*' entry takes the forced variant's typical size
            // and then the bound program's reference size, until both sides are positive.
            if (w <= 0 || h <= 0) {
                if (zn_render.force_variant) ForcedVariantSize(&w, &h);
                if ((w <= 0 || h <= 0) && zn_shared.bound_program) {
                    w = zn_shared.bound_program->parameters.reference_width;
                    h = zn_shared.bound_program->parameters.reference_height;
                }
                ZNI_DrawLog(ZN_LOG_INFO,
                            "Device screen size not set. Using typical fallback resolution %dx%d.", w, h);
            }
        } else {
            ParseSize(entry, &w, &h);
        }
        if (SkipTooLarge(w, h)) continue;
        if (w > 0 && h > 0 && (!have_smallest || Area(w, h) < Area(smallest_w, smallest_h))) {
            have_smallest = true;
            smallest_w = w;
            smallest_h = h;
        }
        // Forcing never picks an entry without a size.
        if ((forcing && w > 0 && h > 0) || IsResolutionAllowed(w, h, windowed)) {
            ZNI_DrawLog(ZN_LOG_INFO, "Selected resolution %dx%d.", w, h);
            SetPendingSize(w, h);
            return true;
        }
    }

    if (!windowed && desktop_w > 0 && desktop_h > 0 && IsResolutionAllowed(desktop_w, desktop_h, false)) {
        ZNI_DrawLog(ZN_LOG_INFO, "Selecting desktop resolution for fullscreen.");
        SetPendingSize(desktop_w, desktop_h);
        return true;
    }

    ZNI_DrawLog(ZN_LOG_INFO, "Trying to select the smallest possible resolution.");
    // Without any sized entry the pending size keeps the program's own: a 0 x 0 window helps
    // nobody.
    if (windowed && desktop_w > 0 && desktop_h > 0 && have_smallest) {
        SetPendingSize(smallest_w, smallest_h);
        return true;
    }
    ZNI_DrawLog(ZN_LOG_WARNING, "No resolution found in ZNI_SelectOptimalResolution!");
    return false;
}

// ------------------------------------------------------------------ re-initialisation request

bool ZN_ReinitializeWithParameters(znParameters parameters) {
    if (!zn_shared.program || !zn_shared.renderer) return false;
    // With a forced resolution the request always becomes windowed, and its size becomes the
    // forced one unless every resolution is allowed.
    if (zn_render.resolution_forced) {
        if (!zn_render.allow_all_resolutions) {
            parameters.width = zn_render.force_width;
            parameters.height = zn_render.force_height;
            ZNI_DrawLog(ZN_LOG_WARNING,
                        "ReinitializeWithParameters - Forcing resolution to %dx%d based on developer.xml.",
                        parameters.width, parameters.height);
        }
        ZNI_DrawLog(
            ZN_LOG_WARNING,
            "ReinitializeWithParameters - Forcing screen mode to windowed because force_resolution is set in "
            "developer.xml.");
        parameters.windowed = 1;
    }
    znParameters& pending = zn_render.pending;
    // The request replaces the pending mode before any check; refuse puts the active mode back
    // into it.
    pending = parameters;
    ZNI_DrawLog(ZN_LOG_SYSTEM, "Attempting to reinitialize with parameters: %dx%d windowed=%d", pending.width,
                pending.height, pending.windowed);

    if (pending.windowed && zn_render.allow_all_resolutions) {
        ZNI_DrawLog(ZN_LOG_SYSTEM, "Allowing all resolutions.");
        zn_render.reinit_pending = 1;
        return true;
    }
    auto refuse = [&]() {
        RestorePendingVideoMode();
        zn_render.reinit_pending = 0;
        return false;
    };
    // A zero side asks the list for a size; the result is not checked here, because the tests
    // below catch a failure.
    if (pending.width == 0 || pending.height == 0) ZNI_SelectOptimalResolution(pending.windowed != 0, false);
    // Without the FREE_RESOLUTION feature the requested size is always replaced by the list's
    // choice, and finding no choice refuses the request.
    if (!HasFeature("FREE_RESOLUTION") && !ZNI_SelectOptimalResolution(pending.windowed != 0, false))
        return refuse();
    ZNI_DrawLog(ZN_LOG_INFO, "Selected resolution %dx%d", pending.width, pending.height);

    // A size that is not allowed is tried again as windowed from the list; if that still fails,
    // the request is refused.
    if (!IsResolutionAllowed(pending.width, pending.height, pending.windowed != 0)) {
        ZNI_DrawLog(ZN_LOG_INFO, "Resolution %dx%d not available.", pending.width, pending.height);
        pending.windowed = 1;
        ZNI_SelectOptimalResolution(true, false);
        if (!IsResolutionAllowed(pending.width, pending.height, true)) {
            ZNI_DrawLog(ZN_LOG_WARNING, "Requested resolution %dx%d (windowed=%d) not available.",
                        pending.width, pending.height, pending.windowed);
            return refuse();
        }
    }
    ZNI_DrawLog(ZN_LOG_INFO, "Resolution %dx%d is supported by device.", pending.width, pending.height);
    // Accepted: the pending mode is flagged for use, and nothing restarts in this function.
    zn_render.reinit_pending = 1;
    return true;
}
