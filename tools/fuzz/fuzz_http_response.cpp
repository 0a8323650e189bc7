// libFuzzer target: arbitrary server bytes through the client's response handling. The header
// is gathered in pieces under the 64 KiB cap, judged, and a redirect's Location goes through
// the URL split and the Host-line rewrite of a fixed request block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fs/fs_http_response.h"

namespace {

const char kBlock[] =
    "Accept: */*\r\nUser-Agent: Mozilla/4.0\r\nContent-Length: 0\r\nAccept-Language: en-us\r\n"
    "Host: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the receive piece size and the method, as a server's timing would.
    int piece = 1 + (data[0] & 0x3f) * 64;
    int method = 1 + (data[0] >> 6) % 5;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    int total = (int)(size - 1 > 0x7fffffff ? 0x7fffffff : size - 1);

    // Gather the header the way the client does: never more than the cap minus its terminator.
    znHttpHeaderScan scan{0, true};
    int held = 0, header_length = 0;
    while (header_length == 0 && held < total) {
        int room = ZNI_HTTP_MAX_HEADER - 1 - held;
        if (room <= 0) return 0;
        int n = piece < room ? piece : room;
        if (n > total - held) n = total - held;
        held += n;
        header_length = ZNI_HttpScanHeader(&scan, bytes, held);
    }
    if (header_length == 0) return 0;
    if (header_length > ZNI_HTTP_MAX_HEADER - 1) abort();

    // The client hands a terminated copy on; the judge must not rely on the terminator.
    char* header = static_cast<char*>(malloc((size_t)header_length));
    memcpy(header, bytes, (size_t)header_length);
    znHttpHeaderInfo info;
    znHttpVerdict verdict = ZNI_HttpJudgeHeader(header, header_length, method, 1 << 20, &info);
    if (verdict == ZNI_HTTP_REDIRECT) {
        std::string target(info.location, (size_t)info.location_length);
        znHttpUrl url;
        if (ZNI_HttpSplitUrl(target.c_str(), &url) == ZNI_URL_OK) {
            char* host = GetUrlHost(target.c_str());
            std::string block = ZNI_HttpRewriteHost(kBlock, (int)sizeof kBlock - 1, host);
            if (block.find("\r\n\r\n") == std::string::npos) abort();
            free(host);
        }
    }
    free(header);
    return 0;
}
