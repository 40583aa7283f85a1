/*
 * Does the text work of a request: splitting and decoding the target, looking up fields, judging
 * the framing and cutting a multipart body into its parts. The functions keep no state and report
 * malformed input through their return values. A form takes two calls, first for the boundary in
 * the Content-Type and then for the body with that boundary. Separators are searched for before
 * percent-decoding, so an encoded separator stays part of its value.
 */
#include "http_request.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

std::string lower(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for a negative char, which bytes
    // above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmed(std::string_view text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return std::string();
    }
    return std::string(text.substr(begin, text.find_last_not_of(" \t") - begin + 1));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of `key=` in a header's parameters ("form-data; name=\"x\""),
// quoted or not; false when absent.
bool parameter(const std::string& header, const std::string& key, std::string& value)
{
    std::size_t at = 0;
    while ((at = header.find(';', at)) != std::string::npos) {
        ++at;
        const std::size_t equals = header.find('=', at);
        if (equals == std::string::npos) return false;
        // Only the header's side is lowered, so `key` must be passed in lower case. A parameter
        // without '=' is passed over: in "form-data; flag; name=x" the first try reads "flag;
        // name", fails, and the next semicolon leads to "name".
        if (lower(trimmed(std::string_view(header).substr(at, equals - at))) != key) continue;
        std::size_t v = equals + 1;
        while (v < header.size() && (header[v] == ' ' || header[v] == '\t')) ++v;
        if (v < header.size() && header[v] == '"') {
            value.clear();
            for (++v; v < header.size() && header[v] != '"'; ++v) {
                // A backslash is dropped and the character after it kept, so an escaped quote does
                // not end the value.
                if (header[v] == '\\' && v + 1 < header.size()) ++v;
                value += header[v];
            }
        } else {
            // Without a further semicolon the length is larger than what is left, and substr cuts
            // it at the end of the header.
            value = trimmed(std::string_view(header).substr(v, header.find(';', v) - v));
        }
        return true;
    }
    return false;
}

}  // namespace

std::string HttpRequest::header(const std::string& lowerName) const
{
    std::string joined;
    for (const auto& [name, value] : headers) {
        if (name == lowerName) {
            joined += joined.empty() ? value : ", " + value;
        }
    }
    return joined;
}

bool HttpRequest::hasParam(const std::string& name) const
{
    // Tells "?a" from a query without "a"; param() gives an empty string for both.
    return std::any_of(query.begin(), query.end(), [&](const auto& f) { return f.first == name; });
}

std::string HttpRequest::param(const std::string& name) const
{
    for (const auto& [key, value] : query) {
        // The first of several fields with the same name wins.
        if (key == name) return value;
    }
    return std::string();
}

std::string decodePercent(const std::string& text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An incomplete or non-hex escape such as "%4" or "%zz" is kept literally. Decoded
        // characters are not looked at again, so "%2541" gives "%41" and not "A".
        if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

void splitTarget(const std::string& target, std::string& path, HttpFields& query)
{
    const std::size_t mark = target.find('?');
    // Split first, decoded after: a "%3F" in the path becomes a '?' of the path and starts no
    // query. A '+' stays a plus here, unlike in the query.
    path = decodePercent(target.substr(0, mark), false);
    query.clear();
    if (mark == std::string::npos) {
        return;
    }
    std::size_t at = mark + 1;
    while (at <= target.size()) {
        std::size_t amp = target.find('&', at);
        if (amp == std::string::npos) amp = target.size();
        const std::string item = target.substr(at, amp - at);
        if (!item.empty()) {
            // Only the first '=' separates: "a=b=c" gives "a" and "b=c", while "a" alone gets an
            // empty value.
            const std::size_t equals = item.find('=');
            query.emplace_back(decodePercent(item.substr(0, equals), true),
                               equals == std::string::npos ? std::string() : decodePercent(item.substr(equals + 1), true));
        }
        at = amp + 1;
    }
}

Framing judgeFraming(const std::string& transferEncoding, bool contentLength)
{
    if (trimmed(transferEncoding).empty()) {
        return Framing::OK;
    }
    // Tested before the list is read, so a length beside any non-blank Transfer-Encoding is BAD,
    // even where the codings alone would be UNSUPPORTED.
    if (contentLength) {
        return Framing::BAD;
    }
    std::vector<std::string> codings;
    std::size_t at = 0;
    while (at <= transferEncoding.size()) {
        std::size_t comma = transferEncoding.find(',', at);
        if (comma == std::string::npos) comma = transferEncoding.size();
        const std::string coding = lower(trimmed(std::string_view(transferEncoding).substr(at, comma - at)));
        // Empty list elements are dropped: "chunked," counts as one coding, and "," leaves none,
        // which is BAD.
        if (!coding.empty()) codings.push_back(coding);
        at = comma + 1;
    }
    if (codings.empty() || codings.back() != "chunked") {
        return Framing::BAD;
    }
    // "gzip, chunked" ends properly but has two codings, so it is UNSUPPORTED; "chunked, gzip" was
    // already BAD above.
    return codings.size() == 1 ? Framing::OK : Framing::UNSUPPORTED;
}

// `boundary` may have been written even when the result is false, for example when it is too long;
// use it only on true.
bool formBoundary(const std::string& contentType, std::string& boundary)
{
    const std::string type = lower(trimmed(std::string_view(contentType).substr(0, contentType.find(';'))));
    // RFC 2046: 1 to 70 characters.
    return type == "multipart/form-data" && parameter(contentType, "boundary", boundary) && !boundary.empty() &&
           boundary.size() <= 70;
}

// On false, `parts` can still hold the parts read before the broken one.
bool parseForm(const std::string& boundary, const std::vector<std::uint8_t>& bytes, std::vector<FormPart>& parts)
{
    const std::string_view body(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string dashes = "--" + boundary;
    // The line break before the dashes belongs to the delimiter, so it is not added to the part's
    // data, and a line break that ends the data itself is kept.
    const std::string delimiter = "\r\n" + dashes;
    parts.clear();
    // The preamble before the first delimiter is ignored.
    std::size_t at = body.substr(0, dashes.size()) == dashes ? 0 : body.find(delimiter);
    if (at == std::string_view::npos) {
        return false;
    }
    at += at == 0 ? dashes.size() : delimiter.size();
    while (true) {
        if (body.substr(at, 2) == "--") {
            return true;  // the closing delimiter
        }
        const std::size_t lineEnd = body.find("\r\n", at);
        if (lineEnd == std::string_view::npos) {
            return false;
        }
        // The search starts at the boundary's own line end, not after it, so a part without header
        // lines is recognised: headEnd then equals lineEnd and the loop below does not run.
        const std::size_t headEnd = body.find("\r\n\r\n", lineEnd);
        if (headEnd == std::string_view::npos) {
            return false;
        }
        FormPart part;
        bool named = false;
        // The bound takes in the line break at headEnd, so the last header line is read too and
        // the search for its end always succeeds.
        for (std::size_t line = lineEnd + 2; line < headEnd + 2;) {
            const std::size_t end = body.find("\r\n", line);
            const std::string_view field = body.substr(line, end - line);
            const std::size_t colon = field.find(':');
            if (colon != std::string_view::npos &&
                lower(trimmed(field.substr(0, colon))) == "content-disposition") {
                const std::string value(field.substr(colon + 1));
                std::string filename;
                named = parameter(value, "name", part.name);
                // Only the presence of a filename is kept; the name the client gave is discarded.
                part.isFile = parameter(value, "filename", filename);
            }
            line = end + 2;
        }
        const std::size_t dataAt = headEnd + 4;
        const std::size_t next = body.find(delimiter, dataAt);
        // Data that no delimiter follows means a body cut short, and the whole form is refused.
        if (next == std::string_view::npos) {
            return false;
        }
        part.data.assign(body.substr(dataAt, next - dataAt));
        // A part without a name is skipped, and the parts after it are still read.
        if (named) {
            parts.push_back(std::move(part));
        }
        at = next + delimiter.size();
    }
}
