/*
 * Turns a request path into a file of one folder, with the type, size and encoding to send. open()
 * fixes the folder's real path, and until it succeeds find() gives NOT_FOUND. find() first refuses
 * by spelling alone, then lets inside() check where the file really lies, and last looks for a
 * compressed copy under the same check.
 */
#include "web_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

struct TypeOf {
    const char* extension;
    const char* type;
};

constexpr TypeOf TYPES[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".wasm", "application/wasm"},
    {".webmanifest", "application/manifest+json"},
    {".json", "application/json"},
    {".css", "text/css"},
    {".png", "image/png"},
    {".ico", "image/vnd.microsoft.icon"},
    {".svg", "image/svg+xml"},
    {".txt", "text/plain; charset=utf-8"},
    {".woff2", "font/woff2"},
    {".ogg", "audio/ogg"},
    {".wav", "audio/wav"},
};

std::string lower(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char above 127 may be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmed(const std::string& text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return std::string();
    }
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

bool regularFile(const std::string& path)
{
    struct stat s{};
    return ::stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

std::uint64_t fileSize(const std::string& path)
{
    struct stat s{};
    return ::stat(path.c_str(), &s) == 0 ? static_cast<std::uint64_t>(s.st_size) : 0;
}

}  // namespace

const char* webFileType(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    // The dot must belong to the last part of the path: "v1.2/readme" has none there and gets the
    // general type, while "a/logo.PNG" is matched as ".png".
    if (dot != std::string::npos && name.find('/', dot) == std::string::npos) {
        const std::string extension = lower(name.substr(dot));
        for (const TypeOf& t : TYPES) {
            if (extension == t.extension) {
                return t.type;
            }
        }
    }
    return "application/octet-stream";
}

bool acceptsEncoding(const std::string& acceptEncoding, const std::string& coding)
{
    // "br;q=0.9, gzip", "*;q=0.5", "br;q=0": a q of zero says no.
    double named = -1;
    // -1 means not mentioned, which differs from a q of 0.
    double any = -1;
    std::size_t at = 0;
    // An empty header makes one pass with an empty item, leaves both at -1 and so allows nothing.
    while (at <= acceptEncoding.size()) {
        std::size_t comma = acceptEncoding.find(',', at);
        if (comma == std::string::npos) {
            comma = acceptEncoding.size();
        }
        const std::string item = acceptEncoding.substr(at, comma - at);
        at = comma + 1;
        const std::size_t semicolon = item.find(';');
        const std::string token = lower(trimmed(item.substr(0, semicolon)));
        double q = 1;
        if (semicolon != std::string::npos) {
            const std::string parameter = lower(trimmed(item.substr(semicolon + 1)));
            if (parameter.rfind("q=", 0) == 0) {
                // A q that is no number reads as 0 and counts as a refusal.
                q = std::atof(parameter.c_str() + 2);
            }
        }
        if (token == coding) {
            named = q;
        } else if (token == "*") {
            any = q;
        }
    }
    // A coding's own entry beats the star: "br;q=0, *" refuses br but allows gzip, which falls to
    // the star's 1.
    return named >= 0 ? named > 0 : any > 0;
}

bool WebFiles::open(const std::string& folder)
{
    char real[PATH_MAX];
    if (!::realpath(folder.c_str(), real)) {
        return false;
    }
    struct stat s{};
    if (::stat(real, &s) != 0 || !S_ISDIR(s.st_mode)) {
        return false;
    }
    // inside() compares against resolved paths, so the root has to be a resolved one as well.
    m_root = real;
    while (m_root.size() > 1 && m_root.back() == '/') {
        m_root.pop_back();
    }
    return true;
}

bool WebFiles::inside(const std::string& path, std::string& real) const
{
    // The file itself, its links followed, has to lie in the folder: a
    // symbolic link pointing out of it is not served.
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) {
        return false;
    }
    real = resolved;
    // The slash after the root is tested because a prefix is not enough: with the root /srv/web,
    // the path /srv/web2/a.js begins the same but has '2' at that place.
    return real.size() > m_root.size() + 1 && real.compare(0, m_root.size(), m_root) == 0 &&
           real[m_root.size()] == '/' && regularFile(real);
}

WebFiles::Found WebFiles::find(const std::string& target, const std::string& path, const std::string& acceptEncoding,
                               WebFile& file) const
{
    if (m_root.empty()) {
        return Found::NOT_FOUND;
    }
    // A separator written as %2F or %5C names no file of a web build; the
    // decoded path would read it as a folder.
    const std::string raw = lower(target.substr(0, target.find('?')));
    if (raw.find("%2f") != std::string::npos || raw.find("%5c") != std::string::npos ||
        raw.find("%00") != std::string::npos) {
        return Found::OUTSIDE;
    }
    std::string name = path;
    // Both the bare folder and "levels/" lead to an index.html; without the name added, the empty
    // last part would be refused below.
    if (name.empty() || name.back() == '/') {
        name += "index.html";
    }
    // Plain names only: no empty, "." or ".." part, nothing hidden, no
    // backslash or NUL.
    std::size_t at = 0;
    while (at <= name.size()) {
        std::size_t slash = name.find('/', at);
        if (slash == std::string::npos) {
            slash = name.size();
        }
        const std::string part = name.substr(at, slash - at);
        // An empty part comes from a leading or doubled slash, as in "a//b"; the test for a first
        // dot covers ".", ".." and hidden names at once.
        if (part.empty() || part[0] == '.' || part.find('\\') != std::string::npos ||
            part.find('\0') != std::string::npos) {
            return Found::OUTSIDE;
        }
        at = slash + 1;
    }
    std::string real;
    if (!inside(m_root + "/" + name, real)) {
        return Found::NOT_FOUND;
    }
    // Taken from the plain name, so game.wasm.br still goes out as application/wasm, with br as
    // its encoding.
    file.type = webFileType(name);
    file.encoding.clear();
    static const std::pair<const char*, const char*> PRECOMPRESSED[] = {{"br", ".br"}, {"gzip", ".gz"}};
    // The table's order decides, not the q values: "gzip, br;q=0.1" gets the .br copy if there is
    // one.
    for (const auto& [coding, extension] : PRECOMPRESSED) {
        std::string copy;
        if (acceptsEncoding(acceptEncoding, coding) && inside(m_root + "/" + name + extension, copy)) {
            file.path = copy;
            file.size = fileSize(copy);
            // The size set with it is the copy's own, since those are the bytes to be sent.
            file.encoding = coding;
            return Found::FILE;
        }
    }
    file.path = real;
    file.size = fileSize(real);
    return Found::FILE;
}
