#pragma once

// The files of a web build of the game, served by the board under /play/:
// only regular files inside the folder, with their types, and a
// precompressed copy (.br, .gz) beside a file when the client takes it.

#include <cstdint>
#include <string>

struct WebFile {
    std::string path;  // what to send: the file, or its precompressed copy
    std::uint64_t size = 0;
    std::string type;
    std::string encoding;  // "br", "gzip" or empty
};

class WebFiles {
public:
    enum class Found { FILE, NOT_FOUND, OUTSIDE };

    // False when the folder does not exist.
    bool open(const std::string& folder);
    bool isOpen() const { return !m_root.empty(); }

    // `target` is the request as sent (to see encoded separators), `path` the
    // decoded path below /play/.
    Found find(const std::string& target, const std::string& path, const std::string& acceptEncoding,
               WebFile& file) const;

private:
    bool inside(const std::string& path, std::string& real) const;

    std::string m_root;  // without symbolic links, no trailing '/'
};

// The Content-Type of a file by its name's extension.
const char* webFileType(const std::string& name);
// Whether an Accept-Encoding header allows `coding` ("br", "gzip").
bool acceptsEncoding(const std::string& acceptEncoding, const std::string& coding);
