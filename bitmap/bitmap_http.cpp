// http:// bitmaps: downloaded once into the download cache (cache://), with ".jpg" or ".png"
// appended from the reply's Content-Type when the URL names no image file, and decoded from
// that copy until the bitmap is refreshed. Cache names may hold '%' and '~', which the public
// file calls refuse, so the copy is probed, read, written and deleted through the internal
// calls. Plain HTTP; the download blocks the loading thread.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_loader.h"
#include "bitmap/bitmap_pool.h"
#include "core/core.h"
#include "fs/fs.h"

namespace {

constexpr const char* kCopyExtensions[] = {".jpg", ".png", ".tga", ".bms"};

bool HasImageExtension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (!dot) return false;
    for (const char* extension : {"jpg", "png", "tga", "bms"})
        if (StrEqualsNoCase(dot + 1, extension)) return true;
    return false;
}

bool Append(char* name, const char* suffix) {
    if (std::strlen(name) + std::strlen(suffix) >= static_cast<size_t>(ZNFS_CACHE_NAME_SIZE)) return false;
    std::strcat(name, suffix);
    return true;
}

// The copy's size, 0 when it does not open or is empty.
int CopySize(const char* name) {
    znFileHandle* handle = ZNFS_OpenHandleRecord(name, "rb");
    if (!handle) return 0;
    int size = handle->size;
    ZNFS_CloseHandleRecord(handle);
    return size > 0 ? size : 0;
}

// Decodes the cached copy through the loader's one decode-from-memory entry.
bool DecodeCopy(znBitmap* b, const char* name) {
    znFileHandle* handle = ZNFS_OpenHandleRecord(name, "rb");
    if (!handle) return false;
    int size = handle->size;
    auto* data = static_cast<uint8_t*>(size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr);
    bool read = data && handle->inner->Read(data, size) == size;
    ZNFS_CloseHandleRecord(handle);
    bool decoded =
        read && ZNI_DecodeImage(b, data, static_cast<size_t>(size), ZNI_ImageFormatOfPath(name), name);
    std::free(data);
    return decoded;
}

// The reply's Content-Length, 0 when it has none.
int64_t AnnouncedLength(const znBuffer& headers) {
    const char* value = nullptr;
    int length = 0;
    if (!headers.data || !ZNI_HttpFindField(headers.data, headers.size, "Content-Length", &value, &length))
        return 0;
    return ZNI_HttpParseLength(value, length);
}

// Appends the extension the reply's Content-Type names; otherwise the popup says why the copy
// keeps no extension.
void AppendTypeExtension(char* cache_name, const znBuffer& headers) {
    std::string header = headers.data ? std::string(headers.data, static_cast<size_t>(headers.size)) : "";
    const char* value = nullptr;
    int length = 0;
    if (!headers.data || !ZNI_HttpFindField(headers.data, headers.size, "Content-Type", &value, &length)) {
        ZN_Popup(ZN_POPUP_WARNING, "ZNI_LoadBitmapHTTP: No Content-Type defined in header: '%s'",
                 header.c_str());
        return;
    }
    std::string type(value, static_cast<size_t>(length));
    if (StrEqualsNoCase(type.c_str(), "image/jpeg"))
        Append(cache_name, ".jpg");
    else if (StrEqualsNoCase(type.c_str(), "image/png"))
        Append(cache_name, ".png");
    else
        ZN_Popup(ZN_POPUP_WARNING, "ZNI_LoadBitmapHTTP: Unknown image type. Header: '%s'", header.c_str());
}

void DeleteCopy(const char* name) {
    char* native = ZNFS_ResolvePath(name);
    if (native) std::remove(native);
    std::free(native);
}

}  // namespace

bool ZNI_LoadBitmapHTTP(znBitmap* b, const char* url) {
    if (!b || !url) return false;
    if (b->name && std::strchr(b->name, '*')) {
        ZN_Popup(ZN_POPUP_WARNING,
                 "Asterisk character ('*') isn't allowed in http:// url file names such as '%s'\n", b->name);
        return false;
    }
    ZN_CreateDirectory("cache://");
    char cache_name[ZNFS_CACHE_NAME_SIZE] = {};
    if (!ZNFS_MakeCacheFileName(cache_name, b->name)) {
        ZN_LogEx(ZN_LOG_WARNING, "Bitmap URL '%s' is too long for the download cache.\n", b->name);
        return false;
    }
    bool has_extension = HasImageExtension(cache_name);
    if (!has_extension) {
        for (const char* extension : kCopyExtensions) {
            char candidate[ZNFS_CACHE_NAME_SIZE];
            std::snprintf(candidate, sizeof(candidate), "%s", cache_name);
            if (Append(candidate, extension) && CopySize(candidate) > 0) {
                std::snprintf(cache_name, sizeof(cache_name), "%s", candidate);
                has_extension = true;
                break;
            }
        }
    }

    if (CopySize(cache_name) == 0) {
        znBuffer headers{};
        znBuffer response{};
        int status = ZNI_HttpRequestWithHeaders(&headers, &zn_files.http_cancel, ZN_HTTP_GET, b->name,
                                                "application/octet-stream", "", 0, &response);
        // Announced is the reply's Content-Length; received the body bytes actually held.
        int64_t announced = AnnouncedLength(headers);
        int64_t received = (status == 200 || status == -8) ? response.size : 0;
        if (status != 200 || received < announced) {
            int percent = announced > 0 ? static_cast<int>(received * 100 / announced) : 0;
            ZN_LogEx(ZN_LOG_WARNING, "Download not complete (%d%% of %.1fKB done, ret %d). Not saving.\n",
                     percent, static_cast<double>(announced) / 1024.0, status);
            b->state = ZN_BITMAP_DONE;
            ZN_FreeBuffer(&response);
            ZN_FreeBuffer(&headers);
            return false;
        }
        if (!has_extension) AppendTypeExtension(cache_name, headers);
        ZN_FreeBuffer(&headers);
        ZN_Log("Done downloading %d bytes for '%s'\n", static_cast<int>(received), url);
        bool written = ZNFS_WriteCacheCopy(cache_name, response);
        ZN_FreeBuffer(&response);
        if (!written) {
            b->state = ZN_BITMAP_DONE;
            return false;
        }
    }

    b->state = ZN_BITMAP_DONE;
    if (!DecodeCopy(b, cache_name)) return false;
    std::free(b->file_name);
    b->file_name = StrDup(cache_name);
    return true;
}

void ZNI_DeleteBitmapCacheFiles(const char* url) {
    char cache_name[ZNFS_CACHE_NAME_SIZE] = {};
    if (!url || !ZNFS_MakeCacheFileName(cache_name, url)) return;
    DeleteCopy(cache_name);
    if (HasImageExtension(cache_name)) return;
    // The copies a load would have found with an extension appended.
    for (const char* extension : kCopyExtensions) {
        char candidate[ZNFS_CACHE_NAME_SIZE];
        std::snprintf(candidate, sizeof(candidate), "%s", cache_name);
        if (Append(candidate, extension)) DeleteCopy(candidate);
    }
}
