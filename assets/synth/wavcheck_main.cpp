// wavcheck <file.wav>...: prints the levels of each sound and exits non-zero
// when any is out of bounds. Music limits apply by file name.
#include <cstdio>
#include <string>

#include "levels.h"
#include "wav.h"

namespace {

// Reads, decodes and measures each named file in turn and prints one table row for it. The bare
// name, sakura for music/sakura.wav, picks the kind of sound, and the kind goes into the limit
// check. why carries the outcome: empty after that check means ok, otherwise it holds the reason.
// One bad file does not stop the rest; the exit code is 1 if any was bad and 2 without arguments.
std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: wavcheck <file.wav>...\n");
        return 2;
    }
    std::printf("%-16s %-6s %8s %8s %8s %6s %5s %5s  %s\n", "file", "kind", "seconds", "peak_dB", "rms_dB",
                "dc", "clip", "seam", "verdict");
    int bad = 0;
    double bytes = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string base = baseName(argv[i]);
        const levels::Kind kind = levels::kindOf(base);
        std::vector<std::uint8_t> image, samples;
        std::string why;
        if (!wav::readFile(argv[i], image)) {
            why = "cannot read";
        } else if (wav::decodeCanonical(image, samples, why)) {
            // Only files with a valid header count towards the total.
            bytes += image.size();
            const levels::Stats s = levels::measure(samples);
            why = levels::problems(s, kind);
            std::printf("%-16s %-6s %8.2f %8.1f %8.1f %+6.2f %5ld %5d  %s\n", base.c_str(),
                        levels::kindName(kind), s.seconds, s.peakDb, s.rmsDb, s.dcOffset, s.clipped,
                        s.seamJump, why.empty() ? "ok" : why.c_str());
            if (!why.empty()) ++bad;
            continue;
        }
        // Reached only by unreadable files and bad headers, as measured files continue above.
        std::printf("%-16s %-6s header: %s\n", base.c_str(), levels::kindName(kind), why.c_str());
        ++bad;
    }
    std::printf("total %.0f bytes in %d files, %d off\n", bytes, argc - 1, bad);
    return bad ? 1 : 0;
}
