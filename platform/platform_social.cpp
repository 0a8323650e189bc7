// Social-network simulation and the developer handler chain. A simulated user logs in and
// out, scores and requests are kept in lists, and fetches answer a few seconds later through
// event 36, as the real service would. Extension calls (and so the lists) belong to the main
// thread; the worker threads only wait, post their events and clear their busy marks.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "fs/fs.h"
#include "platform/platform_sim.h"
#include "platform/platform_sim_internal.h"
#include "zanth.h"

namespace {

// ---- Fixed profile of the simulated user and the placeholder records
constexpr const char* kNetwork = "facebook";
// This file's presence alone marks an earlier login: LoginThread writes it, LogoutThread deletes
// it, and SOCIAL_AutoLogin starts a login only when it exists. Its content is never read back.
constexpr const char* kStateFile = "user://facebook_simulator.txt";
constexpr const char* kStateText = "facebook";
constexpr const char* kFirstName = "Zena";
constexpr const char* kLastName = "Testerson";
constexpr const char* kUserId = "100004217";
constexpr const char* kTestName = "Zena Testerson";
constexpr const char* kLocation = "Tampere, Finland";
constexpr const char* kBirthday = "7.3.1991";
constexpr const char* kGender = "female";
// kRequestApp, kScoreApp and kRecipient are spliced into the results unquoted, as JSON objects, so
// each must stay a valid JSON object.
constexpr const char* kRequestApp = R"({"name":"Zanth Test Game","namespace":"zanthtest","id":"200000001"})";
constexpr const char* kScoreApp = R"({"name":"Zanth Test Game","namespace":"zanthtest","id":"200000002"})";
constexpr const char* kRecipient = R"({"name":"Zena Testerson","id":"100004217"})";
constexpr const char* kCreatedTime = "2012-03-05T14:07:09+0000";
constexpr const char* kRequestMessage = "Test message";
// FriendsJson invents this many names and ids afresh on every fetch, so the friends list differs
// from one fetch to the next.
constexpr int kFriendCount = 300;
// GameCustomDialogSend measures the image file by seeking to its end and raises an extra notice
// when its size is more than this many bytes.
constexpr long kMaxImageBytes = 161792;

// RandomText draws only from the first modulo characters: 62 takes digits and both letter cases,
// 10 takes the digits alone.
constexpr const char* kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// FreeRequest frees the four heap strings; message points at kRequestMessage and is never freed.
struct znRequest {
    char* id;
    char* from_id;
    char* from_name;
    const char* message;
    char* data;  // JSON-escaped
};

// id and name are heap copies freed by ZNI_ResetSocialState; score is drawn by AddFakeScores from
// own_score at the time it is added.
struct znFakeScore {
    int32_t score;
    char* id;
    char* name;
};

// ---- Simulation state
std::atomic<int32_t> logged_in{0};
// Set by SendScore and zeroed by each completed login. It is also the first entry of every scores
// result.
std::atomic<int32_t> own_score{0};
// Read and changed only by extension calls. A fetch turns the list into JSON when it is called, so
// changes made during the fetch's delay do not appear in its event.
znArray<znRequest> requests;
znArray<znFakeScore> fake_scores;
// Numbers the GameCustomDialogSend popups, counting from 1 after each reset.
int32_t alert_count = 0;

// Busy marks: taken by the caller with one test-and-set, cleared by the worker.
std::atomic<bool> login_busy{false};
// Each fetch kind has its own mark, so a requests fetch can run beside a scores fetch but not
// beside a second requests fetch.
std::atomic<bool> requests_busy{false};
std::atomic<bool> scores_busy{false};
std::atomic<bool> friends_busy{false};

// ------------------------------------------------------------------ random texts

std::string RandomText(const char* alphabet, int modulo) {
    // Always seven characters, each at index ZNI_Random() % modulo, so modulo must not exceed the
    // 62 characters of kAlphabet.
    std::string text(7, ' ');
    for (char& c : text) c = alphabet[ZNI_Random() % modulo];
    return text;
}
std::string RandomWord() {
    return RandomText(kAlphabet, 62);
}
std::string RandomDigits() {
    return RandomText(kAlphabet, 10);
}

// JSON string content: quotes, backslashes and control characters escaped; other bytes as they are.
std::string JsonEscape(const char* text) {
    std::string out;
    // A null text comes out as an empty string.
    for (const char* p = text ? text : ""; *p; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char code[8];
                    snprintf(code, sizeof code, "\\u%04X", c);
                    out += code;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// Heap copy through StrDup; every copy stored in a record is released later with free(), in
// FreeRequest or the reset.
char* Copy(const std::string& text) {
    return StrDup(text.c_str());
}

// ------------------------------------------------------------------ lists

void AddFakeScores(int n) {
    // A score base of 0 (no score sent yet) draws from 1..100; 64 bits keep 2 x score exact.
    int64_t base = 2 * static_cast<int64_t>(own_score.load());
    // Negative scores are mirrored so the modulo range stays positive. For example, own_score 40
    // or -40 gives base 80 and scores 1..80; own_score 0 gives 1..100.
    if (base < 0) base = -base;
    for (int i = 0; i < n; i++) {
        const std::string word = RandomWord();
        const std::string digits = RandomDigits();
        znFakeScore record{};
        record.id = Copy(digits);
        // One random word used twice, so a fake name reads like "k3Fz9Qa k3Fz9Qa".
        record.name = Copy(word + " " + word);
        record.score = 1 + static_cast<int32_t>(ZNI_Random() % (base ? base : 100));
        fake_scores.Append(record);
    }
}

// The argument is stored JSON-escaped, because RequestsJson places data between quotes without
// escaping it again. A null argument stores an empty data text.
void AddRequest(const char* argument) {
    const std::string word = RandomWord();
    const std::string from_id = RandomDigits();
    const std::string id = RandomDigits();
    znRequest record{};
    record.id = Copy(id);
    record.from_id = Copy(from_id);
    record.from_name = Copy(word + " " + word);
    record.message = kRequestMessage;
    record.data = Copy(JsonEscape(argument));
    requests.Append(record);
}

void FreeRequest(znRequest& r) {
    free(r.id);
    free(r.from_id);
    free(r.from_name);
    free(r.data);
}

// Walks from the end so that removing index i cannot disturb the indices still to visit. Every
// record with a matching id is removed, and no match is not an error.
void DeleteRequests(const char* id) {
    for (int i = requests.count - 1; i >= 0; i--) {
        if (!StrEquals(requests.data[i].id, id)) continue;
        FreeRequest(requests.data[i]);
        requests.RemoveAt(i);
    }
}

// ------------------------------------------------------------------ JSON results

std::string RequestsJson() {
    // Only data is escaped; the other texts are random letters and digits or constants, which need
    // no escaping. An empty list gives {"data":[]}.
    std::string json = "{\"data\":[";
    for (int i = 0; i < requests.count; i++) {
        const znRequest& r = requests.data[i];
        if (i) json += ",";
        json += std::string("{\"id\":\"") + r.id + "\",\"application\":" + kRequestApp +
                ",\"to\":" + kRecipient + ",\"from\":{\"name\":\"" + r.from_name + "\",\"id\":\"" +
                r.from_id + "\"},\"message\":\"" + r.message + "\",\"data\":\"" + r.data +
                "\",\"created_time\":\"" + kCreatedTime + "\"}";
    }
    return json + "]}";
}

std::string ScoreJson(const char* name, const char* id, int32_t score) {
    return std::string("{\"user\":{\"name\":\"") + name + "\",\"id\":\"" + id +
           "\"},\"score\":" + std::to_string(score) + ",\"application\":" + kScoreApp + "}";
}

std::string ScoresJson() {
    // The simulated user's own score always comes first, so the result has one entry even before
    // any score was sent.
    std::string json = "{\"data\":[" + ScoreJson(kTestName, kUserId, own_score.load());
    for (int i = 0; i < fake_scores.count; i++) {
        const znFakeScore& s = fake_scores.data[i];
        json += "," + ScoreJson(s.name, s.id, s.score);
    }
    return json + "]}";
}

std::string FriendsJson() {
    std::string json = "{\"data\":[";
    for (int i = 0; i < kFriendCount; i++) {
        const std::string word = RandomWord();
        const std::string id = RandomDigits();
        if (i) json += ",";
        json += "{\"name\":\"" + word + " " + word + "\",\"id\":\"" + id + "\"}";
    }
    return json + "]}";
}

// ------------------------------------------------------------------ events and state file

// A social event with owned copies; length is the text's byte length for JSON results.
znEvent* NewSocialEvent(const char* kind, const std::string& text, bool json) {
    // Allocated with new, and each text is a separate heap copy. The shell is always deleted by
    // PostAndDrop or DropEvent, while the texts go to the queue or are freed.
    znEvent* event = new znEvent{};
    event->type = ZN_EVENT_SOCIAL;
    event->social.network = StrDup(kNetwork);
    event->social.result_kind = StrDup(kind);
    event->social.result_text = Copy(text);
    // For example, an empty requests list has the text {"data":[]}, so length is 11; plain results
    // such as "OK" keep 0.
    event->social.length = json ? static_cast<int32_t>(text.size()) : 0;
    return event;
}

// For events the queue never saw: their texts are freed first, then the shell.
void DropEvent(znEvent* event) {
    ZNI_FreeSimulationEvent(event);
    delete event;
}

// The queue takes over the texts.
void PostAndDrop(znEvent* event) {
    // Only the znEvent allocation is deleted here; its texts have passed to
    // ZNI_PostSimulationEvent.
    ZNI_PostSimulationEvent(event);
    delete event;
}

void PostResult(const char* kind, const char* text) {
    PostAndDrop(NewSocialEvent(kind, text, false));
}

// Existence is tested by opening the file for reading.
bool StateFileExists() {
    znFileHandle* file = ZN_OpenFile(kStateFile, "rb");
    if (!file) return false;
    ZN_CloseFile(file);
    return true;
}

void WriteStateFile() {
    znFileHandle* file = ZN_OpenFile(kStateFile, "wb");
    if (!file) return;  // only the restart behaviour is lost
    ZN_WriteFile(kStateText, static_cast<int>(strlen(kStateText)), file);
    ZN_CloseFile(file);
}

void DeleteStateFile() {
    // Checked first, so a logout with no state file never calls ZN_DeleteFile.
    if (StateFileExists()) ZN_DeleteFile(kStateFile);
}

// ------------------------------------------------------------------ threads

void LoginThread(void*) {
    // The first wait is 3000..6999 ms. If the engine quits during it, nothing is written or posted
    // and only the mark is cleared. The user data follows LOGGED_IN after another 100..1099 ms,
    // always in this order.
    if (ZNI_SimulationWait(3000 + ZNI_Random() % 4000)) {
        WriteStateFile();
        logged_in = 1;
        own_score = 0;
        PostResult("LOGGED_IN", "OK");
        if (ZNI_SimulationWait(100 + ZNI_Random() % 1000)) {
            PostResult("USER_DATA_FIRST_NAME", kFirstName);
            PostResult("USER_DATA_LAST_NAME", kLastName);
            PostResult("USER_DATA_FACEBOOK_ID", kUserId);
            PostResult("USER_DATA_LOCATION", kLocation);
            PostResult("USER_DATA_BIRTHDAY", kBirthday);
            PostResult("USER_DATA_GENDER", kGender);
        }
    }
    // Cleared only after every event is posted, so no new login or logout can start while this
    // thread still posts.
    login_busy = false;
    ZNI_EndSimulationThread();
}

void LogoutThread(void*) {
    // Waits 3000..4999 ms. A quit during the wait leaves the user logged in and the state file in
    // place.
    if (ZNI_SimulationWait(3000 + ZNI_Random() % 2000)) {
        logged_in = 0;
        PostResult("LOGGED_OUT", "OK");
        DeleteStateFile();
    }
    login_busy = false;
    ZNI_EndSimulationThread();
}

// A fetch: its prepared event and the mark to clear.
struct znFetch {
    znEvent* event;
    std::atomic<bool>* mark;
};

// Owns the fetch and its event. It posts after 3000..4999 ms or frees the event on quit, then
// always clears the mark and deletes the fetch.
void FetchThread(void* parameter) {
    znFetch* fetch = static_cast<znFetch*>(parameter);
    if (ZNI_SimulationWait(3000 + ZNI_Random() % 2000))
        PostAndDrop(fetch->event);
    else
        DropEvent(fetch->event);
    *fetch->mark = false;
    delete fetch;
    ZNI_EndSimulationThread();
}

// Takes mark and starts the thread; a lost race, a quitting engine or a thread that cannot
// start answers "FAIL" with the mark as it was (and the fetch freed).
const char* StartWorker(std::atomic<bool>& mark, const char* name, void (*body)(void*), znFetch* fetch) {
    // exchange(true) returns the old value, so only the one caller that finds the mark clear goes
    // on. A refusal here leaves the mark as another caller set it.
    if (ZNI_IsQuitting() || mark.exchange(true)) {
        if (fetch) {
            DropEvent(fetch->event);
            delete fetch;
        }
        return "FAIL";
    }
    // From here on, the thread owns fetch and must clear the mark itself.
    if (ZNI_StartSimulationThread(name, body, fetch)) return "OK";
    // The thread never started, so the mark is given back and the next call can try again.
    mark = false;
    if (fetch) {
        DropEvent(fetch->event);
        delete fetch;
    }
    return "FAIL";
}

// Checking mark.load() first skips building the JSON when a fetch of this kind is already busy;
// StartWorker's exchange still decides any race. json() runs here, before the thread starts.
const char* Fetch(std::atomic<bool>& mark, const char* thread, const char* kind, std::string (*json)()) {
    if (!logged_in.load() || mark.load()) return "FAIL";
    return StartWorker(mark, thread, FetchThread, new znFetch{NewSocialEvent(kind, json(), true), &mark});
}

// Names come in pairs: the FACEBOOK_ name and the SOCIAL_ name do the same.
bool Is(const char* name, const char* facebook, const char* social) {
    return StrEquals(name, facebook) || StrEquals(name, social);
}

}  // namespace

// ------------------------------------------------------------------ social handler

const char* ZNI_SocialExtension(const char* name, const char* argument) {
    // nullptr means "not answered", and GameCustomDialogSend then tries the next handler.
    // GenerateFakeScores and DeleteRequest also return nullptr after acting, so the ads and
    // analytics handlers are still asked for those names.
    if (!name) return nullptr;
    if (Is(name, "FACEBOOK_Login", "SOCIAL_Login")) {
        // Fails while a login or logout thread runs; when already logged in it answers OK without
        // starting a thread.
        if (login_busy.load()) return "FAIL";
        if (logged_in.load()) return "OK";
        return StartWorker(login_busy, "SimulateFacebookLogin", LoginThread, nullptr);
    }
    if (StrEquals(name, "SOCIAL_AutoLogin")) {
        if (login_busy.load()) return "FAIL";
        // Answers OK without starting anything when already logged in or when no state file marks
        // an earlier login.
        if (logged_in.load() || !StateFileExists()) return "OK";
        return StartWorker(login_busy, "SimulateFacebookLogin", LoginThread, nullptr);
    }
    if (Is(name, "FACEBOOK_Logout", "SOCIAL_Logout")) {
        // Has no login check: it starts a logout thread even when nobody is logged in, and fails
        // only while login_busy is taken.
        return StartWorker(login_busy, "SimulateFacebookLogout", LogoutThread, nullptr);
    }
    if (Is(name, "FACEBOOK_GetStatus", "SOCIAL_GetStatus"))
        return logged_in.load() == 1 ? "FB_STATE_CREATED_OPEN" : "FB_STATE_CLOSED";
    if (Is(name, "FACEBOOK_FetchFriends", "SOCIAL_FetchFriends"))
        return Fetch(friends_busy, "SimulateFetchFriends", "SOCIAL_FRIENDS", FriendsJson);
    if (Is(name, "FACEBOOK_FetchScores", "SOCIAL_FetchScores"))
        return Fetch(scores_busy, "SimulateFetchScores", "SOCIAL_SCORES", ScoresJson);
    if (Is(name, "FACEBOOK_FetchRequests", "SOCIAL_FetchRequests"))
        return Fetch(requests_busy, "SimulateFetchRequests", "SOCIAL_REQUESTS", RequestsJson);
    if (Is(name, "FACEBOOK_SendScore", "SOCIAL_SendScore")) {
        if (!logged_in.load()) return "FAIL";
        // An argument without digits sends 0. Each send also adds one fake score, drawn from the
        // score just sent.
        own_score = ZNI_ReadArgumentInt(argument);
        AddFakeScores(1);
        return "OK";
    }
    if (Is(name, "FACEBOOK_GenerateFakeScores", "SOCIAL_GenerateFakeScores")) {
        // Works without a login and adds five scores on each call.
        AddFakeScores(5);
        return nullptr;
    }
    if (Is(name, "FACEBOOK_Request", "SOCIAL_SendRequest")) {
        if (!logged_in.load()) return "FAIL";
        AddRequest(argument);
        return "OK";
    }
    if (Is(name, "FACEBOOK_DeleteRequest", "SOCIAL_DeleteRequest")) {
        if (!logged_in.load()) return "FAIL";
        DeleteRequests(argument);
        return nullptr;
    }
    if (Is(name, "FACEBOOK_GetUserImageUrl", "SOCIAL_GetUserImageUrl")) {
        // Static, so the returned pointer stays valid after the call but each call overwrites it.
        // The doubled %% survive snprintf as %s and %d placeholders, so the caller receives a
        // format with slots for a text and two sizes.
        static char url[512];
        if (ZNI_HasFeature("FAKE_SOCIAL_USER_IMAGES"))
            snprintf(url, sizeof url, "http://%s/?page=GenerateTestAd&text=%%s&w=%%d&h=%%d",
                     ZNI_FakeImageHost());
        else
            snprintf(url, sizeof url, "http://%s/%%s/picture?width=%%d&height=%%d&return_ssl_resources=0",
                     ZNI_SocialGraphHost());
        return url;
    }
    return nullptr;
}

// ------------------------------------------------------------------ developer chain

const char* GameCustomDialogSend(const char* argument, const char* name) {
    // The handlers are asked in order (social, ads, analytics) and the first non-null answer wins.
    // This function takes argument first and name second, the reverse of the handlers it calls.
    if (const char* answer = ZNI_SocialExtension(name, argument)) return answer;
    if (const char* answer = ZNI_AdsExtension(name, argument)) return answer;
    if (const char* answer = ZNI_AnalyticsExtension(name, argument)) return answer;
    // Only the exact name raises the alert, or every developer-mode call would.
    if (!StrEquals(name, "GameCustomDialogSend")) return nullptr;

    // The argument is split at ';'. For example "score;42;Hi;pic.png" gives data name "score",
    // detail "42", message "Hi" and image "pic.png", while missing items come out empty.
    static char data_name[1023], data_detail[1023], user_message[1023], image_file[1023];
    const char* text = argument ? argument : "";
    ZNI_ArgumentItem(text, ';', 0, data_name);
    ZNI_ArgumentItem(text, ';', 1, data_detail);
    ZNI_ArgumentItem(text, ';', 2, user_message);
    ZNI_ArgumentItem(text, ';', 3, image_file);
    alert_count++;

    // An empty image name skips the open, and an image that cannot be opened skips the size check
    // without a notice.
    if (znFileHandle* image = image_file[0] ? ZN_OpenFile(image_file, "rb") : nullptr) {
        ZN_SeekFile(image, 0, ZN_SEEK_END);
        if (ZN_TellFile(image) > kMaxImageBytes)
            ZN_Popup(ZN_POPUP_NOTICE, "Game Alert #%d\n\nFile '%s' is too large! It can be max 160KB.",
                     alert_count, image_file);
        ZN_CloseFile(image);
    }
    ZN_Popup(
        ZN_POPUP_NOTICE,
        "Game Alert #%d\n\nUser message: '%s'\nData name: '%s'\nData detail: '%s'\nImage file name: '%s'\n",
        alert_count, user_message, data_name, data_detail, image_file);

    // A stack event with no texts, so nothing is owned; the call still returns nullptr after
    // posting SEND_OK.
    znEvent event{};
    event.type = ZN_EVENT_MESSAGE;
    event.message.name = ZN_MESSAGE_SEND_OK;
    ZNI_PostSimulationEvent(&event);
    return nullptr;
}

// ------------------------------------------------------------------ reset

void ZNI_ResetSocialState() {
    // Frees each record's strings before Reset drops the records. The busy marks are then cleared
    // whether or not a worker holds them.
    for (int i = 0; i < requests.count; i++) FreeRequest(requests.data[i]);
    requests.Reset();
    for (int i = 0; i < fake_scores.count; i++) {
        free(fake_scores.data[i].id);
        free(fake_scores.data[i].name);
    }
    fake_scores.Reset();
    logged_in = 0;
    own_score = 0;
    alert_count = 0;
    login_busy = requests_busy = scores_busy = friends_busy = false;
}
