#pragma once

// A request as the board's routes see it and the answer they give: the parts
// of HTTP that need no socket (the target decoded, the framing judged, a
// form's fields), shared by the server's loop and the request fuzzer.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;  // "GET", "POST", ... ("HEAD" is answered as "GET")
    std::string target;  // as sent, for what decoding would hide
    std::string path;    // decoded, without the query
    HttpFields query;    // decoded ('+' as a space)
    HttpFields headers;  // names in lower case, in the order sent
    std::vector<std::uint8_t> body;
    std::string client;  // whom it counts against (see http_address.h)

    // Every line of a field joined by ", ", as RFC 9110 allows; empty when absent.
    std::string header(const std::string& lowerName) const;
    bool hasParam(const std::string& name) const;
    std::string param(const std::string& name) const;
};

struct HttpAnswer {
    int status = 200;
    std::string type;      // Content-Type; none when empty
    HttpFields headers;    // beside the type and the length
    std::string body;
    std::string file;      // when set, a file sent as it is read instead of the body
    std::uint64_t fileSize = 0;
    bool close = false;    // the connection ends after this answer

    HttpAnswer() = default;
    HttpAnswer(int status, std::string type, std::string body)
        : status(status), type(std::move(type)), body(std::move(body)) {}
    void set(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
};

// The path of a target ("/a%20b?x" -> "/a b") and its query's fields.
std::string decodePercent(const std::string& text, bool plusIsSpace);
void splitTarget(const std::string& target, std::string& path, HttpFields& query);

// How a request's body is framed, from its Transfer-Encoding (every line
// joined) and whether it has a Content-Length: a final chunked alone, or a
// length alone. Both at once, or a coding list not ending in chunked, is no
// framing a server may guess at (400); another coding before chunked is one
// the board does not decode (501). The connection closes after either.
enum class Framing { OK, BAD, UNSUPPORTED };
Framing judgeFraming(const std::string& transferEncoding, bool contentLength);

// One field of a multipart/form-data body.
struct FormPart {
    std::string name;
    bool isFile = false;  // it came with a filename
    std::string data;
};
// The boundary of a multipart/form-data Content-Type; false for another type.
bool formBoundary(const std::string& contentType, std::string& boundary);
// Splits a form's body; false when it is not one.
bool parseForm(const std::string& boundary, const std::vector<std::uint8_t>& body, std::vector<FormPart>& parts);
