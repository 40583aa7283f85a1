#pragma once

// The part of glog's interface the game uses, writing to the browser's
// console: INFO lines through console.log, WARNING through console.warn,
// ERROR and FATAL through console.error. A FATAL line (a failed CHECK) ends
// the program as glog does. Lines carry glog's prefix with the source name.

#include <sstream>
#include <string>

namespace google {

enum LogSeverity { GLOG_INFO = 0, GLOG_WARNING = 1, GLOG_ERROR = 2, GLOG_FATAL = 3 };

void InitGoogleLogging(const char* programName);

// One log line, written when the object goes.
class LogMessage {
public:
    LogMessage(const char* file, int line, LogSeverity severity);
    ~LogMessage();
    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;
    std::ostream& stream() { return m_stream; }

private:
    LogSeverity m_severity;
    std::ostringstream m_stream;
};

// Turns `LOG(...) << ...` into void, so that it fits a conditional expression.
struct LogMessageVoidify {
    void operator&(std::ostream&) {}
};

}  // namespace google

#define LOG(severity) ::google::LogMessage(__FILE__, __LINE__, ::google::GLOG_##severity).stream()
#define LOG_IF(severity, condition) !(condition) ? (void)0 : ::google::LogMessageVoidify() & LOG(severity)
#define CHECK(condition) LOG_IF(FATAL, !(condition)) << "Check failed: " #condition " "
#ifdef NDEBUG
#define DCHECK(condition) \
    while (false) CHECK(condition)
#else
#define DCHECK(condition) CHECK(condition)
#endif
