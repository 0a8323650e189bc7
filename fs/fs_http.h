// HTTP/1.0 client (plain http:// only, no chunked replies) and the byte buffers of slots 47-50.
// One connection per request, on the calling thread. Every wait is bounded by a 30 s time-out
// (the connect, the sending, the response header, and each gap in the body) and is cut short
// within about 100 ms when the cancel word holds 1 or the engine quits.
// Results: 200, or the negative ZN_HTTP_* codes of zn_constants.h.
#pragma once

#include "zanth.h"

// Slot 47: ZNI_HttpRequestWithHeaders without a header buffer.
int ZN_HTTPRequest(int method, const char* url, const char* content_type, const void* body, int body_length,
                   znBuffer* response, int* cancel);

// Slot 48: ZNI_HttpRequest with the caller's header block (ending with an empty line), sent as
// it is; the block need not be zero-terminated.
int ZN_HTTPRequestRaw(int method, const char* url, const char* headers, int headers_length, const void* body,
                      int body_length, znBuffer* response_headers, znBuffer* response, int* cancel);

// Slot 49: zeroes the four words; with size > 0 allocates size bytes and sets size = total =
// size. Returns buffer (null for null, allocating nothing).
znBuffer* ZN_CreateBuffer(znBuffer* buffer, int size);

// Slot 50: frees data and zeroes the four words; nothing for null.
void ZN_FreeBuffer(znBuffer* buffer);

// Builds the standard header block (Accept, User-Agent, Content-Length, Accept-Language, Host,
// Content-Type; a null content_type is "application/octet-stream") and sends the request.
// headers, when given, receives the response header text. Used by URL bitmaps too.
int ZNI_HttpRequestWithHeaders(znBuffer* headers, int* cancel, int method, const char* url,
                               const char* content_type, const void* body, int body_length,
                               znBuffer* response);

// The request itself: redirects (301, 302, 303, 307) are followed up to 8 in a row.
// Both buffers are cleared first (the caller frees what they held before). After -3 both hold
// the header text; after -8 the response holds what arrived (empty when the body was too
// large); after -4 it is empty. While a body arrives, size and total are stored atomically so
// another thread may watch them; data may move and is valid only after the call returns.
int ZNI_HttpRequest(int method, const char* url, const char* headers, int headers_length, const void* body,
                    int body_length, znBuffer* response_headers, znBuffer* response, int* cancel);
