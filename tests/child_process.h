#pragma once

// Forked copies of the test process, for what needs a second process: another
// program holding a lock, a process killed in the middle of its work, a user
// who is not root. The child reports back through a pipe and ends with _exit,
// so it runs no test teardown and no leak check of its own.
//
// Fork before opening a database the child will use: SQLite keeps per-file lock
// bookkeeping in the process, and a child must not inherit a live connection.

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

class ChildProcess {
public:
    // body gets the write end of the report pipe; the child's exit code is 0
    // when body returns true.
    explicit ChildProcess(const std::function<bool(int reportFd)>& body)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const bool ok = body(fds[1]);
            _exit(ok ? 0 : 1);
        }
        close(fds[1]);
        m_fd = fds[0];
        if (m_pid < 0) closeReport();
    }
    ~ChildProcess()
    {
        if (m_pid > 0 && m_status < 0) {
            kill(m_pid, SIGKILL);
            wait();
        }
        closeReport();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }

    // One line of the report without its '\n'; false at the end of the report.
    bool readLine(std::string& line)
    {
        line.clear();
        while (m_fd >= 0) {
            const std::size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return true;
            }
            char chunk[256];
            const ssize_t n = read(m_fd, chunk, sizeof chunk);
            if (n <= 0) break;
            m_buffer.append(chunk, n);
        }
        return false;
    }
    // The rest of the report, up to the child's end.
    std::string readAll()
    {
        std::string rest;
        char chunk[512];
        for (ssize_t n; m_fd >= 0 && (n = read(m_fd, chunk, sizeof chunk)) > 0;)
            m_buffer.append(chunk, n);
        rest.swap(m_buffer);
        return rest;
    }

    void killNow() { kill(m_pid, SIGKILL); }
    // Waits for the child's end; returns its wait status.
    int wait()
    {
        if (m_status < 0 && m_pid > 0) {
            int status = 0;
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_status = status;
        }
        return m_status;
    }
    bool exitedCleanly() { return WIFEXITED(wait()) && WEXITSTATUS(m_status) == 0; }

private:
    void closeReport()
    {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    int m_status = -1;
    std::string m_buffer;
};

// Writes text to a report pipe; false when it could not.
inline bool report(int fd, const std::string& text)
{
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Runs body in a child process as a user who cannot write a read-only file
// (root could) and returns its report; a failed child adds "child failed".
inline std::string runWithoutRoot(const std::function<std::string()>& body)
{
    ChildProcess child([&](int fd) {
        if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
            return report(fd, "cannot leave root");
        return report(fd, body());
    });
    if (!child.started()) return "fork failed";
    std::string text = child.readAll();
    if (!child.exitedCleanly()) text += "\nchild failed";
    return text;
}
