#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

#include <glog/logging.h>

// What glog makes the names of its log files of:
// DIRECTORY/PROGRAM.HOST.USER.log.SEVERITY.yyyymmdd-hhmmss.PID
struct LogFileNames {
    std::string directory;  // UTF-8
    std::string program;    // as given to InitGoogleLogging
    std::string host;
    std::string user;
    unsigned long pid = 0;
};

// glog's log files, written by a sink of our own: glog's Windows build opens
// its files by narrow name, in the ANSI code page, which cannot spell every
// folder or user name. The files get glog's names, header and lines (with its
// default flags), each line flushed at once. `open` creates a new file from its
// UTF-8 path, or returns null with errno set. While the INFO file, which takes
// every line, cannot be opened, the lines that glog does not copy to standard
// error itself go there, so that nothing is lost unseen.
// Plain C++: the native tests check it against glog's own files.
class LogFiles : public google::LogSink {
public:
    using Opener = std::FILE* (*)(const std::string& path);

    LogFiles(LogFileNames names, Opener open);
    ~LogFiles() override;
    LogFiles(const LogFiles&) = delete;
    LogFiles& operator=(const LogFiles&) = delete;

    // glog calls this under its own lock, one line at a time.
    using google::LogSink::send;
    void send(google::LogSeverity severity, const char* fullFilename, const char* baseFilename, int line,
              const google::LogMessageTime& time, const char* message, std::size_t length) override;

private:
    struct File {
        std::FILE* stream = nullptr;
        bool used = false;
        std::chrono::steady_clock::time_point firstLine;  // the header's running duration counts from here
        unsigned misses = 0;                               // lines that found no file
    };
    std::FILE* file(google::LogSeverity severity, const google::LogMessageTime& time);

    LogFileNames m_names;
    Opener m_open;
    File m_files[google::NUM_SEVERITIES];
};
