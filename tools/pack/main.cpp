// pack: builds the game's asset archive from whole files and mesh text files.
//   pack -o OUT [--file KEY PATH]... [--mesh PATH]... [--silence KEY]...
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "image.h"
#include "mesh_text.h"
#include "silence.h"

namespace {

// An empty file gives an empty vector, which is a valid record value.
std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw pack::PackError("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Written beside the target and renamed, so a failed run leaves no partial archive.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const std::string tmp = path + ".tmp";
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw pack::PackError("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        throw pack::PackError("cannot rename " + tmp + " to " + path);
}

int usage()
{
    std::fprintf(stderr, "usage: pack -o OUT [--file KEY PATH]... [--mesh PATH]... [--silence KEY]...\n");
    return 2;
}

}  // namespace

// Options are handled in order and their input files read at once, so an unreadable one stops the
// run before any output is written. Returns 0 on success, 2 for bad usage and 1 for an exception,
// whose message goes to stderr.
int main(int argc, char** argv)
{
    const auto start = std::chrono::steady_clock::now();
    std::string outPath;
    std::vector<pack::PackRecord> records;
    try {
        for (int i = 1; i < argc; ++i) {
            // Checks that n operands follow the option at i, so it must run before i advances. For
            // "pack -o", argc is 2 and i is 1: need(1) finds 1 + 1 >= 2 and throws.
            const auto need = [&](int n) {
                if (i + n >= argc) throw pack::PackError(std::string(argv[i]) + " needs more arguments");
            };
            if (!std::strcmp(argv[i], "-o")) {
                need(1);
                outPath = argv[++i];
            } else if (!std::strcmp(argv[i], "--file")) {
                need(2);
                // Taking the key first, then the path, leaves i on the last operand for the loop
                // to step past.
                std::string key = argv[++i];
                records.push_back({key, readFile(argv[++i])});
            } else if (!std::strcmp(argv[i], "--mesh")) {
                need(1);
                // One mesh file can yield several records, moved out of a temporary vector that
                // lives until the loop ends.
                for (pack::PackRecord& r : pack::readMeshFile(argv[++i]))
                    records.push_back(std::move(r));
            } else if (!std::strcmp(argv[i], "--silence")) {
                need(1);
                records.push_back({argv[++i], pack::silentWav()});
            } else {
                return usage();
            }
        }
        // Only the output path is required; without records the archive is just its header.
        if (outPath.empty()) return usage();
        pack::ImageStats stats;
        // records is given away here, so the count printed below comes from stats.
        const std::vector<std::uint8_t> image = pack::buildImage(std::move(records), &stats);
        writeFile(outPath, image);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("pack: %s: %u records, %zu bytes, longest probe %u, %lld ms\n", outPath.c_str(),
                    stats.records, image.size(), stats.longestProbe, static_cast<long long>(ms.count()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pack: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
