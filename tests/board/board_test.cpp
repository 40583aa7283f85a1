// The board's pieces: names, escaping, periods, the rate limit, the SQLite
// store's order and memory, and the headless verifier on games the game
// recorded (the soak driver's, kept by the fixture board_replays).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board_page.h"
#include "board_server.h"
#include "http_address.h"
#include "http_request.h"
#include "verifier_fixtures.h"
#include "player_name.h"
#include "replay_v1.h"
#include "score_store.h"
#include "temp_dir.h"
#include "verdict.h"
#include "verifier.h"
#include "verifier_pool.h"

#include <signal.h>

#include <chrono>
#include <thread>

// The table is checked in both directions: a raw text with a name must be accepted and give
// exactly those bytes, and one with null must be refused with a reason.
TEST(PlayerName, TrimmedNormalisedAndOfAllowedCharacters)
{
    struct Case {
        const char* raw;
        const char* name;  // null: refused
    };
    // Sixteen characters pass and seventeen are refused. Some literals are split in two because a
    // hex escape takes in as many hex digits as follow: "\x01b" would be one character, while
    // "\x01" "b" is two.
    const Case cases[] = {
        {"Ann", "Ann"},
        {"  Ann Lee \t", "Ann Lee"},
        {"e\xcc\x81mile", "\xc3\xa9mile"},                  // composed (NFC)
        {"\xe3\x81\x93\xe3\x82\x8d", "\xe3\x81\x93\xe3\x82\x8d"},  // ころ
        {"<b>&'x'!?#", "<b>&'x'!?#"},
        {"abcdefghijklmnop", "abcdefghijklmnop"},           // 16
        {"0123456789", "0123456789"},
        {"", nullptr},
        {" \xe3\x80\x80 ", nullptr},                        // an ideographic space only
        {"abcdefghijklmnopq", nullptr},                     // 17
        {"a\xe2\x80\xae" "b", nullptr},                     // a direction override
        {"a\xe2\x80\x8d" "b", nullptr},                     // a zero-width joiner
        {"a\x01" "b", nullptr},
        {"a/b", nullptr},
        {"a\"b", nullptr},
        {"\xcc\x81" "a", nullptr},                          // a mark with nothing to sit on
        {"a\xff" "b", nullptr},                             // not UTF-8
        {"\xc0\xbc" "b", nullptr},                          // an overlong '<'
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so that a reason left by one case cannot satisfy the check on
        // the next.
        std::string name;
        std::string reason;
        const bool ok = normalisePlayerName(c.raw, name, reason);
        EXPECT_EQ(ok, c.name != nullptr) << c.raw << ": " << reason;
        // A null expected name must not reach the comparison with a string. A case accepted
        // against the table has already failed on the line that compares ok.
        if (ok && c.name) {
            EXPECT_EQ(name, c.name);
        }
        if (!ok) {
            EXPECT_FALSE(reason.empty()) << c.raw;
        }
    }
}

TEST(BoardPage, NamesAreEscapedWhereverShown)
{
    EXPECT_EQ(escapeHtml("<b>&\"'"), "&lt;b&gt;&amp;&quot;&#39;");
    EXPECT_EQ(escapeJson("a\"\\\n<>&\xc3\xa9"), "a\\\"\\\\\\u000a\\u003c\\u003e\\u0026\xc3\xa9");
    BoardRow row;
    row.id = 7;
    row.name = "<script>x";
    row.platform = "<q>";
    // The page has markup of its own, so the test looks for the whole hostile texts in it. The
    // JSON has none, so there a single '<' anywhere is a failure.
    const std::string page = renderBoardPage({BoardTable{Period::ALL, {row}}});
    EXPECT_EQ(page.find("<script>x"), std::string::npos);
    EXPECT_EQ(page.find("<q>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;x"), std::string::npos);
    EXPECT_EQ(renderScoresJson(Period::ALL, {row}).find('<'), std::string::npos);
}

TEST(BoardPage, EveryReasonTheBoardGivesHasItsJapaneseWords)
{
    // Walks the enum by number, so it relies on the codes lying without gaps between DAMAGED and
    // FAILED. A code added outside those two is not tried here until the bounds move.
    for (int r = static_cast<int>(Refusal::DAMAGED); r <= static_cast<int>(Refusal::FAILED); ++r) {
        EXPECT_NE(reasonInJapanese(refusalCode(static_cast<Refusal>(r))), nullptr) << refusalCode(static_cast<Refusal>(r));
    }
    // These reasons are plain strings with no Refusal value behind them, so the loop above cannot
    // reach them. A new one has to be added to this list by hand.
    for (const char* reason : {"bad-name", "too-large", "rate-limited", "busy", "store", "unreadable", "no-file"}) {
        EXPECT_NE(reasonInJapanese(reason), nullptr) << reason;
    }
    SubmitAnswer refused;
    // The message carries angle brackets to show that the answer page escapes it as well, and
    // retryAfter has to appear in the text as seconds.
    refused.reason = "rate-limited";
    refused.message = "too many <submissions>";
    refused.retryAfter = 7;
    const std::string page = renderAnswerPage(refused);
    EXPECT_NE(page.find("too many &lt;submissions&gt;"), std::string::npos);
    EXPECT_NE(page.find("7 seconds"), std::string::npos);
}

TEST(WebFiles, EncodingsTheClientTakesAndTypesByName)
{
    struct Case {
        const char* header;
        bool br;
        bool gzip;
    };
    // A quality of zero refuses a coding, and anything above it, even 0.001, accepts. "*" speaks
    // for codings not named: in "*;q=0.1, gzip;q=0" br is taken through the star, while gzip's own
    // entry refuses it. Names match as whole tokens in either case, so "brotli" is not br.
    const Case cases[] = {
        {"", false, false},
        {"identity", false, false},
        {"gzip, deflate, br", true, true},
        {"BR;q=0.5", true, false},
        {"br;q=0, gzip", false, true},
        {"br; q=0.0 ,gzip;q=0.001", false, true},
        {"*", true, true},
        {"*;q=0.1, gzip;q=0", true, false},
        {"brotli, xgzip", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(acceptsEncoding(c.header, "br"), c.br) << c.header;
        EXPECT_EQ(acceptsEncoding(c.header, "gzip"), c.gzip) << c.header;
    }
    EXPECT_STREQ(webFileType("kolo.wasm"), "application/wasm");
    EXPECT_STREQ(webFileType("KOLO.JS"), "text/javascript");
    EXPECT_STREQ(webFileType("manifest.webmanifest"), "application/manifest+json");
    // The ending is looked for in the last path component, so the ".js" of a directory does not
    // count. With no known ending the type falls back to plain bytes.
    EXPECT_STREQ(webFileType("a.js/readme"), "application/octet-stream");
    EXPECT_STREQ(webFileType("data"), "application/octet-stream");
}

TEST(BoardPage, PeriodsStartAtMidnightAndOnMondayUtc)
{
    // 2026-12-17 13:45:10 UTC, a Thursday.
    const std::int64_t now = 1797515110;
    // ALL starts at 0, so no submission time is too old for it. For TODAY, 1797515110 less 13 h 45
    // min 10 s (49510 s) is 1797465600. WEEK goes back three more days, from Thursday to Monday.
    EXPECT_EQ(periodStart(Period::ALL, now), 0);
    EXPECT_EQ(periodStart(Period::TODAY, now), 1797465600);          // 2026-12-17 00:00
    EXPECT_EQ(periodStart(Period::WEEK, now), 1797465600 - 3 * 86400);  // Monday 2026-12-14
    // A Monday is its own week's start.
    EXPECT_EQ(periodStart(Period::WEEK, 1797206400 + 5), 1797206400);
    Period p;
    // Period names are matched exactly, lower case included.
    EXPECT_TRUE(periodOf("week", p) && p == Period::WEEK);
    EXPECT_FALSE(periodOf("Week", p));
}

TEST(RateLimiter, ABurstThenOneAtTheRateOfEachAddress)
{
    // The time is an argument of take, so the test moves the clock itself and does not sleep.
    RateLimiter limiter(6);  // one every 10 s, 6 at once
    int wait = 0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(limiter.take("a", 100.0, wait)) << i;
    }
    // The six at 100.0 emptied the allowance, and the next one is a full 10 s away, which is what
    // wait reports.
    EXPECT_FALSE(limiter.take("a", 100.0, wait));
    EXPECT_EQ(wait, 10);
    EXPECT_TRUE(limiter.take("b", 100.0, wait));  // another address
    // At 105.0 half of one has come back, which is not enough. At 110.5 it is 1.05: one is taken
    // and the 0.05 left refuses the next. The refusals in between cost nothing, or the take at
    // 110.5 would fail.
    EXPECT_FALSE(limiter.take("a", 105.0, wait));
    EXPECT_TRUE(limiter.take("a", 110.5, wait));
    EXPECT_FALSE(limiter.take("a", 110.5, wait));
}

TEST(Addresses, EveryFormOfOneAddressIsOneTextAndAnIpv6SiteOneKey)
{
    struct Case {
        const char* written;
        const char* address;  // normalised; empty: no address
        const char* key;
    };
    // The first rows are all one address. In hex, c633:6407 is 198.51 and 100.7; in "198.51.25607"
    // the last number fills two bytes, 100 x 256 + 7. In IPv6 the first of two equally long runs
    // of zeros is shortened, a zone such as %eth0 is dropped, and the key keeps the first four
    // groups, the /64.
    const Case cases[] = {
        {"198.51.100.7", "198.51.100.7", "198.51.100.7"},
        {" 198.51.100.7 ", "198.51.100.7", "198.51.100.7"},
        {"::ffff:198.51.100.7", "198.51.100.7", "198.51.100.7"},
        {"::FFFF:c633:6407", "198.51.100.7", "198.51.100.7"},
        {"0000:0000:0000:0000:0000:ffff:c633:6407", "198.51.100.7", "198.51.100.7"},
        {"198.051.100.007", "198.51.100.7", "198.51.100.7"},  // leading zeros read as decimal
        {"0xc6.0x33.0x64.0x07", "198.51.100.7", "198.51.100.7"},
        {"0xc6336407", "198.51.100.7", "198.51.100.7"},
        {"198.51.25607", "198.51.100.7", "198.51.100.7"},
        {"[::ffff:198.51.100.7]", "198.51.100.7", "198.51.100.7"},
        {"2001:DB8:0:0:1::5", "2001:db8::1:0:0:5", "2001:db8::/64"},
        {"2001:db8:0:0:ffff:1:2:3", "2001:db8::ffff:1:2:3", "2001:db8::/64"},
        {"2001:db8:0:1::5", "2001:db8:0:1::5", "2001:db8:0:1::/64"},
        {"fe80::1%eth0", "fe80::1", "fe80::/64"},
        {"::1", "::1", "::/64"},
        {"256.1.1.1", "", ""},
        {"1.2.3.4.5", "", ""},
        {"198.51.100.7x", "", ""},
        {"x<y>", "", ""},
        {"", "", ""},
        {"2001:db8::1::2", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normaliseAddress(c.written), c.address) << c.written;
        // The key is made from the normalised address, not from the text as written, so a row
        // without an address has no key to check.
        if (*c.address) {
            EXPECT_EQ(addressKey(c.address), c.key) << c.written;
        }
    }
}

TEST(Addresses, OnlyATrustedProxysLastForwardedAddressCounts)
{
    const std::vector<std::string> proxies = {"127.0.0.1", "2001:db8::10"};
    struct Case {
        const char* peer;
        const char* forwarded;  // every line joined
        const char* client;
    };
    const Case cases[] = {
        {"203.0.113.5", "", "203.0.113.5"},
        {"127.0.0.2", "198.51.100.7", "127.0.0.2"},  // a loopback peer is not a proxy unless named
        {"203.0.113.5", "198.51.100.7", "203.0.113.5"},
        {"127.0.0.1", "198.51.100.7", "198.51.100.7"},
        {"::ffff:127.0.0.1", "198.51.100.7", "198.51.100.7"},
        {"127.0.0.1", "10.0.0.1, 198.51.100.7", "198.51.100.7"},
        // The client's own line first, the proxy's last: the last of all of them.
        {"127.0.0.1", "10.9.9.9, 198.51.100.7", "198.51.100.7"},
        {"2001:db8::10", " 2001:db8:1:2:3:4:5:6 ", "2001:db8:1:2::/64"},
        {"127.0.0.1", "::ffff:198.51.100.7", "198.51.100.7"},
        {"127.0.0.1", "198.51.100.7, x<y>", "127.0.0.1"},  // no address: the proxy's own bucket
        {"127.0.0.1", "", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clientAddress(c.peer, c.forwarded, proxies), c.client) << c.peer << " " << c.forwarded;
    }
}

TEST(HttpRequest, FramingIsALengthOrAFinalChunkedNeverBoth)
{
    struct Case {
        const char* transferEncoding;
        bool contentLength;
        Framing framing;
    };
    // A Transfer-Encoding beside a Content-Length is BAD whatever it names, so "identity, chunked"
    // is BAD with a length and UNSUPPORTED without. Without a length, chunked must come last, and
    // alone to be OK. An empty value is OK as no header at all, but " , " is a header that names
    // nothing.
    const Case cases[] = {
        {"", false, Framing::OK},
        {"", true, Framing::OK},
        {"chunked", false, Framing::OK},
        {"Chunked", false, Framing::OK},
        {"chunked", true, Framing::BAD},
        {"identity", true, Framing::BAD},
        {"identity, chunked", true, Framing::BAD},
        {"chunked, identity", false, Framing::BAD},
        {"gzip", false, Framing::BAD},
        {"gzip, chunked", false, Framing::UNSUPPORTED},
        {"identity, chunked", false, Framing::UNSUPPORTED},
        {" , ", false, Framing::BAD},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(judgeFraming(c.transferEncoding, c.contentLength), c.framing)
            << c.transferEncoding << " " << c.contentLength;
    }
}

TEST(HttpRequest, TargetsDecodeAndFormsSplit)
{
    std::string path;
    HttpFields query;
    // A plus stays a plus in the path and becomes a space in the query. The query is split before
    // it is decoded, so %26 ends up as an ampersand inside the name. The empty piece between "&&"
    // is dropped, "flag" gets an empty value, and the broken escape %zz is kept as written.
    splitTarget("/play/a%20b+c.js?name=D%C3%A9e+%26+Co&period=all&&flag&bad=%zz", path, query);
    EXPECT_EQ(path, "/play/a b+c.js");
    const HttpFields want = {{"name", "D\xc3\xa9" "e & Co"}, {"period", "all"}, {"flag", ""}, {"bad", "%zz"}};
    EXPECT_EQ(query, want);

    std::string boundary;
    // A quoted boundary loses its quotes and keeps its space. Another content type, or multipart
    // without a boundary, is refused.
    EXPECT_TRUE(formBoundary("multipart/form-data; boundary=\"a b\"", boundary));
    EXPECT_EQ(boundary, "a b");
    EXPECT_FALSE(formBoundary("application/x-www-form-urlencoded", boundary));
    EXPECT_FALSE(formBoundary("multipart/form-data", boundary));

    // The file's bytes hold a near miss, a line starting "--X" followed by a zero byte, which must
    // stay data because the delimiter is "--XY". The second part writes its header in lower case
    // and its name without quotes, and the preamble belongs to no part.
    const char raw[] = "preamble\r\n--XY\r\nContent-Disposition: form-data; name=\"replay\"; filename=\"a.kolorep\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\nKO\r\n--X\0LO\r\n--XY\r\n"
                             "content-disposition: form-data; name=name\r\n\r\nAnn\r\n--XY--\r\n";
    // The length comes from sizeof, less the terminator, because a plain C string would end at the
    // zero byte inside the file.
    const std::string text(raw, sizeof raw - 1);
    const std::vector<std::uint8_t> body(text.begin(), text.end());
    std::vector<FormPart> parts;
    ASSERT_TRUE(parseForm("XY", body, parts));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "replay");
    EXPECT_TRUE(parts[0].isFile);
    // Ten bytes: KO, CR LF, --X, the zero and LO. The length is given for the same reason as
    // above, and the CR LF before the next delimiter is not part of the data.
    EXPECT_EQ(parts[0].data, std::string("KO\r\n--X\0LO", 10));
    EXPECT_EQ(parts[1].name, "name");
    EXPECT_FALSE(parts[1].isFile);
    EXPECT_EQ(parts[1].data, "Ann");
    // Cut before its closing delimiter: not a whole form.
    const std::vector<std::uint8_t> cut(body.begin(), body.begin() + static_cast<long>(text.find("Ann") + 3));
    EXPECT_FALSE(parseForm("XY", cut, parts));
}

TEST(BoardRoutes, ABodyPastTheLimitIsRefusedInTheLimitsOwnWordsBeforeItIsRead)
{
    TempDir dir("board-routes");
    std::string error;
    const auto store = openSqliteStore(dir.path(), error);
    ASSERT_TRUE(store) << error;
    // A pool with no workers and no such program will do, since each case here is answered before
    // a game would be played.
    VerifierPool pool("/nonexistent", 0, 0, VerifyLimits{});
    BoardOptions options;
    options.maxReplay = 1000;
    BoardServer server(*store, pool, options);
    struct Case {
        const char* request;
        int status;
        const char* says;
    };
    // The first two requests send no body at all, so the 413 can come only from the declared
    // length. The 408 has two of its four promised bytes; the last has all four and fails as a
    // replay.
    const Case cases[] = {
        {"POST /api/scores?name=Ann HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", 413, "larger than 1000 bytes"},
        {"POST /submit HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=x\r\nContent-Length: 999999\r\n\r\n",
         413, "larger than 1000 bytes"},
        // Chunked, so only reading finds it too long.
        {"POST /api/scores?name=Ann HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3e9\r\n", 413,
         "larger than 1000 bytes"},
        {"POST /api/scores?name=Ann HTTP/1.1\r\nContent-Length: 4\r\n\r\nju", 408, "not sent in time"},
        {"POST /api/scores?name=Ann HTTP/1.1\r\nContent-Length: 4\r\n\r\njunk", 422, "not a readable replay"},
    };
    for (const Case& c : cases) {
        std::string bytes = c.request;
        // 0x3e9 is 1001, one byte past maxReplay. The chunk is built here to keep it out of the
        // table, and the size line in the request picks the case.
        if (std::strstr(c.request, "3e9")) bytes += std::string(0x3e9, 'k') + "\r\n0\r\n\r\n";
        const auto answers = answerBytes(server, options.http, "192.0.2.1",
                                         reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // Exactly one answer: body bytes left over after a refusal must not be taken for another
        // request.
        ASSERT_EQ(answers.size(), 1u) << c.request;
        EXPECT_EQ(answers[0].status, c.status) << c.request;
        EXPECT_NE(answers[0].body.find(c.says), std::string::npos) << c.request << answers[0].body;
    }
    // A size is put in the larger unit when it comes out whole. 1000 is not a multiple of 1024, so
    // it stays in bytes.
    EXPECT_EQ(sizeText(1u << 20), "1 MiB");
    EXPECT_EQ(sizeText(512u << 10), "512 KiB");
    EXPECT_EQ(sizeText(1000), "1000 bytes");
}

TEST(SqliteStore, RanksByScoreThenTheNewestAndKeepsEverythingOverAReopen)
{
    TempDir dir("board-store");
    std::string error;
    // One small number stands for a whole game: it makes the name, fills the 32 bytes that
    // identify the game and fills the replay, so later checks can tell from the bytes whose they
    // are.
    const auto add = [](ScoreStore& s, std::int64_t score, std::uint8_t game, std::int64_t at) {
        NewScore n;
        n.row.name = "p" + std::to_string(game);
        n.row.score = score;
        n.row.updates = 600;
        n.row.platform = "linux-x86_64";
        n.row.build = "1.0.0";
        n.row.submittedAt = at;
        n.game.assign(32, game);
        n.replay.assign(10, game);
        std::int64_t id = 0;
        std::int64_t rank = 0;
        const ScoreStore::Insert r = s.insert(n, id, rank);
        return std::make_tuple(r, id, rank);
    };
    {
        // The inner scope closes this store before the same directory is opened again, so what is
        // read below comes from disk.
        auto store = openSqliteStore(dir.path(), error);
        ASSERT_TRUE(store) << error;
        EXPECT_EQ(std::get<2>(add(*store, 500, 1, 1000)), 1);
        EXPECT_EQ(std::get<2>(add(*store, 900, 2, 1000)), 1);
        // A tie ranks the newer game first, as the results screen does.
        EXPECT_EQ(std::get<2>(add(*store, 500, 3, 2000)), 2);
        EXPECT_EQ(std::get<2>(add(*store, 100, 4, 3000)), 4);
        // The game's bytes decide, not the score: 999 would rank first, but game 2 is already
        // there with 900 and keeps it.
        EXPECT_EQ(std::get<0>(add(*store, 999, 2, 3000)), ScoreStore::Insert::DUPLICATE);
    }
    auto store = openSqliteStore(dir.path(), error);
    ASSERT_TRUE(store) << error;
    std::vector<BoardRow> rows;
    ASSERT_TRUE(store->top(0, 100, rows));
    std::vector<std::string> names;
    for (const BoardRow& r : rows) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"p2", "p3", "p1", "p4"}));
    // The start time is included: p3 was submitted at exactly 2000 and counts, while p1 and p2 at
    // 1000 do not. The rows from the first call are replaced, not added to.
    ASSERT_TRUE(store->top(2000, 2, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "p3");
    EXPECT_EQ(rows[1].name, "p4");
    std::vector<std::uint8_t> bytes;
    bool found = false;
    ASSERT_TRUE(store->replay(rows[1].id, bytes, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(10, 4));
    bool exists = false;
    ASSERT_TRUE(store->hasGame(std::vector<std::uint8_t>(32, 3), exists));
    EXPECT_TRUE(exists);
    ASSERT_TRUE(store->hasGame(std::vector<std::uint8_t>(32, 9), exists));
    EXPECT_FALSE(exists);
}


TEST_F(VerifierTest, PlaysEachRecordedGameToItsRecordedEndAgainAndAgain)
{
    ASSERT_TRUE(s_verifier->ready());
    const auto files = keptReplays();
    // Two different games at least, so that one verifier is seen going from one game to another.
    ASSERT_GE(files.size(), 2u);
    for (int round = 0; round < 2; ++round) {
        for (const auto& file : files) {
            Replay replay = parsed(file);
            // Copied out first, because play takes the replay over and the summary is needed for
            // judging afterwards.
            const ReplaySummary recorded = replay.recorded;
            std::string detail;
            ASSERT_EQ(checkBeforePlay(ReplayError::NONE, replay, generous(), detail), Refusal::NONE);
            const PlayResult played = s_verifier->play(std::move(replay), generous());
            EXPECT_EQ(judgePlay(recorded, played, detail), Refusal::NONE) << detail;
            EXPECT_EQ(played.reached.updates, recorded.updates);
            EXPECT_EQ(played.reached.score, recorded.score);
            EXPECT_EQ(played.reached.digest, recorded.digest);
            // The game must end on the last recorded update, neither earlier nor later.
            EXPECT_EQ(played.gameOverAt, recorded.updates);
        }
    }
    // A version 1 file plays the same game.
    const std::vector<std::uint8_t> old = asVersion1(files[0]);
    const Replay v1 = parsed(old);
    // Parsed a second time, because play consumes its replay and v1 is still needed for the checks
    // below.
    const PlayResult played = s_verifier->play(parsed(old), generous());
    EXPECT_EQ(played.reached.digest, v1.recorded.digest);
    std::string detail;
    // The old version plays to the same digest, yet the check before play turns it away, so a
    // version 1 file is refused without costing a play.
    EXPECT_EQ(checkBeforePlay(ReplayError::NONE, v1, generous(), detail), Refusal::NO_RULES);
}

TEST_F(VerifierTest, RefusesWhatTheGameDoesNotProve)
{
    const auto files = keptReplays();
    ASSERT_FALSE(files.empty());
    const Replay whole = parsed(files[0]);
    std::string detail;

    // Half the game with the summary its own play reaches: no game over.
    // (The play stops at the recorded count; the input beyond it is never read.)
    Replay half = parsed(files[0]);
    half.recorded.updates = whole.recorded.updates / 2;
    PlayResult played = s_verifier->play(std::move(half), generous());
    EXPECT_EQ(played.outcome, PlayOutcome::PLAYED);
    // Zero means that no game over was reached.
    EXPECT_EQ(played.gameOverAt, 0u);
    // Claiming just what the play reached makes score and digest agree, so the missing end is the
    // one thing left to refuse.
    ReplaySummary claimed = played.reached;
    EXPECT_EQ(judgePlay(claimed, played, detail), Refusal::UNFINISHED);

    // A score the game does not reach.
    played = s_verifier->play(parsed(files[0]), generous());
    claimed = whole.recorded;
    // One point too many with the digest left right, then one flipped digest bit with the score
    // right, so each refusal has a single cause.
    claimed.score += 1;
    EXPECT_EQ(judgePlay(claimed, played, detail), Refusal::SCORE_MISMATCH);
    claimed = whole.recorded;
    claimed.digest ^= 1;
    EXPECT_EQ(judgePlay(claimed, played, detail), Refusal::DIGEST_MISMATCH);

    // The limits.
    VerifyLimits limits = generous();
    // One below the game's length, so a game exactly at the limit would pass. The limit is kept
    // twice, by the check before play and by play itself.
    limits.maxUpdates = whole.recorded.updates - 1;
    EXPECT_EQ(checkBeforePlay(ReplayError::NONE, whole, limits, detail), Refusal::TOO_LONG);
    EXPECT_EQ(s_verifier->play(parsed(files[0]), limits).outcome, PlayOutcome::TOO_LONG);
    limits = generous();
    // A microsecond of processor time, which no whole game fits into, so the play is cut short
    // partway.
    limits.maxCpuSeconds = 1e-6;
    played = s_verifier->play(parsed(files[0]), limits);
    EXPECT_EQ(played.outcome, PlayOutcome::TOO_SLOW);
    EXPECT_EQ(judgePlay(whole.recorded, played, detail), Refusal::TOO_SLOW);
    // And the next game plays as if nothing had been cut short.
    played = s_verifier->play(parsed(files[0]), generous());
    // The same verifier has just given up a game midway, and a matching digest shows that nothing
    // of it leaked into this one.
    EXPECT_EQ(played.reached.digest, whole.recorded.digest);
}

// The worker processes (the board's own program, --verifier): a worker that
// stops answering costs its one file and is replaced; with every worker busy
// and no room to wait, a submission is turned away at once (workers that end
// are board_verify_test.cpp's).

TEST_F(VerifierPoolTest, BusyWhenNoWorkerIsFreeAndNoRoomToWaitAndAHungWorkerIsReplaced)
{
    const auto files = keptReplays();
    ASSERT_FALSE(files.empty());
    VerifyLimits limits = quick();
    limits.maxCpuSeconds = 0.5;  // the hung worker is given up after 4 x 0.5 + 5 s
    // One worker and no waiting places, so a second file has nowhere to go while the first is
    // held.
    VerifierPool pool(KOLO_BOARD_PROGRAM, 1, 0, limits);
    ASSERT_TRUE(pool.start());
    const pid_t worker = pool.workerIds().at(0);
    // A stopped process is alive but silent, so the pool has to notice the missing answer by time
    // and not by an exit.
    ASSERT_EQ(::kill(worker, SIGSTOP), 0);

    PlayResult held;
    // This play blocks until the worker is given up, so it needs a thread of its own. The thread
    // writes held, which is read only after the join.
    std::thread first([&] { pool.play(files[0], held); });
    // Without this wait the play below could reach the worker first, and would hang in place of
    // being turned away.
    ASSERT_TRUE(waitFree(pool, 0)) << "the first file never took the worker";
    PlayResult turned;
    EXPECT_EQ(pool.play(files[0], turned), VerifierPool::Admission::BUSY);
    first.join();
    EXPECT_EQ(held.outcome, PlayOutcome::TOO_SLOW);
    // The join comes first because the worker is replaced while the first play is being given up.
    // A new process id in the same slot shows that it happened.
    EXPECT_NE(pool.workerIds().at(0), worker);
    ::kill(worker, SIGKILL);  // already gone; in case it is not

    // The replacement plays.
    PlayResult played;
    pool.play(files[0], played);
    EXPECT_EQ(played.outcome, PlayOutcome::PLAYED);
}
