#pragma once

// Collects what the code under test logs through glog, for the tests to read.

#include <glog/logging.h>

#include <mutex>
#include <string>
#include <vector>

struct LogLine {
    google::LogSeverity severity;
    std::string file;  // base name of the source that logged it, e.g. "app.cpp"
    std::string text;
    bool operator==(const LogLine& o) const
    {
        return severity == o.severity && file == o.file && text == o.text;
    }
};

inline std::ostream& operator<<(std::ostream& os, const LogLine& l)
{
    return os << "[" << l.severity << " " << l.file << "] " << l.text;
}

class LogCapture : public google::LogSink {
public:
    LogCapture() { google::AddLogSink(this); }
    ~LogCapture() override { google::RemoveLogSink(this); }

    using google::LogSink::send;
    void send(google::LogSeverity severity, const char*, const char* baseFilename, int,
              const google::LogMessageTime&, const char* message, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back({severity, baseFilename, std::string(message, length)});
    }
    std::vector<LogLine> lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    // The texts of the lines of one severity, in order.
    std::vector<std::string> texts(google::LogSeverity severity)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out;
        for (const LogLine& l : m_lines) {
            if (l.severity == severity) {
                out.push_back(l.text);
            }
        }
        return out;
    }
    std::vector<std::string> errors() { return texts(google::GLOG_ERROR); }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<LogLine> m_lines;
};
