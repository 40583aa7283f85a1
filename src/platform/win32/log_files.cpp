// The game's own log files, one per severity, flushed at every line.
//   Implements: LogFiles (log_files.h), the sink kolo.exe logs through.
//   Cannot: rotate or trim a file; it appends.
//   Depends on: glog, the C library's files.
#include "log_files.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// glog retries a log file it could not create once every this many lines.
constexpr unsigned RETRY_EVERY = 32;

}  // namespace

LogFiles::LogFiles(LogFileNames names, Opener open) : m_names(std::move(names)), m_open(open)
{
    // glog keeps what follows the last '/', or else the last '\', of the
    // program name, and names an unknown user "invalid-user".
    std::string& program = m_names.program;
    std::size_t slash = program.rfind('/');
    if (slash == std::string::npos) slash = program.rfind('\\');
    if (slash != std::string::npos) program.erase(0, slash + 1);
    if (m_names.user.empty()) m_names.user = "invalid-user";
    const char last = m_names.directory.empty() ? '/' : m_names.directory.back();
    if (last != '/' && last != '\\') m_names.directory += '/';
}

LogFiles::~LogFiles()
{
    for (File& f : m_files) {
        if (f.stream) std::fclose(f.stream);
    }
}

void LogFiles::send(google::LogSeverity severity, const char*, const char* baseFilename, int line,
                    const google::LogMessageTime& time, const char* message, std::size_t length)
{
    const std::string text = ToString(severity, baseFilename, line, time, message, length) + '\n';
    // As with glog, a line goes to the file of its severity and to those of
    // every lower one.
    for (int s = severity; s >= google::GLOG_INFO; --s) {
        if (std::FILE* stream = file(s, time)) {
            std::fwrite(text.data(), 1, text.size(), stream);
            std::fflush(stream);
        } else if (s == google::GLOG_INFO && severity < FLAGS_stderrthreshold && !FLAGS_alsologtostderr) {
            std::fwrite(text.data(), 1, text.size(), stderr);
        }
    }
}

std::FILE* LogFiles::file(google::LogSeverity severity, const google::LogMessageTime& time)
{
    File& f = m_files[severity];
    if (f.stream) return f.stream;
    const auto now = std::chrono::steady_clock::now();
    if (!f.used) {
        f.used = true;
        f.firstLine = now;
    }
    if (f.misses++ % RETRY_EVERY != 0) return nullptr;

    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%d%02d%02d-%02d%02d%02d.%lu", 1900 + time.year(), 1 + time.month(),
                  time.day(), time.hour(), (time.min)(), time.sec(), m_names.pid);
    const std::string path = m_names.directory + m_names.program + '.' + m_names.host + '.' + m_names.user +
                             ".log." + google::GetLogSeverityName(severity) + '.' + stamp;
    f.stream = m_open(path);
    if (!f.stream) {
        const int error = errno;
        std::fprintf(stderr, "Could not create log file %s: %s\n", path.c_str(), std::strerror(error));
        return nullptr;
    }
    const int seconds = static_cast<int>(std::chrono::duration<double>(now - f.firstLine).count());
    std::fprintf(f.stream,
                 "Log file created at: %d/%02d/%02d %02d:%02d:%02d\n"
                 "Running on machine: %s\n"
                 "Running duration (h:mm:ss): %d:%02d:%02d\n"
                 "Log line format: [IWEF]yyyymmdd hh:mm:ss.uuuuuu threadid file:line] msg\n",
                 1900 + time.year(), 1 + time.month(), time.day(), time.hour(), (time.min)(), time.sec(),
                 m_names.host.empty() ? "(unknown)" : m_names.host.c_str(), seconds / 3600, seconds / 60 % 60,
                 seconds % 60);
    return f.stream;
}
