/*
 * Holds the LogFiles sink to glog's own behaviour: which files it makes, what they are called and
 * what stands in them. One test sends the same messages to glog and to the sink and compares the
 * two folders. The others hand lines straight to the sink with a fixed time and process number, so
 * that names and contents can be written out in advance. Their opener records each path and can
 * refuse it, through two globals that outlive a test and so are set anew before each use.
 */
#include "platform/win32/log_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "child_process.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

namespace {

// Creates a new file as glog does.
std::FILE* openNew(const std::string& path)
{
    // O_EXCL makes a path that already exists fail, so the sink cannot quietly go on writing in an
    // older file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0664);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "a");
    // When fdopen fails the descriptor still belongs to this function and has to be closed here.
    if (!file) ::close(fd);
    return file;
}

// What the sink asked to open; while g_refuse is set, nothing opens.
std::vector<std::string> g_opened;
bool g_refuse = false;
std::FILE* openRecorded(const std::string& path)
{
    // Recorded before the refusal, so refused paths are listed as well.
    g_opened.push_back(path);
    if (g_refuse) {
        // The sink's complaint ends with the text of this error, which the last test expects as
        // "No such file or directory".
        errno = ENOENT;
        return nullptr;
    }
    return openNew(path);
}

// The regular files of a folder (not glog's symlinks) with their contents.
std::map<std::string, std::string> filesIn(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // is_regular_file follows links, so a symlink to a log would pass it and be counted as a
        // second file.
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Keyed by the bare name, so that the maps of two different folders can be equal.
        files[entry.path().filename().string()] = text.str();
    }
    return files;
}

// Takes local time, so the digits given are the digits logged in whatever zone the test runs. The
// -1 leaves summer time to mktime, and the added quarter second, exact in binary, shows as
// .250000.
google::LogMessageTime at(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&t);
    return google::LogMessageTime(seconds, seconds + 0.25);
}

void sendLine(LogFiles& files, google::LogSeverity severity, const std::string& text)
{
    files.send(severity, "src/app.cpp", "app.cpp", 68, at(2026, 12, 15, 10, 6, 58), text.data(), text.size());
}

TEST(LogFiles, WritesTheFilesGlogWrites)
{
    TempDir glogFolder("kolo-glog");
    TempDir sinkFolder("kolo-sink");
    // glog can be set up once a process: in a child of its own.
    ChildProcess child([&](int) {
        FLAGS_stderrthreshold = google::GLOG_FATAL;
        google::InitGoogleLogging("games/kolo_tests");
        // Set before the first LOG, as glog makes its files when it first writes to them.
        FLAGS_log_dir = glogFolder.path();
        utsname host;
        uname(&host);
        const char* user = std::getenv("USER");
        // The sink is told the program, host, user and process number of this very child, since
        // these go into glog's file names and the two sets must match.
        LogFiles files({sinkFolder.path(), "games/kolo_tests", host.nodename,
                        user ? user : getpwuid(geteuid())->pw_name, static_cast<unsigned long>(getpid())},
                       &openNew);
        google::AddLogSink(&files);
        LOG(INFO) << "App::setup()";
        LOG(WARNING) << "a warning";
        // A message with a line break inside, and below one with text beyond ASCII, must come out
        // byte for byte as glog writes them.
        LOG(ERROR) << "Win32API fail code:3, message:path not found\r\n (SHCreateDirectoryExW)";
        LOG(INFO) << "DBファイルパス: C:\\users\\" << u8"山田" << "\\data.db";
        // glog keeps only a pointer to the sink, so it is taken off before files goes out of
        // scope.
        google::RemoveLogSink(&files);
        google::FlushLogFiles(google::GLOG_INFO);
        return true;
    });
    ASSERT_TRUE(child.exitedCleanly());
    const auto glogFiles = filesIn(glogFolder.path());
    ASSERT_EQ(glogFiles.size(), 3u);  // INFO, WARNING, ERROR
    EXPECT_EQ(filesIn(sinkFolder.path()), glogFiles);
}

TEST(LogFiles, NamesFilesAsGlogOnWindows)
{
    struct Case {
        const char* program;  // as given to InitGoogleLogging
        std::string host;
        std::string user;
        std::string name;  // of the INFO file
        std::string machine;  // in the header, as a regular expression
    };
    // The first and last cases fix how the program's name is cut: a backslash divides when there
    // is no slash, but "a/b\\c" is cut at the slash alone and keeps "b\\c". An empty host leaves
    // nothing between the dots of the name but reads "(unknown)" in the header, and an empty user
    // becomes "invalid-user".
    const Case cases[] = {
        {"C:\\games\\kolo", "VM", u8"山田", u8"kolo.VM.山田.log.INFO.20261215-100658.32", "VM"},
        {"", "VM", u8"Ελένη", u8".VM.Ελένη.log.INFO.20261215-100658.32", "VM"},  // no command line
        {"a/b\\c", "", "", "b\\c..invalid-user.log.INFO.20261215-100658.32", "\\(unknown\\)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder("kolo-log-names");
        const std::string directory = folder.path() + "/";
        g_opened.clear();
        g_refuse = false;
        {
            // The inner block ends the sink's life before the folder is read.
            LogFiles files({directory, c.program, c.host, c.user, 32}, &openRecorded);
            sendLine(files, google::GLOG_INFO, "App::setup()");
            sendLine(files, google::GLOG_ERROR, "unable to open database file");
        }
        const std::string info = directory + c.name;
        // rfind takes the last INFO, the severity, even if a folder or user held the same letters.
        // The replacement works on a copy, so info stays as it was.
        const std::string error = std::string(info).replace(info.rfind("INFO"), 4, "ERROR");
        const std::string warning = std::string(info).replace(info.rfind("INFO"), 4, "WARNING");
        // The first line opens INFO alone. The error then opens the files still wanting, from its
        // own severity downwards.
        EXPECT_THAT(g_opened, ElementsAre(info, error, warning));
        const auto files = filesIn(folder.path());
        ASSERT_EQ(files.size(), 3u);
        // A regular expression that has to match the whole file, hence the escaped brackets; a
        // stray extra line would fail it.
        const std::string header =
            "Log file created at: 2026/12/15 10:06:58\n"
            "Running on machine: " + c.machine + "\n"
            "Running duration \\(h:mm:ss\\): 0:00:00\n"
            "Log line format: \\[IWEF\\]yyyymmdd hh:mm:ss\\.uuuuuu threadid file:line\\] msg\n";
        const std::string prefix = "20261215 10:06:58\\.250000 +[0-9]+ app\\.cpp:68\\] ";
        EXPECT_THAT(files.at(c.name), MatchesRegex(header + "I" + prefix + "App::setup\\(\\)\n" + "E" + prefix +
                                                   "unable to open database file\n"));
        // A file takes its own severity and those above it, so WARNING holds the error but not the
        // INFO line.
        EXPECT_THAT(files.at(fs::path(warning).filename().string()),
                    MatchesRegex(header + "E" + prefix + "unable to open database file\n"));
    }
}

TEST(LogFiles, WithoutAFileTheLinesGoToStandardErrorUntilOneOpens)
{
    TempDir folder("kolo-log-missing");
    g_opened.clear();
    g_refuse = true;
    LogFiles files({folder.path(), "kolo", "VM", "alice", 32}, &openRecorded);
    testing::internal::CaptureStderr();
    sendLine(files, google::GLOG_INFO, "App::setup()");
    sendLine(files, google::GLOG_ERROR, "unable to open database file");
    const std::string seen = testing::internal::GetCapturedStderr();
    // The folder is given here without a closing slash, and in the test before with one; the path
    // has a single slash either way.
    const std::string info = folder.path() + "/kolo.VM.alice.log.INFO.20261215-100658.32";
    EXPECT_THAT(seen, HasSubstr("Could not create log file " + info + ": No such file or directory\n"));
    EXPECT_THAT(seen, ContainsRegex("\nI20261215 10:06:58\\.250000 +[0-9]+ app\\.cpp:68\\] App::setup\\(\\)\n"));
    // glog itself copies errors to standard error.
    EXPECT_THAT(seen, Not(HasSubstr("] unable to open database file")));

    // Once the folder can take files, a later line makes them.
    g_refuse = false;
    testing::internal::CaptureStderr();
    // The sink need not try again at every line, only within 40. The loop stops at the first file,
    // and the capture keeps the lines sent until then off the test's output.
    for (int i = 0; i < 40 && filesIn(folder.path()).empty(); ++i) {
        sendLine(files, google::GLOG_INFO, "line " + std::to_string(i));
    }
    testing::internal::GetCapturedStderr();
    const auto made = filesIn(folder.path());
    // One file, since only INFO lines were sent after the refusal ended.
    ASSERT_EQ(made.size(), 1u);
    // The sink is still alive here, so the line must have reached the file without waiting for the
    // sink's end.
    EXPECT_THAT(made.begin()->second, ContainsRegex("\\] line [0-9]+\n$"));
}

}  // namespace
