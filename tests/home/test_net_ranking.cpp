#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/records.h"
#include "frame/save.h"
#include "home/ranking_client.h"
#include "platform/common/http.h"
#include "platform/kit.h"
#include "tests/support/home_fixture.h"
#include "tests/support/test_http_server.h"

namespace {

constexpr int kSendX = 400, kSendY = 300;      // the send button's picture
constexpr int kEntryX = 230, kEntryY = 300;    // the handle-name button's picture
constexpr int kBrowserX = 570, kBrowserY = 380;  // the ranking page button's label

class NetRankingTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        ASSERT_TRUE(ranking_set_host("ranking.test"));
        ASSERT_TRUE(ranking_set_guard("4321"));
        g_system->player_id = 12345678;
        create_scene();
        scene_.screen = kHomeNetRanking;
        frame_at(0, 0);
    }
    void TearDown() override {
        ranking_set_host(RANKING_HOST);
        ranking_set_guard(RANKING_GUARD);
        HomeTest::TearDown();
    }

    void open_entry() {
        click(kEntryX, kEntryY);
        ASSERT_EQ(1, scene_.sub_state);
        ASSERT_EQ(0, scene_.selection);
    }
    // Types a text, presses Enter and lets the screen take it.
    void enter(const std::string& text) {
        headless_type_text(text);
        headless_text_enter();
        frame_at(0, 0);
    }
    std::string field_text() {
        char buf[64] = {};
        text_input_get(buf, sizeof buf, headless_active_text_input());
        return buf;
    }
    SystemSettings settings_file() {
        SystemSettings s{};
        std::string bytes = read_file(kSystemPath);
        EXPECT_EQ(sizeof s, bytes.size());
        if (bytes.size() == sizeof s) std::memcpy(&s, bytes.data(), sizeof s);
        return s;
    }
};

const std::string kBase = "http://ranking.test/pontaroku/hoshiku/";

}  // namespace

TEST_F(NetRankingTest, TwoStepEntryStoresNameAndAccountAndWritesTheFileOnlyAtTheEnd) {
    clear_effects();
    open_entry();
    EXPECT_EQ(std::vector<int>{kSeClick}, effects_played());
    frame_at(0, 0);
    EXPECT_TRUE(drew("ネットランキングに使用するハンドルネームを入力してください"));

    enter("Digger_15chars9");  // 15 bytes: the field's limit
    EXPECT_EQ(1, scene_.selection);
    EXPECT_STREQ("Digger_15chars9", g_system->handle_name);
    EXPECT_FALSE(file_exists(kSystemPath));
    EXPECT_EQ("", field_text());  // a fresh field for the account
    frame_at(0, 0);
    EXPECT_TRUE(drew("Twitterアカウントを入力してください。"));

    enter("");  // an empty account is accepted and ends the entry
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(0, headless_live_text_input_count());
    SystemSettings s = settings_file();
    EXPECT_STREQ("Digger_15chars9", s.handle_name);
    EXPECT_STREQ("", s.twitter_account);
    EXPECT_EQ(12345678, s.player_id);
    frame_at(0, 0);
    EXPECT_TRUE(drew("ハンドルネーム：Digger_15chars9"));
}

TEST_F(NetRankingTest, FieldTakesAtMostFifteenBytes) {
    open_entry();
    headless_type_text("ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ("ABCDEFGHIJKLMNO", field_text());
}

TEST_F(NetRankingTest, RefusedNamesEmptyTheFieldAndKeepTheStep) {
    // A space, a hyphen, half-width kana and nothing at all at step 0.
    const std::vector<std::string> refused = {"a b", "a-b", "\xB1\xB2\xB3", ""};
    open_entry();
    for (const std::string& text : refused) {
        enter(text);
        EXPECT_EQ(1, scene_.sub_state) << text;
        EXPECT_EQ(0, scene_.selection) << text;
        EXPECT_EQ("", field_text()) << text;
        EXPECT_STREQ("noname", g_system->handle_name) << text;
    }
    // Step 1 refuses the same texts, except the empty one.
    enter("Okay_1");
    ASSERT_EQ(1, scene_.selection);
    for (const char* text : {"a b", "a-b", "\xB1\xB2\xB3"}) {
        enter(text);
        EXPECT_EQ(1, scene_.sub_state) << text;
        EXPECT_EQ(1, scene_.selection) << text;
        EXPECT_EQ("", field_text()) << text;
    }
    EXPECT_FALSE(file_exists(kSystemPath));
}

TEST_F(NetRankingTest, NameCheckAllowsOnlyLettersDigitsAndUnderscore) {
    EXPECT_TRUE(ranking_name_is_valid("azAZ09_"));
    EXPECT_TRUE(ranking_name_is_valid(""));
    for (const char* bad : {" ", "-", ".", "~", "ほし", "a\xB1", "a/b"}) EXPECT_FALSE(ranking_name_is_valid(bad)) << bad;
}

TEST_F(NetRankingTest, RightClickEndsTheEntryAtEitherStepWithoutWritingTheFile) {
    open_entry();
    headless_type_text("typed");
    right_click();
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(kHomeNetRanking, scene_.screen);
    EXPECT_EQ(0, headless_live_text_input_count());
    EXPECT_STREQ("noname", g_system->handle_name);

    open_entry();
    enter("NewName");
    right_click();
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(0, headless_live_text_input_count());
    // The name accepted at step 0 stays in memory and shows, but no file.
    EXPECT_STREQ("NewName", g_system->handle_name);
    frame_at(0, 0);
    EXPECT_TRUE(drew("ハンドルネーム：NewName"));
    EXPECT_FALSE(file_exists(kSystemPath));

    // A right click on the screen itself goes back to the main menu.
    right_click();
    EXPECT_EQ(kHomeMenu, scene_.screen);
}

TEST_F(NetRankingTest, SendAnnouncesThePlayerThenEachStageWithABestTimeInRowOrder) {
    // Names from a settings file may hold any byte: they travel percent-encoded.
    std::strcpy(g_system->handle_name, "a b-~.\x82\xA0");
    g_system->twitter_account[0] = '\0';
    g_save->best_time[0] = 61000;
    g_save->best_time[4] = 120345;
    clear_effects();
    click(kSendX, kSendY);

    const std::vector<std::string> expected = {
        kBase + "people.cgi?4321&12345678",
        kBase + "ranking.cgi?4321&1&12345678&a%20b-~.%82%A0&&61000",
        kBase + "ranking.cgi?4321&5&12345678&a%20b-~.%82%A0&&120345",
    };
    EXPECT_EQ(expected, headless_urls_fetched());
    EXPECT_EQ(2, scene_.sub_state);
    EXPECT_EQ(1, g_save->proofs[10]);
    EXPECT_EQ(std::vector<int>{kSeClick}, effects_played());
    frame_at(0, 0);
    EXPECT_TRUE(drew("ランキングデータを送信しました。"));

    click(10, 10);  // any click closes the notice
    EXPECT_EQ(0, scene_.sub_state);
}

TEST_F(NetRankingTest, WithoutBestTimesOnlyThePlayerIsAnnounced) {
    std::strcpy(g_system->twitter_account, "acct_1");
    click(kSendX, kSendY);
    EXPECT_EQ(std::vector<std::string>{kBase + "people.cgi?4321&12345678"}, headless_urls_fetched());
    EXPECT_EQ(1, g_save->proofs[10]);
}

TEST_F(NetRankingTest, AnUnreachableServiceShowsTheFailureAndEarnsNoTitle) {
    g_save->best_time[3] = 5000;
    headless_set_http_result(-1);
    click(kSendX, kSendY);
    // The send stops at the first request that does not get through.
    EXPECT_EQ(1u, headless_urls_fetched().size());
    EXPECT_EQ(0, g_save->proofs[10]);
    frame_at(0, 0);
    EXPECT_TRUE(drew("ランキングデータを送信できませんでした。"));
    EXPECT_FALSE(drew("ランキングデータを送信しました。"));
    right_click();
    EXPECT_EQ(0, scene_.sub_state);
    EXPECT_EQ(kHomeNetRanking, scene_.screen);
}

TEST_F(NetRankingTest, RankingPageOpensInTheBrowser) {
    clear_effects();
    click(kBrowserX, kBrowserY);
    EXPECT_EQ(std::vector<std::string>{kBase + "index.html"}, headless_urls_opened());
    EXPECT_EQ(std::vector<int>{kSeClick}, effects_played());
    EXPECT_EQ(0, scene_.sub_state);
}

TEST_F(NetRankingTest, ServiceSettingsRefuseValuesThatWouldChangeTheAddress) {
    for (const char* host : {"", "evil.test/x?", "a b", "host#frag", "user@host"}) {
        EXPECT_FALSE(ranking_set_host(host)) << host;
        EXPECT_STREQ("ranking.test", ranking_host());
    }
    EXPECT_TRUE(ranking_set_host("127.0.0.1:8080"));
    for (const char* guard : {"", "123", "12345", "12a4"}) {
        EXPECT_FALSE(ranking_set_guard(guard)) << guard;
        EXPECT_STREQ("4321", ranking_guard());
    }
}

// ---- Against a real HTTP server on this machine ----

class NetRankingHttpTest : public NetRankingTest {
protected:
    void SetUp() override {
        NetRankingTest::SetUp();
        headless_set_real_http(true);
        // A proxy named in the environment must not be used.
        const char* old = std::getenv("http_proxy");
        had_proxy_ = old != nullptr;
        if (old) old_proxy_ = old;
        setenv("http_proxy", "http://127.0.0.1:9", 1);
    }
    void TearDown() override {
        if (had_proxy_)
            setenv("http_proxy", old_proxy_.c_str(), 1);
        else
            unsetenv("http_proxy");
        NetRankingTest::TearDown();
    }
    // Presses send and gives how many seconds the frame of the press took.
    // How long a send takes depends on the machine; what the tests hold it
    // to is that it ends, that every request carries the game's time-outs
    // (libcurl keeps to them), and how many requests it made: a send that
    // waited for a body, or for each best time in turn, shows in those.
    double timed_send() {
        auto start = std::chrono::steady_clock::now();
        frame_at(kSendX, kSendY, 1);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frame_at(kSendX, kSendY, 0);
        std::printf("the send took %.2f s\n", seconds);
        const HttpTimeouts game{kRankingConnectTimeoutMs, kRankingTotalTimeoutMs};
        for (const HttpTimeouts& t : headless_http_timeouts()) EXPECT_EQ(game, t);
        return seconds;
    }
    // Far beyond any time-out: only a send that hangs takes this long.
    static constexpr double kHangSeconds = 60.0;
    bool had_proxy_ = false;
    std::string old_proxy_;
};

TEST_F(NetRankingHttpTest, RequestsReachALocalServerInOrderWithTheUserAgent) {
    testsupport::TestHttpServer server;
    ASSERT_TRUE(server.start(testsupport::TestHttpServer::kAnswer));
    ASSERT_TRUE(ranking_set_host(server.host_and_port().c_str()));
    std::strcpy(g_system->handle_name, "Star_Digger");
    std::strcpy(g_system->twitter_account, "star 1");
    g_save->best_time[0] = 45678;
    g_save->best_time[19] = 999;

    click(kSendX, kSendY);
    server.stop();

    const std::vector<std::string> expected = {
        "GET /pontaroku/hoshiku/people.cgi?4321&12345678 HTTP/1.1",
        "GET /pontaroku/hoshiku/ranking.cgi?4321&1&12345678&Star_Digger&star%201&45678 HTTP/1.1",
        "GET /pontaroku/hoshiku/ranking.cgi?4321&20&12345678&Star_Digger&star%201&999 HTTP/1.1",
    };
    EXPECT_EQ(expected, server.request_lines());
    for (const testsupport::RecordedRequest& r : server.requests()) {
        EXPECT_EQ("HOSHIKU", r.user_agent);
        EXPECT_EQ(server.host_and_port(), r.host);
        EXPECT_FALSE(r.has_proxy_headers);
    }
    EXPECT_EQ(2, scene_.sub_state);
    EXPECT_EQ(1, g_save->proofs[10]);
}

TEST_F(NetRankingHttpTest, ClosedPortFailsAtOnceWithTheNotice) {
    int port = testsupport::TestHttpServer::closed_port();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(ranking_set_host(("127.0.0.1:" + std::to_string(port)).c_str()));
    g_save->best_time[2] = 3000;

    EXPECT_LT(timed_send(), kHangSeconds);
    EXPECT_EQ(3, scene_.sub_state);
    EXPECT_EQ(0, g_save->proofs[10]);
    EXPECT_EQ(1u, headless_urls_fetched().size());
    frame_at(0, 0);
    EXPECT_TRUE(drew("ランキングデータを送信できませんでした。"));
}

TEST_F(NetRankingHttpTest, ServerThatNeverAnswersIsGivenUpWithinTheTimeOut) {
    testsupport::TestHttpServer server;
    ASSERT_TRUE(server.start(testsupport::TestHttpServer::kSilent));
    ASSERT_TRUE(ranking_set_host(server.host_and_port().c_str()));
    g_save->best_time[0] = 1000;
    g_save->best_time[1] = 2000;

    double seconds = timed_send();
    server.stop();

    EXPECT_LT(seconds, kHangSeconds);  // the total time-out ended the silent request
    EXPECT_EQ(1, server.connections());  // no request after the first failure
    EXPECT_EQ(3, scene_.sub_state);
    EXPECT_EQ(0, g_save->proofs[10]);
}

TEST_F(NetRankingHttpTest, AnsweredRequestsDoNotWaitForTheBody) {
    testsupport::TestHttpServer server;
    ASSERT_TRUE(server.start(testsupport::TestHttpServer::kHeadThenStall));
    ASSERT_TRUE(ranking_set_host(server.host_and_port().c_str()));
    g_save->best_time[0] = 1000;

    double seconds = timed_send();
    server.stop();

    EXPECT_LT(seconds, kHangSeconds);
    EXPECT_EQ(2, server.connections());  // and both delivered: neither waited for its body
    EXPECT_EQ(2, scene_.sub_state);
    EXPECT_EQ(1, g_save->proofs[10]);
}

TEST_F(NetRankingHttpTest, AServerThatStallsAfterTheStatusLineFailsTheSendAtItsFirstRequest) {
    testsupport::TestHttpServer server;
    ASSERT_TRUE(server.start(testsupport::TestHttpServer::kStatusThenStall));
    ASSERT_TRUE(ranking_set_host(server.host_and_port().c_str()));
    for (int row : {0, 1, 2, 7, 19}) g_save->best_time[row] = 1000 + row;

    double seconds = timed_send();
    server.stop();

    EXPECT_LT(seconds, kHangSeconds);
    EXPECT_EQ(1, server.connections());  // not one time-out per best time
    EXPECT_EQ(1u, headless_urls_fetched().size());
    EXPECT_EQ(3, scene_.sub_state);
    EXPECT_EQ(0, g_save->proofs[10]);
    frame_at(0, 0);
    EXPECT_TRUE(drew("ランキングデータを送信できませんでした。"));
    EXPECT_FALSE(drew("ランキングデータを送信しました。"));
}

// The HTTP client alone, with short time-outs: a request is delivered only
// when the complete head of a final response arrives in time.
TEST(CurlHttpGetTest, DeliveredOnlyWhenACompleteFinalHeadArrivesInTime) {
    using Server = testsupport::TestHttpServer;
    struct Case {
        const char* name;
        Server::Mode mode;
        int expected;
    };
    const Case cases[] = {
        {"a short answer", Server::kAnswer, 0},
        {"a complete head, then a stalled body", Server::kHeadThenStall, 0},
        {"100 Continue, then an answer", Server::kContinueThenAnswer, 0},
        {"the status line, then a stall", Server::kStatusThenStall, -1},
        {"header bytes trickling, then a stall", Server::kTrickleThenStall, -1},
        {"100 Continue without end", Server::kEndlessContinue, -1},
        {"a head cut off", Server::kHeadCutOff, -1},
    };
    for (const Case& c : cases) {
        // A request that must be delivered gets time-outs no busy machine
        // reaches; one that stalls for good fails at any time-out, so it
        // gets short ones.
        const int connect_ms = c.expected == 0 ? 20000 : 300;
        const int total_ms = c.expected == 0 ? 40000 : 700;
        Server server;
        ASSERT_TRUE(server.start(c.mode)) << c.name;
        const std::string url = "http://" + server.host_and_port() + "/pontaroku/hoshiku/people.cgi?1&2";

        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.expected, curl_http_get(url.c_str(), connect_ms, total_ms)) << c.name;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        server.stop();

        EXPECT_LT(seconds, 60.0) << c.name;  // a hang check, not a speed test
        EXPECT_EQ(1, server.connections()) << c.name;
    }
}
