// The social-network simulation: answers of every FACEBOOK_/SOCIAL_ pair, the delayed results
// as event 36, the JSON results, the state file, the busy marks and the threads' end on quit.
// In-process: the fixture resets the simulation state and ends its threads after each case.
#include <gmock/gmock.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/core_thread.h"
#include "platform/platform_sim.h"
#include "sys/win32/win32_testctl.h"
#include "tests/platform/platform_fixture.h"

namespace zntest {
namespace {

using Json = nlohmann::json;

// All setup comes from Platform: instant waits, a recording Event, and threads ended after each
// case.
class SocialSim : public Platform {};

// A random 7-character word written twice with a blank between.
bool IsDoubledWord(const std::string& name) {
    // For example "abc1234 abc1234": 15 characters, a blank at index 7, two equal halves, and only
    // letters or digits.
    if (name.size() != 15 || name[7] != ' ' || name.substr(0, 7) != name.substr(8)) return false;
    for (char c : name.substr(0, 7))
        if (!isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string StateFile(const std::string& user) {
    return ReadFile(user + "/facebook_simulator.txt").value_or("<none>");
}

TEST_F(SocialSim, LoginAnswersAtOnceAndPostsTheUserLater) {
    // HOLD stops the login thread at its wait, so the busy state can be checked while it lasts.
    PlatformTest_SetWaitMode(PlatformWaitMode::HOLD);
    EXPECT_EQ(Social("SOCIAL_Login"), "OK");
    // Waits until the thread is actually held; before that, the answers below could still come
    // from an idle state.
    ASSERT_TRUE(PlatformTest_WaitForWaits(1));
    // While one login runs, any other login, logout or AutoLogin answers FAIL, and the status
    // stays closed until the thread finishes.
    EXPECT_EQ(Social("SOCIAL_Login"), "FAIL");
    EXPECT_EQ(Social("FACEBOOK_Login"), "FAIL");
    EXPECT_EQ(Social("SOCIAL_Logout"), "FAIL");
    EXPECT_EQ(Social("SOCIAL_GetStatus"), "FB_STATE_CLOSED");
    EXPECT_TRUE(Deliver().empty());

    PlatformTest_ReleaseWaits();
    ASSERT_TRUE(PlatformTest_WaitForThreads());
    const std::vector<int> waits = PlatformTest_Waits();
    // Two waits are recorded: 3000 to 6999 ms before login, then 100 to 1099 ms before the user
    // data.
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_GE(waits[0], 3000);
    EXPECT_LE(waits[0], 6999);
    EXPECT_GE(waits[1], 100);
    EXPECT_LE(waits[1], 1099);

    const std::vector<SeenEvent> events = Deliver();
    // The login result comes first, then six user fields, all with length 0 and non-empty text.
    const std::vector<std::string> kinds = {
        "LOGGED_IN",          "USER_DATA_FIRST_NAME", "USER_DATA_LAST_NAME", "USER_DATA_FACEBOOK_ID",
        "USER_DATA_LOCATION", "USER_DATA_BIRTHDAY",   "USER_DATA_GENDER"};
    ASSERT_EQ(events.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); i++) {
        SCOPED_TRACE(kinds[i]);
        EXPECT_EQ(events[i].type, (uint32_t)ZN_EVENT_SOCIAL);
        EXPECT_EQ(events[i].network, "facebook");
        EXPECT_EQ(events[i].kind, kinds[i]);
        EXPECT_EQ(events[i].length, 0);
        EXPECT_FALSE(events[i].text.empty());
    }
    EXPECT_EQ(events[0].text, "OK");
    EXPECT_THAT(events[3].text, ::testing::MatchesRegex("[1-9][0-9]{8}"));
    EXPECT_THAT(events[4].text, ::testing::MatchesRegex("[A-Z][a-z]+, [A-Z][a-z]+"));
    EXPECT_THAT(events[5].text, ::testing::MatchesRegex("[1-9][0-9]?\\.[1-9][0-9]?\\.[0-9]{4}"));
    EXPECT_EQ(Social("SOCIAL_GetStatus"), "FB_STATE_CREATED_OPEN");
    EXPECT_EQ(StateFile(user), "facebook");
    // When already logged in, Login answers OK without starting a thread.
    EXPECT_EQ(Social("SOCIAL_Login"), "OK");  // already logged in: starts nothing
    EXPECT_EQ(PlatformTest_ThreadCount(), 0);
}

TEST_F(SocialSim, LogoutPostsAndDeletesTheStateFile) {
    LogIn();
    EXPECT_EQ(Social("FACEBOOK_Logout"), "OK");
    // Logout runs on a thread too; its single LOGGED_OUT event arrives once the thread ends.
    ASSERT_TRUE(PlatformTest_WaitForThreads());
    const std::vector<SeenEvent> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, "LOGGED_OUT");
    EXPECT_EQ(events[0].text, "OK");
    EXPECT_EQ(Social("SOCIAL_GetStatus"), "FB_STATE_CLOSED");
    EXPECT_EQ(StateFile(user), "<none>");
    // Logging out twice still answers OK.
    EXPECT_EQ(Social("SOCIAL_Logout"), "OK");  // also when logged out
    ASSERT_TRUE(PlatformTest_WaitForThreads());
}

TEST_F(SocialSim, AutoLoginNeedsTheStateFile) {
    // Without the state file, AutoLogin answers OK but starts no thread and records no wait.
    EXPECT_EQ(Social("SOCIAL_AutoLogin", ""), "OK");
    EXPECT_EQ(PlatformTest_ThreadCount(), 0);
    EXPECT_TRUE(PlatformTest_Waits().empty());
    WriteFile(user + "/facebook_simulator.txt", "facebook");
    PlatformTest_SetWaitMode(PlatformWaitMode::HOLD);
    EXPECT_EQ(Social("SOCIAL_AutoLogin", ""), "OK");
    ASSERT_TRUE(PlatformTest_WaitForWaits(1));
    // A second AutoLogin while the first is held fails, just as Login does.
    EXPECT_EQ(Social("SOCIAL_AutoLogin", ""), "FAIL");
    PlatformTest_ReleaseWaits();
    ASSERT_TRUE(PlatformTest_WaitForThreads());
    EXPECT_EQ(Social("SOCIAL_GetStatus"), "FB_STATE_CREATED_OPEN");
}

// Every pair answers alike, logged out and logged in.
TEST_F(SocialSim, EveryPairAnswersAlike) {
    struct Row {
        const char* facebook;
        const char* social;
        const char* argument;
        const char* logged_out;
        const char* logged_in;
    };
    // Each row gives the answer when logged out and when logged in, with "<null>" for no answer.
    // GenerateFakeScores and unknown names never answer, and DeleteRequest answers only when
    // logged out (FAIL). Both prefixes must behave alike.
    const Row rows[] = {
        {"FACEBOOK_Login", "SOCIAL_Login", nullptr, "OK", "OK"},
        {"FACEBOOK_Logout", "SOCIAL_Logout", nullptr, "OK", "OK"},
        {"FACEBOOK_GetStatus", "SOCIAL_GetStatus", nullptr, "FB_STATE_CLOSED", "FB_STATE_CREATED_OPEN"},
        {"FACEBOOK_FetchFriends", "SOCIAL_FetchFriends", nullptr, "FAIL", "OK"},
        {"FACEBOOK_FetchScores", "SOCIAL_FetchScores", nullptr, "FAIL", "OK"},
        {"FACEBOOK_FetchRequests", "SOCIAL_FetchRequests", nullptr, "FAIL", "OK"},
        {"FACEBOOK_SendScore", "SOCIAL_SendScore", "7", "FAIL", "OK"},
        {"FACEBOOK_GenerateFakeScores", "SOCIAL_GenerateFakeScores", nullptr, "<null>", "<null>"},
        {"FACEBOOK_Request", "SOCIAL_SendRequest", "x", "FAIL", "OK"},
        {"FACEBOOK_DeleteRequest", "SOCIAL_DeleteRequest", "1", "FAIL", "<null>"},
        {"FACEBOOK_GetUserImageUrl", "SOCIAL_GetUserImageUrl", nullptr,
         "http://127.0.0.1:8080/%s/picture?width=%d&height=%d&return_ssl_resources=0",
         "http://127.0.0.1:8080/%s/picture?width=%d&height=%d&return_ssl_resources=0"},
        {"SOCIAL_Unknown", "FACEBOOK_Unknown", "x", "<null>", "<null>"},
    };
    for (const Row& row : rows) {
        for (const char* name : {row.facebook, row.social}) {
            SCOPED_TRACE(name);
            // Each name gets a fresh simulation twice, once logged out and once after LogIn, so
            // earlier rows cannot affect it.
            Restart();
            EXPECT_EQ(Social(name, row.argument), row.logged_out);
            ASSERT_TRUE(PlatformTest_WaitForThreads());
            Restart();
            LogIn();
            EXPECT_EQ(Social(name, row.argument), row.logged_in);
            ASSERT_TRUE(PlatformTest_WaitForThreads());
            // Drops whatever the call posted, so the next Restart starts empty.
            Deliver();
        }
    }
}

TEST_F(SocialSim, ScoresHoldTheUserThenTheFakeScores) {
    EXPECT_EQ(Social("SOCIAL_FetchScores"), "FAIL");
    LogIn();
    EXPECT_EQ(Social("SOCIAL_SendScore", "100"), "OK");
    PlatformTest_SetWaitMode(PlatformWaitMode::HOLD);
    EXPECT_EQ(Social("SOCIAL_FetchScores"), "OK");
    ASSERT_TRUE(PlatformTest_WaitForWaits(1));
    // The held fetch blocks a second fetch, but SendScore still answers OK while it waits.
    EXPECT_EQ(Social("SOCIAL_FetchScores"), "FAIL");
    EXPECT_EQ(Social("SOCIAL_SendScore", "5"), "OK");  // after the call: not in its result
    PlatformTest_ReleaseWaits();
    ASSERT_TRUE(PlatformTest_WaitForThreads());
    std::vector<SeenEvent> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, "SOCIAL_SCORES");
    // length counts the whole JSON text.
    EXPECT_EQ(events[0].length, (int32_t)events[0].text.size());
    const Json json = Json::parse(events[0].text);
    ASSERT_EQ(json["data"].size(), 2u);
    // The first entry is the user with the last score sent before the fetch; the score 5 sent
    // afterwards does not change it.
    const Json& me = json["data"][0];
    EXPECT_EQ(me["score"], 100);
    EXPECT_THAT(me["user"]["id"].get<std::string>(), ::testing::MatchesRegex("[1-9][0-9]{8}"));
    EXPECT_EQ(me["application"].size(), 3u);
    const Json& fake = json["data"][1];
    // The fake entry scores 1 to 200 here.
    EXPECT_GE(fake["score"].get<int>(), 1);
    EXPECT_LE(fake["score"].get<int>(), 200);
    EXPECT_THAT(fake["user"]["id"].get<std::string>(), ::testing::MatchesRegex("[0-9]{7}"));
    EXPECT_TRUE(IsDoubledWord(fake["user"]["name"].get<std::string>()))
        << fake["user"]["name"].get<std::string>();
    // Fake entries carry the same three-field application object as the user.
    EXPECT_EQ(fake["application"], me["application"]);
}

// Fake scores before any score (score base 0), and scores near the 32-bit limit.
TEST_F(SocialSim, FakeScoresStayInRangeWithoutAScore) {
    // Answers nothing even when logged out.
    EXPECT_EQ(Social("SOCIAL_GenerateFakeScores"), "<null>");
    LogIn();
    EXPECT_EQ(Social("SOCIAL_SendScore", "2147483647"), "OK");
    EXPECT_EQ(Social("SOCIAL_SendScore", "-2147483648"), "OK");
    const Json json = Json::parse(FetchResult("SOCIAL_FetchScores", "SOCIAL_SCORES"));
    // After two scores, data holds eight entries: the user first, five fakes in 1 to 100, as when
    // no score was sent, then two more.
    ASSERT_EQ(json["data"].size(), 8u);
    for (int i = 1; i <= 5; i++) {
        EXPECT_GE(json["data"][i]["score"].get<int>(), 1);
        EXPECT_LE(json["data"][i]["score"].get<int>(), 100);
    }
    // The last score sent, INT32_MIN, is the one stored.
    EXPECT_EQ(json["data"][0]["score"], INT32_MIN);
    // Read as 64-bit so that values near the 32-bit limit are compared without wrapping.
    for (int i = 6; i <= 7; i++) EXPECT_GE(json["data"][i]["score"].get<int64_t>(), 1);
}

TEST_F(SocialSim, RequestsKeepTheirDataAsValidJson) {
    LogIn();
    // Data with quotes, backslashes, a tab, a control byte and non-ASCII bytes; it must come back
    // unchanged after the JSON round trip.
    const std::string data = "say \"hi\" \\ \t\x01 \xC3\xA9 end\\";
    EXPECT_EQ(Social("SOCIAL_SendRequest", data.c_str()), "OK");
    // A request with a null argument is stored with empty data.
    EXPECT_EQ(Social("FACEBOOK_Request", nullptr), "OK");
    int32_t length = 0;
    const std::string text = FetchResult("SOCIAL_FetchRequests", "SOCIAL_REQUESTS", &length);
    EXPECT_EQ(length, (int32_t)text.size());
    const Json json = Json::parse(text);
    ASSERT_EQ(json["data"].size(), 2u);
    const Json& r = json["data"][0];
    EXPECT_EQ(r["data"], data);
    EXPECT_EQ(json["data"][1]["data"], "");
    EXPECT_EQ(r["message"], "Test message");
    EXPECT_THAT(r["id"].get<std::string>(), ::testing::MatchesRegex("[0-9]{7}"));
    EXPECT_THAT(r["from"]["id"].get<std::string>(), ::testing::MatchesRegex("[0-9]{7}"));
    EXPECT_TRUE(IsDoubledWord(r["from"]["name"].get<std::string>())) << r["from"]["name"].get<std::string>();
    EXPECT_THAT(r["created_time"].get<std::string>(),
                ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\+0000"));
    // The first "id" key must come right after the object's opening brace, so id is written as the
    // first key.
    EXPECT_EQ(text.find("\"id\""), text.find("{\"id\"") + 1) << "keys in their order";
    EXPECT_EQ(r["to"].size(), 2u);
    EXPECT_EQ(r["application"].size(), 3u);
    // A second LogIn leaves the stored requests and the logged-in user unchanged.
    LogIn();  // already logged in: nothing changes
    EXPECT_EQ(Social("SOCIAL_SendScore", "1"), "OK");
    const Json scores = Json::parse(FetchResult("SOCIAL_FetchScores", "SOCIAL_SCORES"));
    // Scores and requests carry different application ids.
    EXPECT_NE(scores["data"][0]["application"]["id"], r["application"]["id"]);

    // Deleting answers nothing, but both requests are gone at the next fetch.
    EXPECT_EQ(Social("SOCIAL_DeleteRequest", r["id"].get<std::string>().c_str()), "<null>");
    EXPECT_EQ(Social("SOCIAL_DeleteRequest", json["data"][1]["id"].get<std::string>().c_str()), "<null>");
    EXPECT_EQ(Json::parse(FetchResult("SOCIAL_FetchRequests", "SOCIAL_REQUESTS"))["data"].size(), 0u);
}

TEST_F(SocialSim, FriendsAreDrawnAfreshForEveryFetch) {
    LogIn();
    const Json first = Json::parse(FetchResult("SOCIAL_FetchFriends", "SOCIAL_FRIENDS"));
    const Json second = Json::parse(FetchResult("FACEBOOK_FetchFriends", "SOCIAL_FRIENDS"));
    ASSERT_EQ(first["data"].size(), 300u);
    ASSERT_EQ(second["data"].size(), 300u);
    // Each fetch draws its 300 friends anew, so two fetches differ.
    EXPECT_NE(first, second);
    for (const Json& f : first["data"]) {
        EXPECT_TRUE(IsDoubledWord(f["name"].get<std::string>())) << f["name"].get<std::string>();
        EXPECT_THAT(f["id"].get<std::string>(), ::testing::MatchesRegex("[0-9]{7}"));
    }
}

TEST_F(SocialSim, UserImageUrlFollowsTheFeature) {
    // The feature is one item of a comma-separated list; with it, the URL points to a generated
    // test page.
    static char features[] = "A,FAKE_SOCIAL_USER_IMAGES";
    zn_core.features = features;
    EXPECT_EQ(Social("SOCIAL_GetUserImageUrl"),
              "http://127.0.0.1:8080/?page=GenerateTestAd&text=%s&w=%d&h=%d");
    // The hosts replace the ones used in both URL forms.
    PlatformTest_SetSocialHosts("graph.test", "images.test");
    EXPECT_EQ(Social("FACEBOOK_GetUserImageUrl"),
              "http://images.test/?page=GenerateTestAd&text=%s&w=%d&h=%d");
    zn_core.features = nullptr;
    // Without the feature, the URL falls back to the picture form on the graph host that was set.
    EXPECT_EQ(Social("SOCIAL_GetUserImageUrl"),
              "http://graph.test/%s/picture?width=%d&height=%d&return_ssl_resources=0");
}

// A thread that cannot start leaves nothing taken: the next call works.
TEST_F(SocialSim, ThreadThatCannotStartAnswersFail) {
    // A thread that fails to start gives FAIL and posts nothing; it leaves no busy mark, so the
    // same call then succeeds and posts one event.
    Win32Test_FailNextThreads(1);
    EXPECT_EQ(Social("SOCIAL_Login"), "FAIL");
    EXPECT_EQ(Social("SOCIAL_Login"), "OK");
    ASSERT_TRUE(PlatformTest_WaitForThreads());
    Deliver();
    for (const char* name :
         {"SOCIAL_FetchFriends", "SOCIAL_FetchScores", "SOCIAL_FetchRequests", "SOCIAL_Logout"}) {
        SCOPED_TRACE(name);
        Win32Test_FailNextThreads(1);
        EXPECT_EQ(Social(name), "FAIL");
        EXPECT_TRUE(Deliver().empty());
        EXPECT_EQ(Social(name), "OK");
        ASSERT_TRUE(PlatformTest_WaitForThreads());
        EXPECT_EQ(Deliver().size(), 1u);
    }
}

// Quit while every thread waits: they end at once, post nothing, touch no file and leave no
// mark; no new thread starts afterwards.
TEST_F(SocialSim, QuitEndsEveryWaitingThread) {
    LogIn();
    // All four calls are held at their waits, so Quit finds four live threads.
    PlatformTest_SetWaitMode(PlatformWaitMode::HOLD);
    for (const char* name :
         {"SOCIAL_FetchFriends", "SOCIAL_FetchScores", "SOCIAL_FetchRequests", "SOCIAL_Logout"})
        EXPECT_EQ(Social(name), "OK") << name;
    ASSERT_TRUE(PlatformTest_WaitForWaits(4));
    EXPECT_EQ(ZNI_GetLiveThreadCount(), 4);
    ZN_Quit();
    ASSERT_TRUE(PlatformTest_WaitForThreads());
    // The threads can still be counted as live for a short time after they end, so the count is
    // polled for up to about a second.
    for (int i = 0; i < 1000 && ZNI_GetLiveThreadCount() > 0; i++) ZN_Sleep(1);
    EXPECT_EQ(ZNI_GetLiveThreadCount(), 0);
    EXPECT_TRUE(Deliver().empty());
    // The state file stays and the status stays open: ended threads change nothing.
    EXPECT_EQ(StateFile(user), "facebook");
    EXPECT_EQ(Social("SOCIAL_GetStatus"), "FB_STATE_CREATED_OPEN");
    // After Quit, any call that would start a thread answers FAIL.
    EXPECT_EQ(Social("SOCIAL_Logout"), "FAIL");
    EXPECT_EQ(Social("SOCIAL_FetchScores"), "FAIL");
    EXPECT_EQ(PlatformTest_ThreadCount(), 0);
}

// The real wait sleeps in short slices, so a quit ends a login seconds before its time.
TEST_F(SocialSim, RealWaitEndsSoonAfterQuit) {
    PlatformTest_SetWaitMode(PlatformWaitMode::REAL);
    EXPECT_EQ(Social("SOCIAL_Login"), "OK");
    // 120 ms lets the login thread start its real wait before Quit.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(PlatformTest_ThreadCount(), 1);
    const auto start = std::chrono::steady_clock::now();
    ZN_Quit();
    ASSERT_TRUE(PlatformTest_WaitForThreads());
    // The login itself takes 3 s or more; well below that, whatever else the machine runs.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_TRUE(Deliver().empty());
    // The login never completed, so no state file was written.
    EXPECT_EQ(StateFile(user), "<none>");
}

TEST_F(SocialSim, LoginAfterQuitFails) {
    ZN_Quit();
    // After Quit, both Login and AutoLogin fail, even with a state file present.
    EXPECT_EQ(Social("SOCIAL_Login"), "FAIL");
    WriteFile(user + "/facebook_simulator.txt", "facebook");
    EXPECT_EQ(Social("SOCIAL_AutoLogin", ""), "FAIL");
    EXPECT_EQ(PlatformTest_ThreadCount(), 0);
}

TEST_F(SocialSim, CustomDialogRaisesNumberedNotices) {
    ZN_AddSearchPath("res://", false);
    std::string big(161793, 'x');
    // One byte over the allowed image size; 161792 bytes are accepted and 161793 are refused.
    WriteRes("big.png", big);
    WriteRes("shot.png", std::string(161792, 'x'));
    // Fields separated by semicolons: data name, data detail, user message, image file name.
    EXPECT_EQ(Answer(GameCustomDialogSend("Level;Score 10;Hello;shot.png", "GameCustomDialogSend")),
              "<null>");
    // The size warning shares alert number #2 with the alert that follows it, so only the alerts
    // themselves move the counter.
    EXPECT_EQ(Answer(GameCustomDialogSend("a;b;c;big.png", "GameCustomDialogSend")), "<null>");
    // A null argument gives an alert with all four fields empty.
    EXPECT_EQ(Answer(GameCustomDialogSend(nullptr, "GameCustomDialogSend")), "<null>");
    // The name GameCustomDialog, without Send, makes no popup and posts no event.
    EXPECT_EQ(Answer(GameCustomDialogSend("x;y;z;w", "GameCustomDialog")), "<null>");
    EXPECT_EQ(Popups(),
              (std::vector<std::string>{
                  "Game Alert #1\n\nUser message: 'Hello'\nData name: 'Level'\nData detail: 'Score "
                  "10'\nImage file name: 'shot.png'\n",
                  "Game Alert #2\n\nFile 'big.png' is too large! It can be max 160KB.",
                  "Game Alert #2\n\nUser message: 'c'\nData name: 'a'\nData detail: 'b'\nImage file name: "
                  "'big.png'\n",
                  "Game Alert #3\n\nUser message: ''\nData name: ''\nData detail: ''\nImage file name: ''\n",
              }));
    const std::vector<SeenEvent> events = Deliver();
    // One SEND_OK message for each of the three alerts.
    ASSERT_EQ(events.size(), 3u);
    for (const SeenEvent& e : events) {
        EXPECT_EQ(e.type, (uint32_t)ZN_EVENT_MESSAGE);
        EXPECT_EQ(e.message, "SEND_OK");
    }
}

// The chain asks social, then ads, then analytics; the first answer wins.
TEST_F(SocialSim, ChainAsksEachHandlerInTurn) {
    // The social handler answers first, so no ads or analytics handler is asked.
    EXPECT_EQ(Answer(GameCustomDialogSend(nullptr, "SOCIAL_GetStatus")), "FB_STATE_CLOSED");
    EXPECT_EQ(Answer(GameCustomDialogSend(nullptr, "ADS_HasAd")), "YES");
    // An unknown name, or a null one, gets no answer from any handler and leaves no popup and no
    // event.
    EXPECT_EQ(Answer(GameCustomDialogSend("a b", "SOCIAL_Foo")), "<null>");
    EXPECT_EQ(Answer(GameCustomDialogSend(nullptr, nullptr)), "<null>");
    EXPECT_TRUE(Popups().empty());
    EXPECT_TRUE(Deliver().empty());
}

// Two threads log in at once: exactly one wins the mark.
class SocialRaceMT : public Platform {};

TEST_F(SocialRaceMT, OneOfTwoConcurrentLoginsWins) {
    for (int round = 0; round < 20; round++) {
        PlatformTest_SetWaitMode(PlatformWaitMode::HOLD);
        std::atomic<int> ok{0};
        std::atomic<bool> go{false};
        // Both threads spin until go is set, so their calls begin almost at the same moment.
        auto call = [&] {
            while (!go.load()) {
            }
            // HOLD keeps the winning login waiting, so the other call sees the busy mark and
            // answers FAIL.
            if (std::string(ZNI_SocialExtension("SOCIAL_Login", nullptr)) == "OK") ok++;
        };
        std::thread a(call), b(call);
        go = true;
        a.join();
        b.join();
        EXPECT_EQ(ok.load(), 1);
        // Ends the held thread and clears the state before the next of the 20 rounds.
        Restart();
    }
}

}  // namespace
}  // namespace zntest
