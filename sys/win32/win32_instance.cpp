// Single instance over a Unix socket file per program id, in a folder only the user can reach.
// Binding the name is the lock; the owner's listener thread answers askers of the same user. Both
// ends still check the peer's user id, so another user's socket never makes a process exit.
#include "sys/win32/win32_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "sys/win32/win32_base.h"
#include "sys/win32/win32_file.h"
#include "sys/win32/win32_hooks.h"
#include "sys/win32/win32_window_internal.h"

namespace {

constexpr int ANSWER_TIMEOUT_MS = 1000;
constexpr size_t MAX_TITLE = 511;
constexpr size_t MAX_ID = 31;
const char FOUND[] = "found";
const char NOT_FOUND[] = "not found";

// Heap objects the detached listener may still touch while the process exits.
std::mutex* title_lock = new std::mutex();
std::string* window_title = new std::string();
bool has_window = false;
std::atomic<bool> raise_requested{false};

}  // namespace

namespace win32_instance_hooks {

std::atomic<int> raise_count{0};
std::atomic<uid_t> listener_uid{(uid_t)-1};

}  // namespace win32_instance_hooks

using namespace win32_instance_hooks;

namespace {

uid_t OwnUid() {
    uid_t uid = listener_uid.load();
    return uid == (uid_t)-1 ? getuid() : uid;
}

bool PeerUid(int fd, uid_t* uid) {
    struct ucred cred = {};
    socklen_t length = sizeof(cred);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
    *uid = cred.uid;
    return true;
}

// The path fits sun_path (Win32_InstanceSocketPath makes sure).
socklen_t Address(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.data(), path.size());
    return (socklen_t)(offsetof(sockaddr_un, sun_path) + path.size() + 1);
}

// A folder of ours that nobody else can enter or write: not a link, owned by us, mode 0700.
bool PrivateFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 0777) == 0700;
}

// $XDG_RUNTIME_DIR when it is private, else "zanth-instance" in the user data folder, made (or
// narrowed to) 0700 when it is ours. Empty when neither can be had.
std::string InstanceFolder() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && PrivateFolder(runtime)) return runtime;
    char data[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, data) != S_OK) return "";
    std::string folder = std::string(data) + "/zanth-instance";
    if (mkdir(folder.c_str(), 0700) != 0 && errno == EEXIST) {
        struct stat st;
        if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
            chmod(folder.c_str(), 0700);
    }
    return PrivateFolder(folder) ? folder : "";
}

// Reads until the peer closes its side, the limit, or the time-out.
std::string ReadAll(int fd, size_t limit) {
    std::string text;
    char buffer[256];
    while (text.size() < limit) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, ANSWER_TIMEOUT_MS) <= 0) break;
        ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        text.append(buffer, (size_t)got);
    }
    if (text.size() > limit) text.resize(limit);
    return text;
}

void SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return;
        data += sent;
        size -= (size_t)sent;
    }
}

void Answer(int client) {
    uid_t peer = 0;
    if (!PeerUid(client, &peer) || peer != OwnUid()) return;  // another user: no answer
    std::string asked = ReadAll(client, MAX_TITLE);
    bool found = false;
    {
        std::lock_guard<std::mutex> hold(*title_lock);
        found = has_window && asked == *window_title;
    }
    if (found) Win32_InstanceRequestRaise();
    const char* reply = found ? FOUND : NOT_FOUND;
    SendAll(client, reply, std::strlen(reply));
}

void Listen(int server) {
    // Runs to the end of the process and touches no engine state: the exit need not wait for
    // it or keep anything for it.
    Win32_MarkServiceThread();
    for (;;) {
        int client = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        Answer(client);
        close(client);
    }
}

// Asks the lock's owner; *reached is false when nobody listens any more.
Win32InstanceOutcome Ask(const std::string& name, const std::string& title, bool* reached) {
    *reached = false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return WIN32_INSTANCE_NOT_FOUND;
    sockaddr_un address;
    socklen_t length = Address(name, &address);
    Win32InstanceOutcome outcome = WIN32_INSTANCE_NOT_FOUND;
    uid_t peer = 0;
    if (connect(fd, (sockaddr*)&address, length) == 0) *reached = true;
    if (*reached && PeerUid(fd, &peer) && peer == getuid()) {
        SendAll(fd, title.data(), title.size());
        shutdown(fd, SHUT_WR);
        if (ReadAll(fd, 64) == FOUND) outcome = WIN32_INSTANCE_FOUND;
    }
    close(fd);
    return outcome;
}

}  // namespace

std::string Win32_InstanceLockId(const char* id, size_t id_width) {
    std::string clean;
    for (size_t i = 0; id && i < id_width && id[i] && clean.size() < MAX_ID; ++i) {
        char c = id[i];
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || c == '-';
        clean += keep ? c : '_';
    }
    return clean;
}

std::string Win32_InstanceSocketPath(const char* id, size_t id_width) {
    std::string clean = Win32_InstanceLockId(id, id_width);
    if (clean.empty()) return "";
    std::string folder = InstanceFolder();
    if (folder.empty()) return "";
    std::string path = folder + "/zanth-" + clean;
    return path.size() < sizeof(sockaddr_un{}.sun_path) ? path : "";
}

Win32InstanceOutcome Win32_CheckSingleInstance(const char* id, size_t id_width, const char* title,
                                               size_t title_width) {
    std::string clean = Win32_InstanceLockId(id, id_width);
    if (clean.empty()) return WIN32_INSTANCE_SKIPPED;
    std::string name = Win32_InstanceSocketPath(id, id_width);
    if (name.empty()) {
        std::fprintf(stderr, "single instance: no private folder for the lock of '%s'; not checked\n",
                     clean.c_str());
        return WIN32_INSTANCE_NOT_FOUND;
    }
    std::string asked_title;
    for (size_t i = 0; title && i < title_width && title[i] && asked_title.size() < MAX_TITLE; ++i) {
        asked_title += title[i];
    }

    // Binding the name is the atomic "open or create". A socket file nobody listens behind is
    // left by an owner that ended: it is removed and the bind tried once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (server < 0) return WIN32_INSTANCE_NOT_FOUND;
        sockaddr_un address;
        socklen_t length = Address(name, &address);
        if (bind(server, (sockaddr*)&address, length) == 0 && listen(server, 8) == 0) {
            std::thread(Listen, server).detach();
            return WIN32_INSTANCE_CREATED;
        }
        int error = errno;
        close(server);
        if (error != EADDRINUSE) {
            std::fprintf(stderr, "single instance: lock '%s' not created: %s\n", name.c_str(),
                         std::strerror(error));
            return WIN32_INSTANCE_NOT_FOUND;
        }
        bool reached = false;
        Win32InstanceOutcome outcome = Ask(name, asked_title, &reached);
        if (reached) return outcome;
        unlink(name.c_str());
    }
    return WIN32_INSTANCE_NOT_FOUND;
}

// ---- Window side ----

void Win32_InstanceSetWindowTitle(const char* title) {
    std::lock_guard<std::mutex> hold(*title_lock);
    has_window = title != nullptr;
    *window_title = title ? title : "";
}

void Win32_InstanceRequestRaise() {
    raise_requested.store(true);
}

void Win32_InstanceRunRaise() {
    if (!raise_requested.exchange(false)) return;
    HWND window = Win32_LatestWindow();
    if (!window) return;
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    raise_count.fetch_add(1);
}
