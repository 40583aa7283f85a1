// glog's interface of the browser build (src/platform/web/glog/logging.h) for
// the browser copy of kolo_soak: instead of the console, every line goes to
// the driver, as glog's sinks bring it there in the other builds. Linked
// before the browser's own log, whose lines would otherwise fill the output.
#include <glog/logging.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game_driver.h"

namespace google {

void InitGoogleLogging(const char*) {}

// The stream starts with the source's name and a newline; the message follows.
LogMessage::LogMessage(const char* file, int, LogSeverity severity) : m_severity(severity)
{
    const char* name = file;
    for (const char* p = file; *p; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    m_stream << name << '\n';
}

LogMessage::~LogMessage()
{
    const std::string text = m_stream.str();
    const std::size_t end = text.find('\n');
    soakLogLine(m_severity, text.substr(0, end).c_str(), text.substr(end + 1));
    if (m_severity == GLOG_FATAL) {
        std::fprintf(stderr, "%s\n", text.c_str());
        std::abort();
    }
}

}  // namespace google
