// Analytics simulation: LogEvent and LogImportantEvent become GET requests to the analytics
// test endpoint, each from its own engine thread, one at a time under "LOGGER_TEST_THREAD".
// The caller's answer is "OK" at once; the thread only logs the request and its result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "fs/fs.h"
#include "platform/platform_sim_internal.h"
#include "zanth.h"

namespace {

constexpr int kArgumentSize = 2048;

// Query text as the program wrote it, except bytes that cannot stand in a request target
// (control characters, the blank, DEL, bytes above 127): those go out as %XX.
void AppendQueryText(std::string& url, const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        if (*p <= 0x20 || *p >= 0x7F) {
            char code[4];
            snprintf(code, sizeof code, "%%%02X", *p);
            url += code;
        } else {
            url += static_cast<char>(*p);
        }
    }
}

// "event_id,key,value,key,value...": event_id=<item 0>, then &key=value per complete pair.
std::string EventUrl(const char* argument) {
    std::string url = ZNI_AnalyticsEndpoint();
    if (!argument[0]) return url;
    char item[1023], value[1023];
    ZNI_ArgumentItem(argument, ',', 0, item);
    url += "event_id=";
    AppendQueryText(url, item);
    for (int key = 1;
         ZNI_ArgumentItem(argument, ',', key, item) && ZNI_ArgumentItem(argument, ',', key + 1, value);
         key += 2) {
        url += "&";
        AppendQueryText(url, item);
        url += "=";
        AppendQueryText(url, value);
    }
    return url;
}

void LoggerTestThread(void* parameter) {
    char* argument = static_cast<char*>(parameter);
    znMutex* lock = ZN_CreateMutex("LOGGER_TEST_THREAD");
    ZN_LockMutex(lock);
    const std::string url = EventUrl(argument);
    ZN_LogEx(ZN_LOG_INFO, "Constructed URL: '%s'\n", url.c_str());
    znBuffer response{};
    int cancel = 5;  // never cancels; only quitting stops the request
    const int result = ZN_HTTPRequest(ZN_HTTP_GET, url.c_str(), "application/x-www-form-urlencoded", nullptr,
                                      0, &response, &cancel);
    ZN_LogEx(ZN_LOG_INFO, "ret:%d\n", result);
    ZN_FreeBuffer(&response);
    free(argument);
    ZN_UnlockMutex(lock);
    ZNI_EndSimulationThread();
}

}  // namespace

const char* ZNI_AnalyticsExtension(const char* name, const char* argument) {
    if (!StrEquals(name, "LogEvent") && !StrEquals(name, "LogImportantEvent")) return nullptr;
    // Once the engine quits no request starts; the answer never reported the request anyway.
    if (ZNI_IsQuitting()) return "OK";
    char* copy = static_cast<char*>(calloc(kArgumentSize, 1));
    if (!copy) return "OK";
    if (argument) memcpy(copy, argument, strnlen(argument, kArgumentSize - 1));
    if (!ZNI_StartSimulationThread("LoggerTestThread", LoggerTestThread, copy)) free(copy);
    return "OK";
}
