// The console log behind glog/logging.h.
//   Implements: glog's interface over the console (glog/logging.h).
//   Cannot: write files or keep severities apart beyond the console's.
//   Depends on: emscripten (the console).
#include "glog/logging.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <emscripten/emscripten.h>
#include <sys/time.h>

namespace {

// console.log, console.warn or console.error by severity.
EM_JS(void, writeConsole, (int severity, const char* text), {
    const line = UTF8ToString(text);
    if (severity >= 2) {
        console.error(line);
    } else if (severity == 1) {
        console.warn(line);
    } else {
        console.log(line);
    }
});

const char* baseName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

}  // namespace

namespace google {

void InitGoogleLogging(const char*) {}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity) : m_severity(severity)
{
    // glog's prefix: severity letter, date and time with microseconds, source.
    timeval now{};
    gettimeofday(&now, nullptr);
    const std::time_t seconds = now.tv_sec;
    std::tm local{};
    localtime_r(&seconds, &local);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%c%04d%02d%02d %02d:%02d:%02d.%06ld ", "IWEF"[severity],
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long>(now.tv_usec));
    m_stream << prefix << baseName(file) << ':' << line << "] ";
}

LogMessage::~LogMessage()
{
    writeConsole(m_severity, m_stream.str().c_str());
    if (m_severity == GLOG_FATAL) {
        std::abort();
    }
}

}  // namespace google
