// Bitmap sequences: the ".bms" writer and reader (field by field, little-endian), RLE images,
// numbered-frame loading, duplicate-frame removal, and building a sequence by name with its
// manifest settings and save path. Everything read from a file is checked before it is
// allocated or used, and the bitmap changes only once the whole file was read.
#include "bitmap/bitmap_sequence.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_loader.h"
#include "bitmap/bitmap_pool.h"
#include "core/core.h"
#include "fs/fs.h"
#include "render/render.h"

namespace {

constexpr int kRunBytes = 5;
constexpr int kMaxRun = 255;
constexpr int kTagSize = 8;
constexpr int kMaxFrameNumber = 999;
constexpr int kMaxPathSize = 260;
constexpr float kDefaultFrameRate = 30.0f;

// ---- Little-endian fields ------------------------------------------------------------------

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

float BitsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

bool Write(FILE* file, const void* data, size_t size) {
    return std::fwrite(data, 1, size, file) == size;
}

bool WriteU32(FILE* file, uint32_t v) {
    uint8_t bytes[4];
    PutU32(bytes, v);
    return Write(file, bytes, 4);
}

bool WriteTag(FILE* file, const char* tag, size_t size) {
    char bytes[kTagSize] = {};
    std::strncpy(bytes, tag, size);
    return Write(file, bytes, size);
}

// Reads an engine file, counting what is left of it; any short read clears ok for good.
struct FileReader {
    znFileHandle* file;
    int64_t left;
    bool ok = true;

    explicit FileReader(znFileHandle* f) : file(f) {
        const int64_t size = f->size;
        const int64_t at = ZNI_EngineTellFile(f);
        left = size > at ? size - at : 0;
    }

    bool Read(void* data, int64_t size) {
        if (!ok || size < 0 || size > left || ZNI_EngineReadFile(data, static_cast<int>(size), file) != size)
            ok = false;
        else
            left -= size;
        return ok;
    }

    uint32_t U32() {
        uint8_t bytes[4] = {};
        return Read(bytes, 4) ? GetU32(bytes) : 0;
    }
};

// ---- Records -------------------------------------------------------------------------------

// Frees the texture the record owns: at once on the renderer thread, else by the next frame.
void DropTexture(znBitmap* r) {
    if (!r || !r->hw.loaded) return;
    if (ZNI_IsOffRendererThread()) {
        ZNI_LockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
        ZNI_QueueBitmapHardwareDataRelease(r);
        ZNI_UnlockNamedLock(ZN_LOCK_RESOURCE_QUEUE);
    } else {
        ZNI_CallRendererToFreeBitmap(&r->hw);
    }
}

// Before the frames or the atlas are replaced: their textures go (also when the bitmap still
// waits in the upload queue), and no block of the bitmap names one afterwards.
void DropSequenceTextures(znBitmap* b) {
    const bool sequence = b->atlas || (b->frames && b->frame_count > 0);
    if (!sequence) {
        DropTexture(b);  // a plain bitmap's own texture
        return;
    }
    DropTexture(b->atlas);
    for (int32_t i = 0; b->frames && i < b->frame_count; ++i) {
        znBitmap* f = &b->frames[i];
        if (!b->atlas && !f->same_as) DropTexture(f);
        f->hw.loaded = 0;
        f->hw.texture = nullptr;  // borrowed from the atlas or an equal frame
    }
    b->hw = znBitmapHardwareData{};  // a copy of a frame's block
}

// An atlas record (calloc'ed) with everything it holds.
void FreeAtlasRecord(znBitmap* atlas) {
    if (!atlas) return;
    ZNI_FreeBitmapFrames(atlas);
    ZNI_FreeImagePixels(atlas);
    std::free(atlas->name);
    std::free(atlas->file_name);
    std::free(atlas);
}

// Frames (with their names and pixels) of an array that never reached a bitmap.
void FreeFrameArray(znBitmap* frames, int32_t count) {
    for (int32_t i = 0; frames && i < count; ++i) {
        ZNI_FreeImagePixels(&frames[i]);
        std::free(frames[i].name);
        std::free(frames[i].file_name);
    }
    std::free(frames);
}

// Drops the bitmap's old sequence (texture first, queued off the renderer thread), then gives
// it the new frames and atlas.
void ReplaceSequence(znBitmap* b, znBitmap* frames, int32_t count, znBitmap* atlas) {
    DropSequenceTextures(b);
    ZNI_FreeBitmapPixels(b);
    ZNI_FreeBitmapFrames(b);
    b->frames = frames;
    b->frame_count = count;
    b->atlas = atlas;
    for (int32_t i = 0; i < count; ++i) frames[i].atlas = atlas;
}

// ---- Pixel comparison ----------------------------------------------------------------------

constexpr float kMaxByteDifference = 0.0117647061f;  // 3/255

bool BitmapPixelsMatch(const znBitmap* a, const znBitmap* c) {
    if (!a || !c || !a->pixels || !c->pixels) {
        ZN_LogEx(ZN_LOG_WARNING, "BitmapPixelsMatch got bad parameters.");
        return false;
    }
    if (a->pixel_width != c->pixel_width || a->pixel_height != c->pixel_height) return false;
    const size_t bytes = static_cast<size_t>(a->pixel_width) * static_cast<size_t>(a->pixel_height) * 4;
    float sum = 0.0f;
    for (size_t i = 0; i < bytes; ++i) {
        const float difference = static_cast<float>(std::abs(a->pixels[i] - c->pixels[i])) / 255.5f;
        if (difference > kMaxByteDifference) return false;
        sum += difference;
    }
    if (sum > 0.0f) ZN_LogEx(ZN_LOG_INFO, "Total difference is %d units", ZNI_FloatToInt(sum * 255.0));
    return true;
}

// ---- Numbered-frame names ------------------------------------------------------------------

// The pattern's text before and after its one '*'; the number goes between them as "%.4d", so
// nothing else of the pattern is ever taken as a format.
struct NumberedName {
    std::string before;
    std::string after;

    explicit NumberedName(const char* pattern) {
        const char* star = std::strchr(pattern, '*');
        before.assign(pattern, star ? static_cast<size_t>(star - pattern) : std::strlen(pattern));
        if (star) after = star + 1;
    }

    std::string For(int number) const {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%.4d", number);
        return before + digits + after;
    }
};

bool FileOpens(const char* name) {
    znFileHandle* file = ZN_OpenFile(name, "rb");
    if (!file) return false;
    ZN_CloseFile(file);
    return true;
}

int DefaultedIntParam(const znDataNode* node, const char* name) {
    const char* value = znDataNode::GetParam(node, name);
    return value ? std::atoi(value) : 32;
}

}  // namespace

// ---- RLE images ----------------------------------------------------------------------------

bool ZNI_WriteRLEImage(znBitmap* b, FILE* file) {
    if (!b || !file || !b->pixels) return false;
    const int32_t w = b->pixel_width;
    const int32_t h = b->pixel_height;
    if (w < 1 || h < 1) return false;
    if (!WriteU32(file, static_cast<uint32_t>(w)) || !WriteU32(file, static_cast<uint32_t>(h))) return false;
    const bool bgr = zn_render.bgr_pixel_order != 0;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    const uint8_t* px = b->pixels;
    for (size_t i = 0; i < count;) {
        size_t run = 1;
        while (run < kMaxRun && i + run < count && std::memcmp(px + i * 4, px + (i + run) * 4, 4) == 0) ++run;
        const uint8_t* p = px + i * 4;
        const uint8_t bytes[kRunBytes] = {static_cast<uint8_t>(run), bgr ? p[0] : p[2], p[1],
                                          bgr ? p[2] : p[0], p[3]};
        if (!Write(file, bytes, kRunBytes)) return false;
        i += run;
    }
    return true;
}

bool ZNI_ReadRLEImage(znBitmap* b, znFileHandle* file) {
    if (!b || !file) return false;
    FileReader in(file);
    const char* name = file->name ? file->name : "";
    const int32_t w = static_cast<int32_t>(in.U32());
    const int32_t h = static_cast<int32_t>(in.U32());
    if (!in.ok || !ZNI_IsImageSizeAllowed(w, h)) {
        ZN_LogEx(ZN_LOG_WARNING, "Bad data in bitmap sequence '%s'", name);
        return false;
    }
    // Every run covers at most 255 pixels: fewer bytes than the runs need is refused before the
    // pixel block is taken.
    const int64_t pixels = int64_t{w} * h;
    const int64_t min_runs = (pixels + kMaxRun - 1) / kMaxRun;
    if (min_runs * kRunBytes > in.left) {
        ZN_LogEx(ZN_LOG_WARNING, "Bad data in bitmap sequence '%s'", name);
        return false;
    }
    uint8_t* block = ZNI_AllocatePixelBlock(w, h);
    if (!block) {
        ZN_LogEx(ZN_LOG_WARNING, "Bad data in bitmap sequence '%s'", name);
        return false;
    }
    const bool bgr = zn_render.bgr_pixel_order != 0;
    int64_t filled = 0;
    // Runs are read in batches no larger than the fewest the rest of the image needs, so
    // nothing after the image is consumed.
    constexpr int64_t kBatchRuns = 4096;
    uint8_t batch[kBatchRuns * kRunBytes];
    while (filled < pixels) {
        int64_t runs = (pixels - filled + kMaxRun - 1) / kMaxRun;
        if (runs > kBatchRuns) runs = kBatchRuns;
        if (!in.Read(batch, runs * kRunBytes)) {
            std::free(block);
            ZN_LogEx(ZN_LOG_WARNING, "Bad data in bitmap sequence '%s'", name);
            return false;
        }
        for (int64_t r = 0; r < runs; ++r) {
            const uint8_t* run = batch + r * kRunBytes;
            const uint8_t pixel[4] = {bgr ? run[1] : run[3], run[2], bgr ? run[3] : run[1], run[4]};
            for (int k = 0; k < run[0] && filled < pixels; ++k, ++filled)
                std::memcpy(block + filled * 4, pixel, 4);
        }
    }
    ZNI_FreeImagePixels(b);
    b->pixels = block;
    b->width = b->pixel_width = w;
    b->height = b->pixel_height = h;
    return true;
}

// ---- Reading a sequence file ---------------------------------------------------------------

namespace {

// The file's frames and atlas, read whole; handed over to the bitmap only on success.
struct ReadSequence {
    znBitmap* frames = nullptr;
    int32_t count = 0;
    znBitmap* atlas = nullptr;

    ~ReadSequence() {
        FreeFrameArray(frames, count);
        FreeAtlasRecord(atlas);
    }
};

bool InUnitRange(float v) {
    return std::isfinite(v) && v >= 0.0f && v <= 1.0f;
}

// Everything after the header's tag. False with its line or popup already given.
bool ReadAtlasBody(FileReader& in, const char* name, const char* tag, ReadSequence& seq) {
    auto bad = [name] {
        ZN_LogEx(ZN_LOG_WARNING, "Bad data in bitmap sequence '%s'", name);
        return false;
    };
    in.U32();  // always 0
    if (!in.ok || int64_t{seq.count} * ZN_BMS_ENTRY_SIZE + 4 > in.left) return bad();
    seq.frames = static_cast<znBitmap*>(std::calloc(static_cast<size_t>(seq.count), sizeof(znBitmap)));
    seq.atlas = static_cast<znBitmap*>(std::calloc(1, sizeof(znBitmap)));
    if (!seq.frames || !seq.atlas) return bad();
    for (int32_t i = 0; i < seq.count; ++i) {
        uint8_t e[ZN_BMS_ENTRY_SIZE];
        if (!in.Read(e, sizeof e)) return bad();
        znBitmap* f = &seq.frames[i];
        f->width = f->pixel_width = static_cast<int32_t>(GetU32(e + 0));
        f->height = f->pixel_height = static_cast<int32_t>(GetU32(e + 4));
        f->frame = static_cast<int32_t>(GetU32(e + 8));
        f->frame_rate = BitsFloat(GetU32(e + 12));
        // +16 is reserved and ignored.
        f->hw.u_min = BitsFloat(GetU32(e + 20));
        f->hw.v_min = BitsFloat(GetU32(e + 24));
        f->hw.u_max = BitsFloat(GetU32(e + 28));
        f->hw.v_max = BitsFloat(GetU32(e + 32));
        f->state = ZN_BITMAP_DONE;
        if (f->width < 1 || f->width > 65535 || f->height < 1 || f->height > 65535) return bad();
        if (!InUnitRange(f->hw.u_min) || !InUnitRange(f->hw.v_min) || !InUnitRange(f->hw.u_max) ||
            !InUnitRange(f->hw.v_max))
            return bad();
    }
    char encoding[5] = {};
    if (!in.Read(encoding, 4)) return bad();

    seq.atlas->pack_mode = ZN_NO_PADDING;
    bool decoded = false;
    if (StrEqualsNoCase(encoding, "RLE")) {
        decoded = ZNI_ReadRLEImage(seq.atlas, in.file);
        if (decoded) seq.atlas->flags |= ZN_BITMAP_HAS_ALPHA;
    } else if (StrEqualsNoCase(encoding, "PNG")) {
        const int64_t size = static_cast<int32_t>(in.U32());
        if (!in.ok || size < 8 || size > in.left) return bad();
        auto* png = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
        if (!png) return bad();
        if (in.Read(png, size))
            decoded = ZNI_DecodeImage(seq.atlas, png, static_cast<size_t>(size), ZN_IMAGE_PNG, name);
        std::free(png);
        if (!in.ok) return bad();
    } else {
        ZN_Popup(ZN_POPUP_WARNING, "encoding: '%s'", encoding);
        ZN_Popup(ZN_POPUP_WARNING, "unimplemented chunk: '%s'", tag);
        return false;
    }
    if (!decoded) {
        ZN_Popup(ZN_POPUP_WARNING, "unimplemented chunk: '%s'", tag);
        return false;
    }
    return true;
}

}  // namespace

bool ZNI_ReadBitmapSequence(znBitmap* b, const char* name) {
    if (!b || !name) return false;
    znFileHandle* file = ZNI_EngineOpenFile(name, "rb");
    if (!file) return false;
    FileReader in(file);
    ReadSequence seq;
    bool ok = false;
    uint8_t magic[sizeof ZN_BMS_MAGIC] = {};
    if (!in.Read(magic, sizeof magic) || std::memcmp(magic, ZN_BMS_MAGIC, sizeof magic) != 0) {
        ZN_Popup(ZN_POPUP_WARNING, "Bad header in bitmap sequence '%s'", name);
    } else {
        seq.count = static_cast<int32_t>(in.U32());
        char format[4];
        char tag[kTagSize + 1] = {};
        in.Read(format, sizeof format);
        in.Read(tag, kTagSize);
        if (!in.ok) {
            ZN_LogEx(ZN_LOG_WARNING, "Bad data in bitmap sequence '%s'", name);
        } else if (std::strcmp(tag, "ATLAS") != 0) {
            ZN_Popup(ZN_POPUP_WARNING, "unimplemented chunk: '%s'", tag);
        } else if (seq.count < 1) {
            ZN_LogEx(ZN_LOG_WARNING, "Bad data in bitmap sequence '%s'", name);
        } else {
            ok = ReadAtlasBody(in, name, tag, seq);
        }
    }
    ZNI_EngineCloseFile(file);
    if (!ok) return false;  // nothing of the bitmap was touched
    char atlas_name[kMaxPathSize + 8];
    std::snprintf(atlas_name, sizeof atlas_name, "atlas:%s", name);
    seq.atlas->name = StrDup(atlas_name);
    seq.atlas->state = ZN_BITMAP_DONE;
    ReplaceSequence(b, seq.frames, seq.count, seq.atlas);
    seq.frames = nullptr;
    seq.count = 0;
    seq.atlas = nullptr;
    return true;
}

// ---- Writing a sequence file ---------------------------------------------------------------

namespace {

// Writes everything after the header: the atlas entries and its PNG, or the frames one by one.
bool WriteSequenceBody(FILE* file, znBitmap* b) {
    if (b->atlas) {
        ZN_Log("Writing bitmap sequence atlas.");
        if (!WriteTag(file, "ATLAS", kTagSize) || !WriteU32(file, 0)) return false;
        for (int32_t i = 0; i < b->frame_count; ++i) {
            const znBitmap* f = &b->frames[i];
            const znBitmap* r = f->same_as ? f->same_as : f;  // an equal frame shares its rectangle
            ZN_Log("Writing frame num %d - %d", i, f->frame);
            uint8_t e[ZN_BMS_ENTRY_SIZE] = {};
            PutU32(e + 0, static_cast<uint32_t>(f->width));
            PutU32(e + 4, static_cast<uint32_t>(f->height));
            PutU32(e + 8, static_cast<uint32_t>(f->frame));
            PutU32(e + 12, FloatBits(f->frame_rate));
            PutU32(e + 20, FloatBits(r->hw.u_min));
            PutU32(e + 24, FloatBits(r->hw.v_min));
            PutU32(e + 28, FloatBits(r->hw.u_max));
            PutU32(e + 32, FloatBits(r->hw.v_max));
            if (!Write(file, e, sizeof e)) return false;
        }
        if (!WriteTag(file, "PNG", 4)) return false;
        const long placeholder = std::ftell(file);
        if (placeholder < 0 || !WriteU32(file, 0) || !ZNI_WritePNG(b->atlas, file)) return false;
        const long end = std::ftell(file);
        if (end < 0 || end - placeholder - 4 > INT32_MAX) return false;
        return std::fseek(file, placeholder, SEEK_SET) == 0 &&
               WriteU32(file, static_cast<uint32_t>(end - placeholder - 4)) &&
               std::fseek(file, 0, SEEK_END) == 0;
    }
    ZN_Log("Writing bitmap sequence frames one by one.");
    for (int32_t i = 0; i < b->frame_count; ++i) {
        znBitmap* f = &b->frames[i];
        ZN_Log("Writing frame %.4d..", i);
        if (!WriteTag(file, "FRAME", kTagSize) || !WriteU32(file, 0) ||
            !WriteU32(file, static_cast<uint32_t>(f->width)) ||
            !WriteU32(file, static_cast<uint32_t>(f->height)) ||
            !WriteU32(file, static_cast<uint32_t>(f->frame)) || !WriteU32(file, FloatBits(f->frame_rate)) ||
            !WriteTag(file, "RLE", 4) || !ZNI_WriteRLEImage(f, file))
            return false;
    }
    return true;
}

}  // namespace

bool ZNI_SaveBitmapSequence(znBitmap* b, const char* path) {
    if (!path) path = "";
    if (!b || !b->frames || b->frame_count <= 0) {
        ZN_Popup(ZN_POPUP_WARNING, "ZNI_SaveBitmapSequence: trying to save invalid bitmap to '%s'.", path);
        return false;
    }
    const char* name = b->name ? b->name : "";
    ZN_Log("Saving bitmap sequence '%s' to native file '%s'", name, path);

    // The frames that are not equal to an earlier one are the ones packed.
    auto** list =
        static_cast<znBitmap**>(std::malloc(sizeof(znBitmap*) * static_cast<size_t>(b->frame_count)));
    if (!list) return false;
    int count = 0;
    for (int32_t i = 0; i < b->frame_count; ++i)
        if (!b->frames[i].same_as) list[count++] = &b->frames[i];

    if (b->atlas) {
        DropSequenceTextures(b);
        FreeAtlasRecord(b->atlas);
        b->atlas = nullptr;
        for (int32_t i = 0; i < b->frame_count; ++i) b->frames[i].atlas = nullptr;
    }
    if (zn_render.use_atlases) {
        auto* atlas = static_cast<znBitmap*>(std::calloc(1, sizeof(znBitmap)));
        if (!atlas || !ZNI_PackBitmaps(atlas, list, count)) {
            std::free(list);
            FreeAtlasRecord(atlas);
            ZN_Popup(ZN_POPUP_WARNING,
                     "ZNI_SaveBitmapSequence: bitmaps didn't fit into atlas, not creating file '%s'.", path);
            return false;
        }
        b->atlas = atlas;
        for (int32_t i = 0; i < b->frame_count; ++i) b->frames[i].atlas = atlas;
    }
    std::free(list);

    // A broken file would be read as a sequence by later runs: the old one stays until the new
    // one is whole.
    ZNReplacement replacement;
    FILE* file = ZNFS_BeginReplace(&replacement, path);
    bool written = file != nullptr;
    if (written) {
        uint8_t header[ZN_BMS_HEADER_SIZE - kTagSize];
        std::memcpy(header, ZN_BMS_MAGIC, sizeof ZN_BMS_MAGIC);
        PutU32(header + 13, static_cast<uint32_t>(b->frame_count));
        std::memcpy(header + 17, "RGBA", 4);
        written = Write(file, header, sizeof header) && WriteSequenceBody(file, b);
        written = ZNFS_EndReplace(&replacement, written);
    }
    if (!written) {
        ZN_LogEx(ZN_LOG_WARNING, "Unable to save bitmap sequence '%s' to file '%s'", name, path);
        ZN_Popup(ZN_POPUP_WARNING, "Unable to save bitmap sequence '%s' to file '%s'", name, path);
    }
    return written;
}

// ---- Numbered frames -----------------------------------------------------------------------

bool ZNI_LoadNumberedFrames(znBitmap* b, const char* pattern) {
    if (!b || !pattern) return false;
    const NumberedName names(pattern);
    // A name that could leave its root is refused once here, not again at every number tried.
    const bool allowed = ZNFS_CheckEntryName("LoadNumberedFrames", names.For(0).c_str());

    int32_t found = 0;
    int first = -1;
    int last = -1;
    int misses = 0;
    int gap_limit = 5;
    for (int n = 0; allowed && n <= kMaxFrameNumber; ++n) {
        if (found > 0 && misses > gap_limit) break;
        if (!FileOpens(names.For(n).c_str())) {
            if (found > 0) ++misses;
            continue;
        }
        ++found;
        if (first < 0) first = n;
        // A gap once means more gaps may follow: look much further before stopping.
        if (found > 1 && misses > 0) gap_limit = 100;
        misses = 0;
        last = n;
    }

    DropSequenceTextures(b);
    ZNI_FreeBitmapPixels(b);
    ZNI_FreeBitmapFrames(b);

    znBitmap* frames = found > 0
                           ? static_cast<znBitmap*>(std::calloc(static_cast<size_t>(found), sizeof(znBitmap)))
                           : nullptr;
    int32_t loaded = 0;
    ImageLoaderImp* loader = ZNI_GetImageLoader();
    for (int n = first; frames && n >= 0 && n <= last && loaded < found; ++n) {
        const std::string file = names.For(n);
        znBitmap* f = &frames[loaded];
        if (!loader->LoadImage(f, file.c_str()) || !f->pixels) {
            // Only frames that decode are kept: no blank frame animates.
            ZNI_FreeImagePixels(f);
            *f = znBitmap{};
            continue;
        }
        f->name = StrDup(file.c_str());
        f->frame = n;
        f->frame_rate = kDefaultFrameRate;
        f->pixel_width = f->width;
        f->pixel_height = f->height;
        f->pack_mode = b->pack_mode;
        ++loaded;
    }
    if (loaded == 0) {
        std::free(frames);
        frames = nullptr;
    }
    b->frames = frames;
    b->frame_count = loaded;
    if (found == 0) ZN_Popup(ZN_POPUP_WARNING, "Bitmap files '%s' not found.", pattern);
    ZNI_ShowBitmapFrame(b, 0);
    return true;
}

// ---- Duplicate frames ----------------------------------------------------------------------

void ZNI_RemoveDuplicateFrames(znBitmap* b) {
    if (!b || !b->frames || b->frame_count <= 0) return;
    const char* name = b->name ? b->name : "";
    ZN_Log("Optimizing sequence '%s'...", name);
    double saving = 0;
    for (int32_t i = b->frame_count - 1; i >= 0; --i) {
        znBitmap* f = &b->frames[i];
        for (int32_t j = 0; j < i; ++j) {
            if (!BitmapPixelsMatch(f, &b->frames[j])) continue;
            ZN_Log("Frames #%.4d and #%.4d match.", i, j);
            f->same_as = &b->frames[j];
            saving += static_cast<double>(f->pixel_width) * f->pixel_height * 4;
            break;
        }
    }
    // Tolerance is not transitive: a frame matched to one that is itself marked takes that
    // frame's root, the frame that is packed.
    for (int32_t i = 0; i < b->frame_count; ++i) {
        znBitmap* f = &b->frames[i];
        while (f->same_as && f->same_as->same_as) f->same_as = f->same_as->same_as;
    }
    if (saving != 0)
        ZN_Log("Saved %.2fMB by removing similar frames from sequence %s.", saving / 1024 / 1024, name);
}

// ---- Sequences by name ---------------------------------------------------------------------

char* ZNI_GetSequenceSavePath(znBitmap* b) {
    if (!b || !b->name) return nullptr;
    std::string path = std::string("res://data/") + b->name;
    const std::vector<std::string> search = ZNFS_CopySearchPaths();
    for (auto it = search.rbegin(); it != search.rend(); ++it) {
        const std::string& s = *it;
        if (s.find("data") == std::string::npos || s.find("-src") != std::string::npos ||
            s.find("://") == std::string::npos)
            continue;
        path = s + (!s.empty() && s.back() == '/' ? "" : "/") + b->name;
        break;
    }
    // The name comes from the game or its data: it must not lead out of the folder.
    if (!ZNFS_CheckEntryName("SaveBitmapSequence", path.c_str())) return nullptr;
    return ZNFS_ResolvePath(path.c_str());
}

bool ZNI_LoadBitmapSequence(znBitmap* b, const char* path) {
    if (!b || !path) return false;
    // Refused once, before the file and every frame name built from it would be.
    if (!ZNFS_CheckEntryName("LoadBitmapSequence", path)) return false;
    if (ZNI_ReadBitmapSequence(b, path)) {
        ZNI_ShowBitmapFrame(b, 0);
        b->state = ZN_BITMAP_DONE;
        return true;
    }

    // Built from numbered frames next to it: walk.bms takes walk-0000.png, walk_0003.tga, ...
    const std::string base(path, std::strlen(path) - (StrEndsWith(path, ".bms") ? 4 : 0));
    static const char* const kSeparators[] = {"-", "_", ""};
    static const char* const kFormats[] = {"png", "jpg", "tga"};
    const int last_start = zn_shared.developer_mode ? 120 : 20;
    bool found = false;
    for (int start = 0; start <= last_start && !found; ++start) {
        for (const char* separator : kSeparators) {
            for (const char* format : kFormats) {
                char candidate[kMaxPathSize];
                if (std::snprintf(candidate, sizeof candidate, "%s%s%.4d.%s", base.c_str(), separator, start,
                                  format) >= kMaxPathSize)
                    continue;
                if (!FileOpens(candidate)) continue;
                ZNI_LoadNumberedFrames(b, (base + separator + "*." + format).c_str());
                b->state = ZN_BITMAP_DONE;
                found = true;
                break;
            }
            if (found) break;
        }
    }
    if (!found) return false;

    ZNI_RemoveDuplicateFrames(b);
    char* save_path = ZNI_GetSequenceSavePath(b);
    if (save_path) {
        ZNFS_CreateDirectoryPath(std::string(save_path).substr(0, std::string(save_path).rfind('/')).c_str());
    }
    if (save_path && ZNI_SaveBitmapSequence(b, save_path)) {
        // Read back into a scratch record: only a sequence read whole replaces the frames built.
        znBitmap scratch{};
        scratch.name = b->name;
        if (ZNI_ReadBitmapSequence(&scratch, path)) {
            ReplaceSequence(b, scratch.frames, scratch.frame_count, scratch.atlas);
            ZNI_ShowBitmapFrame(b, 0);
        } else {
            ZN_LogEx(ZN_LOG_WARNING, "Unable to read back bitmap sequence '%s'; keeping its frames.", path);
        }
    }
    std::free(save_path);
    return true;
}

void ZNI_ApplySequenceSettings(znBitmap* b) {
    if (!b || !b->name) return;
    if (StrEndsWith(b->name, "bms")) {
        const znDataNode* node = ZNI_FindManifestNode(b->name);
        if (!node) return;
        if (b->frames && b->frame_count > 0 && b->frames[0].height != 0) {
            const double scale = static_cast<double>(DefaultedIntParam(node, "h")) / b->frames[0].height;
            for (int32_t i = 0; i < b->frame_count; ++i) {
                znBitmap* f = &b->frames[i];
                f->pixel_width = f->width;
                f->pixel_height = f->height;
                f->width = ZNI_FloatToInt(f->width * scale);
                f->height = ZNI_FloatToInt(f->height * scale);
            }
        }
        ZNI_ShowBitmapFrame(b, 0);
        return;
    }
    for (int32_t i = 0; b->frames && i < b->frame_count; ++i) ZNI_ApplyBitmapSettings(&b->frames[i]);
    ZNI_ShowBitmapFrame(b, 0);
}
