/*
 * Turns score text into a Score in two steps. parseText stores settings and patches in the score
 * at once, but keeps track and pattern words as tokens and note and scatter lines as events.
 * finish then places the events and walks the tokens, turning beats into seconds and names into
 * patch indexes and frequencies. It has to run after the whole text is read, because tempo,
 * patches and patterns may come later than the tracks that depend on them. Errors at any point
 * throw ScoreError with their place in the source.
 */
#include "score.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace synth {
namespace {

// Tokens are interpreted long after their line was read, so each carries its own place for error
// messages.
struct Token {
    std::string text;
    std::string where;  // "file:line" for messages
};

[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    throw ScoreError(where + ": " + what);
}

// The whole string has to be used up, so "12x" fails. The finite check turns away "inf", "nan" and
// values too large for a double. out may be overwritten even when the result is false.
bool parseNumber(const std::string& s, double& out)
{
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}

double number(const std::string& s, const std::string& where)
{
    double v;
    if (!parseNumber(s, v)) fail(where, "'" + s + "' is not a number");
    return v;
}

// Empty parts are kept: "1::2" gives three parts and an empty string gives one. numbers relies on
// this to reject a missing value instead of shifting the others.
std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

// "a:b:c" with between min and max numbers.
std::vector<double> numbers(const std::string& s, char sep, std::size_t min, std::size_t max,
                            const std::string& where)
{
    std::vector<double> out;
    for (const std::string& p : split(s, sep))
        out.push_back(number(p, where));
    if (out.size() < min || out.size() > max)
        fail(where, "'" + s + "' needs " + std::to_string(min) +
                        (max > min ? " to " + std::to_string(max) : std::string()) + " values");
    return out;
}

// playToken tries a word as a note before it looks for a patch, so a patch called a4 could not be
// played by name, and r is already the rest.
bool validName(const std::string& s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (!(std::isalpha(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
              c == '_'))
            return false;
    double f;
    return !noteFrequency(s, f) && s != "r";
}

// Frequency given as Hz or as a note name.
double pitch(const std::string& s, const std::string& where)
{
    double f;
    // The note form is tried first; "a4" and "440" both give 440 Hz. Zero and negative values are
    // refused because scatter divides by one pitch and raises the ratio to a power.
    if (noteFrequency(s, f) || parseNumber(s, f)) {
        if (f <= 0) fail(where, "pitch must be above zero");
        return f;
    }
    fail(where, "'" + s + "' is neither a note nor a frequency");
}

using Options = std::map<std::string, std::string>;

// A repeated key keeps its last value. The map hands the keys back in sorted order, so callers
// must not depend on the order in which they were written.
Options options(const std::vector<std::string>& words, std::size_t from, const std::string& where)
{
    Options out;
    for (std::size_t i = from; i < words.size(); ++i) {
        const auto eq = words[i].find('=');
        if (eq == std::string::npos || eq == 0) fail(where, "expected key=value, got '" + words[i] + "'");
        out[words[i].substr(0, eq)] = words[i].substr(eq + 1);
    }
    return out;
}

// "800" alone is a fixed cutoff, with to equal to from and time 0. "800:200:0.3" glides down in
// 0.3 seconds. The cutoff must be positive, as a from of 0 means the filter is off.
Sweep sweep(const std::string& s, const std::string& where)
{
    const std::vector<double> v = numbers(s, ':', 1, 3, where);
    Sweep out;
    out.from = v[0];
    out.to = v.size() > 1 ? v[1] : v[0];
    out.time = v.size() > 2 ? v[2] : 0;
    if (out.from <= 0 || out.to <= 0) fail(where, "filter cutoff must be above zero");
    return out;
}

// Changes one setting and leaves the rest of the patch alone, which lets a patch build on one
// copied with like or on its own earlier line.
void setPatchOption(Patch& p, const std::string& key, const std::string& val, const std::string& where)
{
    auto num = [&] { return number(val, where); };
    auto list = [&](std::size_t min, std::size_t max) { return numbers(val, ':', min, max, where); };
    if (key == "wave") {
        static const std::map<std::string, Wave> waves = {
            {"square", Wave::Square},      {"pulse", Wave::Square}, {"saw", Wave::Saw},
            {"triangle", Wave::Triangle},  {"sine", Wave::Sine},    {"noise", Wave::Noise},
            {"pnoise", Wave::PitchedNoise}};
        const auto it = waves.find(val);
        if (it == waves.end()) fail(where, "unknown wave '" + val + "'");
        p.wave = it->second;
    } else if (key == "duty") {
        p.duty = num();
        if (p.duty <= 0 || p.duty >= 1) fail(where, "duty must lie between 0 and 1");
    } else if (key == "vol") {
        p.vol = num();
    } else if (key == "a") {
        p.attack = num();
    } else if (key == "d") {
        p.decay = num();
    } else if (key == "s") {
        p.sustain = num();
    } else if (key == "r") {
        p.release = num();
    } else if (key == "curve") {
        p.curve = num();
    } else if (key == "gate") {
        p.gate = num();
    } else if (key == "len") {
        p.fixedGate = num();
    } else if (key == "freq") {
        p.freq = pitch(val, where);
    } else if (key == "transpose") {
        p.transpose = num();
    } else if (key == "bend") {
        const auto v = list(2, 2);
        p.bendSemi = v[0], p.bendTime = v[1];
    } else if (key == "slide") {
        const auto v = list(2, 3);
        // Leaving out the third value sets the delay to 0, so a delay inherited through like does
        // not survive a new slide. vib and fm treat their third value the same way.
        p.slideSemi = v[0], p.slideTime = v[1], p.slideDelay = v.size() > 2 ? v[2] : 0;
    } else if (key == "vib") {
        const auto v = list(2, 3);
        p.vibRate = v[0], p.vibDepth = v[1], p.vibDelay = v.size() > 2 ? v[2] : 0;
    } else if (key == "arp") {
        // Steps are separated by commas here, not colons: "0,4,7" cycles through a major chord.
        p.arp = numbers(val, ',', 1, 16, where);
    } else if (key == "arprate") {
        p.arpRate = num();
    } else if (key == "fm") {
        const auto v = list(2, 3);
        p.fmRatio = v[0], p.fmIndex = v[1], p.fmTime = v.size() > 2 ? v[2] : 0;
    } else if (key == "detune") {
        p.detuneCents = num();
    } else if (key == "pwm") {
        const auto v = list(2, 2);
        p.pwmRate = v[0], p.pwmDepth = v[1];
    } else if (key == "trem") {
        const auto v = list(2, 2);
        p.tremRate = v[0], p.tremDepth = v[1];
    } else if (key == "lp") {
        p.lowpass = sweep(val, where);
    } else if (key == "hp") {
        p.highpass = sweep(val, where);
    } else if (key == "bp") {
        p.bandpass = sweep(val, where);
    } else if (key == "q") {
        p.resonance = num();
        if (p.resonance <= 0.1) fail(where, "q must be above 0.1");
    } else {
        fail(where, "unknown patch option '" + key + "'");
    }
    // Runs after each option, whichever it was, so a bad envelope is reported at the line that
    // caused it.
    if (p.attack < 0 || p.decay < 0 || p.release < 0 || p.sustain < 0 || p.sustain > 1)
        fail(where, "envelope times must not be negative and sustain must lie in [0, 1]");
}

// A track as written. Its patch name and tokens are resolved in finish, so both may refer to
// things defined further down.
struct TrackSource {
    Track track;
    std::string patch;
    double transpose = 0;
    double velocity = 1;
    std::vector<Token> tokens;
    std::string where;
};

// A note or scatter line, with its options left as text until addEvent checks them.
struct EventSource {
    bool scatter = false;
    std::string patch;
    Options opts;
    std::string where;
};

// Walks a track's tokens, keeping the time and the settings in force.
struct Cursor {
    double beat = 0;
    double len = 1;  // default note length in beats
    double velocity = 1;
    int patch = -1;
    double transpose = 0;
    // Indexes into score.notes, which stay right when the vector grows and moves its notes.
    std::vector<std::size_t> last;  // notes a tie extends
    double lastBeats = 0;           // their written length
    int track = 0;
};

// Holds the state of one parse. Included files feed the same object, so patches, patterns and
// tracks share one set of names and lists across files.
class Parser {
public:
    Score score;

    void parseText(const std::string& text, const std::string& name, int depth);
    void finish();

private:
    std::vector<TrackSource> tracks_;
    std::vector<EventSource> events_;
    std::map<std::string, std::vector<Token>> patterns_;
    // Where plain note words are added; null while no track or pattern is open.
    std::vector<Token>* body_ = nullptr;
    // Maps to positions in score.patches. Patches are appended and not removed, so a position
    // stays good for the whole parse.
    std::map<std::string, int> patchIndex_;

    void directive(const std::vector<std::string>& words, const std::string& where, const std::string& name,
                   int depth);
    int findPatch(const std::string& name, const std::string& where) const;
    void expand(const std::vector<Token>& toks, std::size_t begin, std::size_t end, Cursor& c, int depth);
    void playToken(const Token& t, Cursor& c);
    void addEvent(const EventSource& e, std::uint32_t& rng);
};

int Parser::findPatch(const std::string& name, const std::string& where) const
{
    const auto it = patchIndex_.find(name);
    if (it == patchIndex_.end()) fail(where, "no patch named '" + name + "'");
    return it->second;
}

void Parser::parseText(const std::string& text, const std::string& name, int depth)
{
    // The top file has depth 0, so eight levels of includes are allowed. A file that includes
    // itself ends here instead of recursing without limit.
    if (depth > 8) fail(name, "includes nest too deeply");
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string where = name + ":" + std::to_string(lineNo);
        // '#' opens a comment only at a word start, since c#4 is a note.
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
                line.erase(i);
                break;
            }
        }
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty()) continue;
        static const char* const keywords[] = {"tempo",   "meter", "loop",  "peak",    "rms",  "seed",
                                               "include", "patch", "track", "pattern", "note", "scatter"};
        bool isDirective = false;
        // The first word alone decides: a line starting with a keyword is a directive, and other
        // lines continue the open track or pattern.
        for (const char* k : keywords)
            isDirective = isDirective || w[0] == k;
        if (isDirective) {
            directive(w, where, name, depth);
        } else {
            if (!body_) fail(where, "notes outside a track or pattern");
            for (const std::string& s : w)
                body_->push_back({s, where});
        }
    }
}

void Parser::directive(const std::vector<std::string>& w, const std::string& where, const std::string& name,
                       int depth)
{
    // Closes the open body before anything else. Adding a track can move tracks_ and leave the old
    // pointer dangling, so track and pattern set a new one after they have stored their entry.
    body_ = nullptr;
    const std::string& k = w[0];
    auto single = [&]() -> const std::string& {
        if (w.size() != 2) fail(where, k + " takes one value");
        return w[1];
    };
    if (k == "tempo") {
        score.tempo = number(single(), where);
        if (score.tempo <= 0) fail(where, "tempo must be above zero");
    } else if (k == "meter") {
        score.meter = static_cast<int>(number(single(), where));
        if (score.meter < 1) fail(where, "meter must be at least 1");
    } else if (k == "loop") {
        // The cast drops the fraction before the check, so 0.5 becomes 0 and is refused, while 2.7
        // loops over two bars.
        score.loopBars = static_cast<int>(number(single(), where));
        if (score.loopBars < 1) fail(where, "a loop needs at least one bar");
    } else if (k == "peak") {
        score.peakDb = number(single(), where);
        if (score.peakDb >= 0) fail(where, "peak must be below 0 dBFS");
    } else if (k == "rms") {
        score.rmsDb = number(single(), where);
        if (score.rmsDb >= 0) fail(where, "rms must be below 0 dBFS");
    } else if (k == "seed") {
        score.seed = static_cast<std::uint32_t>(number(single(), where));
    } else if (k == "include") {
        const std::string& file = single();
        const auto slash = name.find_last_of('/');
        // A relative path starts from the folder of the including file: "b.txt" named in
        // "songs/a.txt" opens "songs/b.txt". A leading slash is taken as it stands.
        const std::string path =
            file[0] == '/' || slash == std::string::npos ? file : name.substr(0, slash + 1) + file;
        std::ifstream in(path, std::ios::binary);
        if (!in) fail(where, "cannot read '" + path + "'");
        std::ostringstream text;
        text << in.rdbuf();
        // The file is parsed on the spot, so its patches are ready for a like on the following
        // line.
        parseText(text.str(), path, depth + 1);
    } else if (k == "patch") {
        if (w.size() < 2 || !validName(w[1]))
            fail(where, "patch needs a name of letters, digits and _ that is not a note");
        auto it = patchIndex_.find(w[1]);
        // A known name keeps its index, and a second patch line adjusts the patch already there.
        if (it == patchIndex_.end()) {
            it = patchIndex_.emplace(w[1], static_cast<int>(score.patches.size())).first;
            score.patches.emplace_back();
            score.patches.back().name = w[1];
        }
        // Taken after the new patch is appended, since growing the vector would invalidate an
        // earlier reference.
        Patch& p = score.patches[it->second];
        const Options o = options(w, 2, where);
        // The copy comes before the other options wherever like stands on the line; otherwise it
        // would wipe them out. It replaces the whole patch, name included, so the name is put
        // back.
        if (o.count("like")) {
            p = score.patches[findPatch(o.at("like"), where)];
            p.name = w[1];
        }
        for (const auto& kv : o)
            if (kv.first != "like") setPatchOption(p, kv.first, kv.second, where);
    } else if (k == "track") {
        if (w.size() < 2 || w[1].find('=') != std::string::npos) fail(where, "track needs a name");
        TrackSource t;
        t.track.name = w[1];
        for (const auto& kv : options(w, 2, where)) {
            if (kv.first == "patch") {
                t.patch = kv.second;
            } else if (kv.first == "vol") {
                t.track.vol = number(kv.second, where);
            } else if (kv.first == "t") {
                t.transpose = number(kv.second, where);
            } else if (kv.first == "v") {
                t.velocity = number(kv.second, where);
            } else if (kv.first == "echo") {
                const auto v = numbers(kv.second, ':', 3, 3, where);
                t.track.echoTime = v[0], t.track.echoFeedback = v[1], t.track.echoMix = v[2];
                // Feedback close to 1 would ring for a very long time, and at 1 the repeat count
                // in the mixer would divide by zero.
                if (v[0] <= 0 || v[1] < 0 || v[1] >= 0.95)
                    fail(where, "echo needs a time and feedback below 0.95");
            } else {
                fail(where, "unknown track option '" + kv.first + "'");
            }
        }
        t.where = where;
        tracks_.push_back(t);
        // Valid until the next directive, which is the only thing that adds tracks.
        body_ = &tracks_.back().tokens;
    } else if (k == "pattern") {
        if (w.size() != 2 || !validName(w[1])) fail(where, "pattern needs one name");
        // A second definition replaces the first. Patterns are expanded in finish, so the last
        // definition holds even for tracks written above it. References into a map survive later
        // insertions, which keeps body_ valid.
        auto& toks = patterns_[w[1]];
        toks.clear();
        body_ = &toks;
    } else if (k == "note" || k == "scatter") {
        if (w.size() < 2) fail(where, k + " needs a patch");
        events_.push_back({k == "scatter", w[1], options(w, 2, where), where});
    }
}

// Reads one note, chord, rest, tie or patch name with its optional length, and moves the cursor on
// by that length. The parts come in a fixed order: division, dots, factor. "c4/8.*2" is 0.5 beats,
// 0.75 with the dot and 1.5 after doubling.
void Parser::playToken(const Token& t, Cursor& c)
{
    const std::string& s = t.text;
    const std::size_t cut = s.find_first_of("/*.");
    const std::string body = s.substr(0, cut);
    double beats = c.len;
    if (cut != std::string::npos) {
        std::size_t i = cut;
        if (s[i] == '/') {
            std::size_t j = i + 1;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                ++j;
            // Lengths are shares of a whole note of four beats, so /8 is half a beat. A missing
            // number becomes 0 and is refused together with /0, before the division.
            const double div = j > i + 1 ? std::atof(s.substr(i + 1, j - i - 1).c_str()) : 0;
            if (div <= 0) fail(t.where, "bad length in '" + s + "'");
            beats = 4.0 / div;
            i = j;
        }
        // Each dot adds half of what the one before it added: one beat with two dots is 1 + 0.5 +
        // 0.25 = 1.75.
        double dot = beats / 2;
        while (i < s.size() && s[i] == '.')
            beats += dot, dot /= 2, ++i;
        if (i < s.size() && s[i] == '*') {
            beats *= number(s.substr(i + 1), t.where);
            i = s.size();
        }
        // Anything left over, such as the x in "c4/8x", is an error.
        if (i != s.size()) fail(t.where, "bad length in '" + s + "'");
    }
    if (beats <= 0) fail(t.where, "length must be above zero");
    const double bs = score.beatSeconds();
    if (body == "r") {
        // Forgetting the last notes makes a tie after a rest an error.
        c.last.clear();
    } else if (body == "~") {
        if (c.last.empty()) fail(t.where, "a tie needs a note before it");
        // The sum is kept in beats and the length worked out again from it, for all notes of a
        // chord. A one-beat note followed by "~/8" is held for 1.5 beats. The cursor outlives a
        // pattern, so a tie can reach back across its edge.
        c.lastBeats += beats;
        for (std::size_t idx : c.last) {
            Note& n = score.notes[idx];
            n.length = c.lastBeats * bs;
        }
    } else {
        c.last.clear();
        // The notes of a chord share one start; the beat moves on once, after the loop.
        for (const std::string& part : split(body, '+')) {
            Note n;
            n.start = c.beat * bs;
            n.length = beats * bs;
            n.velocity = c.velocity;
            n.track = c.track;
            double f;
            if (noteFrequency(part, f)) {
                if (c.patch < 0) fail(t.where, "no patch chosen for '" + part + "'");
                n.patch = c.patch;
                // Track and patch transposition add up in semitones, and 12 of them double the
                // frequency.
                n.freq = f * std::pow(2.0, (c.transpose + score.patches[c.patch].transpose) / 12);
            } else if (patchIndex_.count(part)) {
                n.patch = patchIndex_.at(part);
                // A patch played by its own name uses its freq as it is, without either
                // transposition. This suits drums and needs no chosen patch.
                n.freq = score.patches[n.patch].freq;
            } else {
                fail(t.where, "'" + part + "' is neither a note nor a patch");
            }
            c.last.push_back(score.notes.size());
            score.notes.push_back(n);
        }
        c.lastBeats = beats;
    }
    c.beat += beats;
}

// Plays the tokens from begin up to, but not including, end. Repeats and patterns recurse with the
// same cursor, so time, and settings changed inside them, carry on afterwards.
void Parser::expand(const std::vector<Token>& toks, std::size_t begin, std::size_t end, Cursor& c, int depth)
{
    // Stops a pattern that uses itself, directly or through another.
    if (depth > 16) fail(toks.empty() ? "?" : toks[begin].where, "patterns nest too deeply");
    for (std::size_t i = begin; i < end; ++i) {
        const Token& t = toks[i];
        const std::string& s = t.text;
        if (s == "[") {
            int level = 1;
            std::size_t j = i + 1;
            // level counts the open brackets, so an inner repeat does not close the outer one.
            for (; j < end; ++j) {
                if (toks[j].text == "[") ++level;
                if (toks[j].text[0] == ']' && --level == 0) break;
            }
            if (j == end) fail(t.where, "'[' without ']'");
            const std::string count = toks[j].text.substr(1);
            // A bare "]" plays the group twice in all, "]3" three times and "]0" not at all.
            const int times = count.empty() ? 2 : static_cast<int>(number(count, toks[j].where));
            for (int k = 0; k < times; ++k)
                expand(toks, i + 1, j, c, depth + 1);
            // Continues after the closing bracket; the tokens between were played by the calls
            // above.
            i = j;
        } else if (s[0] == ']') {
            fail(t.where, "']' without '['");
        } else if (s[0] == '$') {
            const auto it = patterns_.find(s.substr(1));
            if (it == patterns_.end()) fail(t.where, "no pattern named '" + s.substr(1) + "'");
            expand(it->second, 0, it->second.size(), c, depth + 1);
        } else if (s == "|") {
            // Bar lines add no time; they check it. In a meter of 4, beat 8 passes and beat 6
            // fails as 2 beats into a bar. Sums of thirds may land just short of a bar, so a
            // remainder close to the meter passes too.
            const double inBar = std::fmod(c.beat, score.meter);
            if (inBar > 1e-6 && inBar < score.meter - 1e-6)
                fail(t.where, "bar line " + std::to_string(inBar) + " beats into a bar");
        } else if (s.find('=') != std::string::npos) {
            const auto eq = s.find('=');
            const std::string key = s.substr(0, eq), val = s.substr(eq + 1);
            if (key == "v") {
                c.velocity = number(val, t.where);
            } else if (key == "len") {
                const double div = number(val, t.where);
                if (div <= 0) fail(t.where, "len must be above zero");
                // len=8 makes half a beat the default, in the same units as a length after a
                // slash.
                c.len = 4.0 / div;
            } else if (key == "p") {
                c.patch = findPatch(val, t.where);
            } else if (key == "t") {
                c.transpose = number(val, t.where);
            } else {
                fail(t.where, "unknown setting '" + key + "'");
            }
        } else {
            playToken(t, c);
        }
    }
}

// A xorshift step: the state is also the result. A state of 0 would stay 0 for ever, so the caller
// must start from another value.
std::uint32_t nextRandom(std::uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

double uniform(std::uint32_t& x, double lo, double hi)
{
    return lo + (hi - lo) * (nextRandom(x) / 4294967296.0);
}

// Turns one event line into a single note, or into count notes at random times for scatter. Starts
// and lengths are in seconds, so tempo has no effect on them.
void Parser::addEvent(const EventSource& e, std::uint32_t& rng)
{
    const int patch = findPatch(e.patch, e.where);
    const Patch& p = score.patches[patch];
    auto get = [&](const char* key, const std::string& dflt) {
        const auto it = e.opts.find(key);
        return it == e.opts.end() ? dflt : it->second;
    };
    for (const auto& kv : e.opts) {
        static const char* const known[] = {"at", "f", "dur", "v", "from", "to", "count"};
        bool ok = false;
        for (const char* k : known)
            ok = ok || kv.first == k;
        // at belongs to single notes, and from, to and count to scatter. The wrong mix is reported
        // instead of being ignored.
        if (!ok || (!e.scatter && (kv.first == "from" || kv.first == "to" || kv.first == "count")) ||
            (e.scatter && kv.first == "at"))
            fail(e.where, "unknown option '" + kv.first + "'");
    }
    // Without dur a note is held through its attack and decay.
    const double dur = e.opts.count("dur") ? number(e.opts.at("dur"), e.where)
                                           : (p.fixedGate > 0 ? p.fixedGate : p.attack + p.decay);
    Note n;
    n.patch = patch;
    // Events play on the track that finish puts first.
    n.track = 0;
    n.length = dur;
    // A gate set here is used by mix as the hold time, in place of the patch's own share of the
    // length.
    n.gate = dur;
    if (!e.scatter) {
        n.start = number(get("at", "0"), e.where);
        n.freq = pitch(get("f", std::to_string(p.freq)), e.where);
        n.velocity = number(get("v", "1"), e.where);
        score.notes.push_back(n);
        return;
    }
    const double from = number(get("from", "0"), e.where);
    const double to = number(get("to", "1"), e.where);
    const int count = static_cast<int>(number(get("count", "10"), e.where));
    const std::vector<std::string> fr = split(get("f", std::to_string(p.freq)), ':');
    const std::vector<double> vr = numbers(get("v", "1"), ':', 1, 2, e.where);
    const double f0 = pitch(fr[0], e.where), f1 = pitch(fr.size() > 1 ? fr[1] : fr[0], e.where);
    // Each round draws time, pitch and velocity in that order, even when a range is a single
    // value. Fixing the velocity therefore leaves the times and pitches as they were.
    for (int i = 0; i < count; ++i) {
        n.start = uniform(rng, from, to);
        // Pitches spread evenly in octaves, not in Hz.
        n.freq = f0 * std::pow(f1 / f0, uniform(rng, 0, 1));
        n.velocity = uniform(rng, vr[0], vr.size() > 1 ? vr[1] : vr[0]);
        score.notes.push_back(n);
    }
}

void Parser::finish()
{
    score.tracks.clear();
    // Must come before the named tracks, because events refer to track 0.
    score.tracks.push_back(Track{"events"});
    // The product wraps at 32 bits, which unsigned arithmetic allows. The same seed gives the same
    // scatter on each run.
    std::uint32_t rng = score.seed * 2654435761u + 12345u;
    if (rng == 0) rng = 1;
    // One generator runs through all events in written order, so adding a scatter changes the
    // draws of those after it.
    for (const EventSource& e : events_)
        addEvent(e, rng);
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        TrackSource& ts = tracks_[i];
        Cursor c;
        // The size before the push is the index the track is about to get.
        c.track = static_cast<int>(score.tracks.size());
        c.velocity = ts.velocity;
        c.transpose = ts.transpose;
        const std::string& where = ts.where;
        if (!ts.patch.empty()) c.patch = findPatch(ts.patch, where);
        score.tracks.push_back(ts.track);
        expand(ts.tokens, 0, ts.tokens.size(), c, 0);
        const double loopBeats = double(score.loopBars) * score.meter;
        // Counts written lengths, not the sound that rings on. With 8 bars of 4 beats a track may
        // stop before beat 32 but not pass it, apart from a small allowance for rounding.
        if (score.loopBars > 0 && c.beat > loopBeats + 1e-6)
            fail(where, "track '" + ts.track.name + "' runs " + std::to_string(c.beat - loopBeats) +
                            " beats past the loop");
    }
}

}  // namespace

// Accepts a letter, an optional # or b, and one octave digit. freq is written only on success. c4
// is number 60, and a4 is 12 * 5 + 9 = 69, which gives 440 Hz.
bool noteFrequency(const std::string& s, double& freq)
{
    static const int semis[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (s.size() < 2 || s[0] < 'a' || s[0] > 'g') return false;
    int semi = semis[s[0] - 'a'];
    std::size_t i = 1;
    if (s[i] == '#')
        ++semi, ++i;
    else if (s[i] == 'b' && i + 1 < s.size())
        --semi, ++i;
    if (i + 1 != s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    const int midi = 12 * (s[i] - '0' + 1) + semi;
    freq = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    return true;
}

// name appears in error messages and is also the base for relative includes.
Score parseScore(const std::string& text, const std::string& name)
{
    Parser p;
    p.parseText(text, name, 0);
    p.finish();
    return p.score;
}

Score parseScoreFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScoreError(path + ": cannot read");
    std::ostringstream text;
    text << in.rdbuf();
    return parseScore(text.str(), path);
}

}  // namespace synth
