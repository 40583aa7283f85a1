#include "board_page.h"

#include <time.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>

bool periodOf(const std::string& text, Period& period)
{
    if (text == "all") period = Period::ALL;
    else if (text == "week") period = Period::WEEK;
    else if (text == "today") period = Period::TODAY;
    else return false;
    return true;
}

const char* periodName(Period period)
{
    switch (period) {
    case Period::ALL: return "all";
    case Period::WEEK: return "week";
    case Period::TODAY: return "today";
    }
    return "?";
}

std::int64_t periodStart(Period period, std::int64_t now)
{
    constexpr std::int64_t DAY = 86400;
    const std::int64_t today = now - ((now % DAY) + DAY) % DAY;
    switch (period) {
    case Period::ALL: return 0;
    case Period::TODAY: return today;
    case Period::WEEK: {
        // 1970-01-01 was a Thursday: days since the last Monday.
        const std::int64_t days = today / DAY;
        const std::int64_t sinceMonday = ((days + 3) % 7 + 7) % 7;
        return today - sinceMonday * DAY;
    }
    }
    return 0;
}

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

std::string dateText(std::int64_t t)
{
    const time_t s = static_cast<time_t>(t);
    tm utc{};
    gmtime_r(&s, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &utc);
    return text;
}

// Game length from its updates (60 a second), "m:ss".
std::string lengthText(std::uint32_t updates)
{
    const std::uint32_t seconds = updates / 60;
    char text[24];
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
    return text;
}

const char* periodTitle(Period p)
{
    switch (p) {
    case Period::ALL: return "All time";
    case Period::WEEK: return "This week";
    case Period::TODAY: return "Today";
    }
    return "";
}

}  // namespace

const char BOARD_STYLE[] =
    "body{font-family:sans-serif;margin:1em auto;max-width:60em;padding:0 1em}"
    "table{border-collapse:collapse;margin-bottom:2em;width:100%}"
    "th,td{padding:.2em .6em;text-align:left}td.n{text-align:right}"
    "tr:nth-child(even){background:#eee}";

std::string renderBoardPage(const std::vector<BoardTable>& tables)
{
    std::string page;
    page.reserve(16384);
    page += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width\"><title>kolo score board</title><style>";
    page += BOARD_STYLE;
    page += "</style></head><body><h1>kolo score board</h1>\n"
            "<p>Every score here was proven by playing its game again.</p>\n";
    for (const BoardTable& t : tables) {
        page += "<h2 id=\"";
        page += periodName(t.period);
        page += "\">";
        page += periodTitle(t.period);
        page += "</h2>\n";
        if (t.rows.empty()) {
            page += "<p>No scores yet.</p>\n";
            continue;
        }
        page += "<table><tr><th>#</th><th>Name</th><th>Score</th><th>Length</th><th>Date (UTC)</th>"
                "<th>Platform</th><th>Replay</th></tr>\n";
        int rank = 0;
        for (const BoardRow& r : t.rows) {
            char head[160];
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
            std::snprintf(head, sizeof head, "</td><td><a href=\"/api/replays/%" PRId64 "\">file</a></td></tr>\n",
                          r.id);
            page += head;
        }
        page += "</table>\n";
    }
    page += "</body></html>\n";
    return page;
}

std::string renderScoresJson(Period period, const std::vector<BoardRow>& rows)
{
    std::string json = "{\"period\":\"";
    json += periodName(period);
    json += "\",\"scores\":[";
    int rank = 0;
    for (const BoardRow& r : rows) {
        char numbers[200];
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
