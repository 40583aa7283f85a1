/*
 * Turns board data into the text sent to clients: the HTML board page, the HTML answer to a sent
 * replay and the JSON list of scores. Each renderer appends to one string, and the period helpers
 * translate between the query word, the enum and the first second of a period in UTC. Names,
 * platforms, builds and refusal messages pass through escapeHtml or escapeJson at the point where
 * they are inserted, while titles and table headings are fixed markup and go in as they are.
 * Nothing here keeps state between calls, so the order of calls does not matter.
 */
#include "board_page.h"

#include <time.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>

// The match is exact and case-sensitive. On an unknown word period keeps the value the caller gave
// it.
bool periodOf(const std::string& text, Period& period)
{
    if (text == "all") period = Period::ALL;
    else if (text == "week") period = Period::WEEK;
    else if (text == "today") period = Period::TODAY;
    else return false;
    return true;
}

// The reverse of periodOf. The same words are the ids of the page's headings and the "period"
// value in the JSON, so changing one changes anchors and API answers together.
const char* periodName(Period period)
{
    switch (period) {
    case Period::ALL: return "all";
    case Period::WEEK: return "week";
    case Period::TODAY: return "today";
    }
    return "?";
}

// ALL starts at 0. For now = 1,100,000, TODAY gives 1,036,800 (day 12, a Tuesday) and WEEK gives
// 950,400, the midnight one day earlier.
std::int64_t periodStart(Period period, std::int64_t now)
{
    constexpr std::int64_t DAY = 86400;
    // In C++ the remainder takes the sign of the dividend, so DAY is added and the remainder taken
    // again. For now = -1 this gives 86399 and today becomes -86400, the midnight before, not 0.
    const std::int64_t today = now - ((now % DAY) + DAY) % DAY;
    switch (period) {
    case Period::ALL: return 0;
    case Period::TODAY: return today;
    case Period::WEEK: {
        // 1970-01-01 was a Thursday: days since the last Monday.
        const std::int64_t days = today / DAY;
        // Day 0 gives 3, as its Monday lies three days back; day 4 gives 0, being a Monday itself.
        // The second % 7 keeps the result in 0 to 6 for days before 1970.
        const std::int64_t sinceMonday = ((days + 3) % 7 + 7) % 7;
        return today - sinceMonday * DAY;
    }
    }
    return 0;
}

// Works byte by byte, so the & of an entity just written is not escaped again. Both kinds of quote
// are replaced, which makes the result fit quoted attributes as well as text; bytes of multi-byte
// UTF-8 characters pass unchanged.
std::string escapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string escapeJson(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        // Where char is signed, the bytes of UTF-8 characters are negative and would count as
        // below 0x20. The cast keeps them out of the control character branch.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
            char e[8];
            std::snprintf(e, sizeof e, "\\u%04x", u);
            out += e;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// A date in UTC inside <time>, which the page's script shows in the
// reader's own time zone.
std::string dateText(std::int64_t t)
{
    const time_t s = static_cast<time_t>(t);
    // gmtime_r fills this local struct, whereas gmtime would share one static buffer between
    // threads rendering at the same time.
    tm utc{};
    gmtime_r(&s, &utc);
    char machine[32];
    char text[32];
    // The attribute keeps seconds and the Z that marks UTC, for the script to parse; the visible
    // text stops at minutes. For t = 0 they are 1970-01-01T00:00:00Z and 1970-01-01 00:00.
    std::strftime(machine, sizeof machine, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &utc);
    return std::string("<time datetime=\"") + machine + "\">" + text + " UTC</time>";
}

// Game length from its updates (60 a second), "m:ss".
std::string lengthText(std::uint32_t updates)
{
    // Part seconds are dropped: 3725 updates are 62 seconds, shown as 1:02. Minutes do not roll
    // over into hours, so an hour is 60:00.
    const std::uint32_t seconds = updates / 60;
    char text[24];
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
    return text;
}

// Japanese first, English beside it, as the game writes its texts.
const char* periodTitle(Period p)
{
    // These titles contain markup and are appended unescaped, so they must stay fixed text.
    switch (p) {
    case Period::ALL: return u8"全期間 / All time";
    case Period::WEEK: return u8"今週 / This week <small>(月曜 0:00 UTC から / from Monday 00:00 UTC)</small>";
    case Period::TODAY: return u8"今日 / Today <small>(0:00 UTC から / from 00:00 UTC)</small>";
    }
    return "";
}

// The reason is the key compared with SubmitAnswer::reason. The Japanese text has no closing full
// stop, because renderAnswerPage adds one.
struct ReasonWords {
    const char* reason;
    const char* japanese;
};

// Every reason the board gives for a refusal (its API's words).
constexpr ReasonWords REASONS[] = {
    {"damaged", u8"ファイルが読めるリプレイではありません"},
    {"impossible", u8"どのゲームにもありえない内容のリプレイです"},
    {"unknown-version", u8"このボードの知らない形式のリプレイです"},
    {"no-rules", u8"ルールを記録していない古い版 (version 1) のリプレイです"},
    {"other-rules", u8"このボードとは別のルールで記録されたリプレイです"},
    {"added-lives", u8"ゲームを動かすプログラムがゲーム中にライフを増やしています"},
    {"too-long", u8"このボードが再生するより長いゲームです"},
    {"too-slow", u8"時間がかかりすぎました"},
    {"unfinished", u8"リプレイがゲームオーバーで終わっていません"},
    {"score-mismatch", u8"ゲームがファイルの示すスコアになりません"},
    {"digest-mismatch", u8"ゲームがファイルの記録と違う場面で終わります"},
    {"duplicate", u8"このゲームはもうボードに載っています"},
    {"failed", u8"ボードがこのリプレイを再生できませんでした"},
    {"bad-name", u8"この名前は使えません"},
    {"too-large", u8"リプレイが大きすぎます"},  // the limit itself in the message beside it
    {"rate-limited", u8"このアドレスからの送信が多すぎます。しばらくしてからもう一度送ってください"},
    {"busy", u8"確かめる処理がすべてふさがっています。少ししてからもう一度送ってください"},
    {"store", u8"ボードがスコアを読み書きできません"},
    {"unreadable", u8"送られたデータを読めませんでした"},
    {"no-file", u8"リプレイのファイルが選ばれていません"},
};

// Leaves the body element open; each caller appends its content and the closing tags. The title is
// not escaped, so only fixed text may be passed.
void pageHead(std::string& page, const char* title)
{
    page += "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>";
    page += title;
    page += "</title><style>";
    // The style element must hold exactly these bytes. BoardServer hashes BOARD_STYLE for its
    // Content-Security-Policy, and even an added newline here would make browsers drop the styles.
    page += BOARD_STYLE;
    page += "</style><script src=\"/board.js\" defer></script></head><body>\n";
}

}  // namespace

// The narrow layout addresses cells by their position, so it depends on the column order in
// renderBoardPage. Cells from the fourth on get order 2 and fall below the full-width tr::before,
// which has order 1 and forces the line break; the hidden first row is the headings.
const char BOARD_STYLE[] =
    // The Japanese words in the board's own font where the reader has none.
    "@font-face{font-family:\"kolo page\";src:url(/board-font.woff2) format(\"woff2\");font-display:swap}"
    "body{font-family:\"kolo page\",sans-serif;margin:1em auto;max-width:60em;padding:0 1em}"
    "table{border-collapse:collapse;margin-bottom:2em;width:100%}"
    "th,td{padding:.2em .6em;text-align:left}td.n{text-align:right}"
    "tr:nth-child(even){background:#eee}"
    "form{border:1px solid #ccc;padding:.5em 1em;margin-bottom:2em}"
    "p.refused{color:#a00}code{overflow-wrap:anywhere}input{max-width:100%}"
    // A phone's width: each row on two lines, rank, name and score above,
    // length, date, platform and the links beneath, without the headings.
    "@media (max-width:40em){body{padding:0 .5em}form{padding:.5em}"
    "table,tbody{display:block}tr:first-child{display:none}"
    "tr{display:flex;flex-wrap:wrap;align-items:baseline;padding:.3em 0}"
    "tr::before{content:\"\";order:1;flex-basis:100%}"
    "td{padding:0 .3em}td:first-child{min-width:1.6em}"
    "td:nth-child(2){flex:1 1 0;min-width:0;overflow-wrap:anywhere;font-weight:bold}"
    "td:nth-child(n+4){order:2;font-size:.9em}td:nth-child(4){margin-left:2.2em}}";

// Null is a normal result, for example for "bad-period", which has no entry. renderAnswerPage then
// shows a general sentence and refusalJson an empty message_ja.
const char* reasonInJapanese(const std::string& reason)
{
    for (const ReasonWords& r : REASONS) {
        if (reason == r.reason) {
            return r.japanese;
        }
    }
    return nullptr;
}

// Sections appear in the order of the tables passed in, and rows in the order they hold. With
// watch set, both the heading row and each score row get one more cell; the two must change
// together to keep the columns aligned.
std::string renderBoardPage(const std::vector<BoardTable>& tables, bool watch)
{
    std::string page;
    page.reserve(16384);
    pageHead(page, u8"kolo スコアボード / kolo score board");
    page += u8"<h1>kolo スコアボード / kolo score board</h1>\n"
            u8"<p>どのスコアも、そのゲームをもう一度プレイして確かめたものです。<br>"
            "Every score here was proven by playing its game again.</p>\n";
    // A file's bytes are sent only with the multipart encoding. BoardServer::formSubmission looks
    // for the field names "replay" and "name", so they must match there.
    page += "<form method=\"post\" action=\"/submit\" enctype=\"multipart/form-data\">\n"
            u8"<h2 id=\"send\">リプレイを送る / Send a replay</h2>\n"
            u8"<p><label>リプレイのファイル / Replay file (.kolorep): "
            "<input type=\"file\" name=\"replay\" accept=\".kolorep\" required></label></p>\n"
            u8"<p id=\"drop\" hidden><small>ファイルをこのページにドロップしても選べます / "
            "You can also drop the file on this page.</small></p>\n"
            u8"<p><label>名前 / Name: <input type=\"text\" name=\"name\" required autocomplete=\"nickname\">"
            u8"</label> <button type=\"submit\">送る / Send</button></p>\n"
            u8"<p><small>kolo はリプレイを次のフォルダーに置きます / kolo keeps its replays in:<br>"
            "Windows: <code>%APPDATA%\\quillmoth\\tumblox\\replays\\</code><br>"
            "Linux: <code>~/.local/share/quillmoth/tumblox/replays/</code></small></p>\n"
            "</form>\n";
    for (const BoardTable& t : tables) {
        page += "<h2 id=\"";
        page += periodName(t.period);
        page += "\">";
        page += periodTitle(t.period);
        page += "</h2>\n";
        // An empty period keeps its heading, so links to its id still work.
        if (t.rows.empty()) {
            page += u8"<p>まだスコアはありません / No scores yet.</p>\n";
            continue;
        }
        page += u8"<table><tr><th>順位 / #</th><th>名前 / Name</th><th>スコア / Score</th><th>長さ / Length</th>"
                u8"<th>日時 / Date</th><th>機種 / Platform</th><th>リプレイ / Replay</th>";
        page += watch ? u8"<th>観る / Watch</th></tr>\n" : "</tr>\n";
        // The rank is just the position in the list, so equal scores get consecutive numbers.
        int rank = 0;
        for (const BoardRow& r : t.rows) {
            char head[200];
            // The buffer takes fixed markup and numbers only. Names and platforms are appended to
            // the string directly, so their length cannot cut off the markup.
            std::snprintf(head, sizeof head, "<tr><td class=\"n\">%d</td><td>", ++rank);
            page += head;
            page += escapeHtml(r.name);
            std::snprintf(head, sizeof head, "</td><td class=\"n\">%" PRId64 "</td><td class=\"n\">", r.score);
            page += head;
            page += lengthText(r.updates);
            page += "</td><td>";
            page += dateText(r.submittedAt);
            page += "</td><td>";
            page += escapeHtml(r.platform);
            std::snprintf(head, sizeof head,
                          "</td><td><a href=\"/api/replays/%" PRId64 u8"\">ファイル / file</a></td>", r.id);
            page += head;
            if (watch) {
                // The id stands after the #, which a browser does not send to the server; the
                // script of the opened page has to read it.
                std::snprintf(head, sizeof head, "<td><a href=\"/play/#replay=%" PRId64 u8"\">観る / watch</a></td>",
                              r.id);
                page += head;
            }
            page += "</tr>\n";
        }
        page += "</table>\n";
    }
    page += "</body></html>\n";
    return page;
}

// An empty reason alone selects the accepted page; status is not looked at here.
std::string renderAnswerPage(const SubmitAnswer& a, bool watch)
{
    std::string page;
    page.reserve(2048);
    char line[320];
    if (a.reason.empty()) {
        pageHead(page, u8"受け付けました / Accepted");
        page += u8"<h1>受け付けました / Accepted</h1>\n<p class=\"accepted\">";
        const std::string name = escapeHtml(a.name);
        std::snprintf(line, sizeof line, u8"スコア %" PRId64 u8" は全期間の %" PRId64 u8" 位です", a.score, a.rank);
        page += name + u8" さんの" + line + u8"。<br>";
        std::snprintf(line, sizeof line, "'s score %" PRId64 " is number %" PRId64 " of all time", a.score, a.rank);
        page += name + line + ".</p>\n";
        if (watch) {
            std::snprintf(line, sizeof line, u8"<p><a href=\"/play/#replay=%" PRId64 "\">観る / watch</a></p>\n", a.id);
            page += line;
        }
    } else {
        pageHead(page, u8"受け付けられませんでした / Not accepted");
        page += u8"<h1>受け付けられませんでした / Not accepted</h1>\n<p class=\"refused\">";
        const char* japanese = reasonInJapanese(a.reason);
        // A reason without a Japanese entry still gets a sentence, and the English message with
        // its detail follows on the next line.
        page += japanese ? japanese : u8"ボードが断りました";
        page += u8"。<br>";
        page += escapeHtml(a.message);
        page += ".</p>\n";
        if (a.retryAfter > 0) {
            std::snprintf(line, sizeof line,
                          u8"<p>%d 秒たってから、もう一度送れます / You can send again in %d seconds.</p>\n",
                          a.retryAfter, a.retryAfter);
            page += line;
        }
    }
    page += u8"<p><a href=\"/\">ボードに戻る / Back to the board</a></p>\n</body></html>\n";
    return page;
}

// An empty list gives a complete document with "scores":[] in it.
std::string renderScoresJson(Period period, const std::vector<BoardRow>& rows)
{
    std::string json = "{\"period\":\"";
    json += periodName(period);
    json += "\",\"scores\":[";
    int rank = 0;
    for (const BoardRow& r : rows) {
        char numbers[200];
        // The comma goes before each row except the first, which is why rank is tested before it
        // is raised; no comma is left at the end. The format ends inside the name's opening quote,
        // and the appends below close it.
        std::snprintf(numbers, sizeof numbers,
                      "%s{\"rank\":%d,\"id\":%" PRId64 ",\"score\":%" PRId64 ",\"updates\":%u,\"submitted\":%" PRId64
                      ",\"name\":\"",
                      rank == 0 ? "" : ",", rank + 1, r.id, r.score, r.updates, r.submittedAt);
        rank += 1;
        json += numbers;
        json += escapeJson(r.name);
        json += "\",\"platform\":\"";
        json += escapeJson(r.platform);
        json += "\",\"build\":\"";
        json += escapeJson(r.build);
        json += "\"}";
    }
    json += "]}\n";
    return json;
}
