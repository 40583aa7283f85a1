// Worker processes over two pipes. A request: u32 file size, u32 the most
// updates, u32 CPU milliseconds, the file. An answer: u32 outcome, u32 updates,
// i64 score, u64 digest, u32 update of the game over, u32 CPU microseconds.
#include "verifier_pool.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include <glog/logging.h>

#include "little_endian.h"

// Hands replay files to a fixed set of child processes and reads back what each game reached, so a
// core that crashes or hangs costs a worker and not the board. A caller of play() takes a worker
// off m_free under m_mutex, talks to it without the lock, since no other play() can hold it, and
// puts it back whatever happened. The pipes carry fixed-size records with no marks between them,
// so exchange() and runVerifierWorker() must agree byte for byte. start() comes first, as it fills
// the list play() draws on.
extern char** environ;

namespace {

// Three u32 fields make 12 bytes, and 4 + 4 + 8 + 8 + 4 + 4 make 32; a change to either record
// must reach the offsets at both ends.
constexpr std::size_t REQUEST_HEAD = 12;
constexpr std::size_t ANSWER_SIZE = 32;

using le::get32;
using le::get64;
using le::put32;
using le::put64;

// Moves all n bytes through `io` (write or read), going on after a signal;
// false on an error or the end of the pipe.
template <typename Byte, typename Io>
bool whole(int fd, Byte* p, std::size_t n, Io io)
{
    // A pipe may move fewer bytes than asked, so p and n advance by what was done. With n zero
    // from the start nothing is called and the result is true, which lets an empty file through.
    while (n > 0) {
        const ssize_t done = io(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

bool writeAll(int fd, const std::uint8_t* p, std::size_t n)
{
    return whole(fd, p, n, ::write);
}

bool readAll(int fd, std::uint8_t* p, std::size_t n)
{
    return whole(fd, p, n, ::read);
}

// Reads n bytes before the deadline; false on the end of the pipe or the time.
bool readBefore(int fd, std::uint8_t* p, std::size_t n, std::chrono::steady_clock::time_point deadline)
{
    while (n > 0) {
        // The time left is worked out anew on each pass, so signals or an answer that arrives in
        // pieces cannot stretch the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // A closed pipe also wakes poll; the read then gives 0 and the wait ends at once.
        const ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace

VerifierPool::VerifierPool(std::string program, std::size_t workers, std::size_t maxWaiting, VerifyLimits limits)
    : m_program(std::move(program)), m_count(workers), m_maxWaiting(maxWaiting), m_limits(limits)
{
}

VerifierPool::~VerifierPool()
{
    // m_all owns every worker, while m_free lacks the ones that are playing.
    for (auto& w : m_all) {
        stop(*w);
    }
}

bool VerifierPool::start()
{
    for (std::size_t i = 0; i < m_count; ++i) {
        auto w = std::make_unique<Worker>();
        if (!spawn(*w)) {
            // Stops at the first failure; workers already started stay in the pool until the
            // destructor ends them.
            return false;
        }
        // The pointer stays valid while m_all grows, because each Worker has its own allocation.
        m_free.push_back(w.get());
        m_all.push_back(std::move(w));
    }
    return true;
}

bool VerifierPool::spawn(Worker& w)
{
    int request[2];
    int answer[2];
    // Close-on-exec keeps these ends out of workers spawned later. A sibling holding a copy would
    // keep the pipe open after its owner ended, and the end would go unseen.
    if (::pipe2(request, O_CLOEXEC) != 0) return false;
    if (::pipe2(answer, O_CLOEXEC) != 0) {
        ::close(request[0]), ::close(request[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, request[0], 0);
    posix_spawn_file_actions_adddup2(&actions, answer[1], 1);
    // The parent blocks its stop signals for a thread of its own; a worker
    // starts with none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    char* argv[] = {const_cast<char*>(m_program.c_str()), const_cast<char*>("--verifier"), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, m_program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Next the parent drops the child's two ends: as long as it held the answer pipe's writing end
    // itself, a dead worker would never show as the end of that pipe.
    posix_spawnattr_destroy(&attributes);
    ::close(request[0]);
    ::close(answer[1]);
    if (error != 0) {
        LOG(ERROR) << "cannot start a verifier " << m_program << ": " << std::strerror(error);
        ::close(request[1]), ::close(answer[0]);
        return false;
    }
    w.pid = pid;
    w.to = request[1];
    w.from = answer[0];
    return true;
}

// The checks let a worker that never started, or was stopped before, pass through. SIGKILL ends
// one stuck in a game too, and waitpid then reaps it so that no zombie stays.
void VerifierPool::stop(Worker& w)
{
    if (w.to >= 0) ::close(w.to);
    if (w.from >= 0) ::close(w.from);
    if (w.pid > 0) {
        ::kill(w.pid, SIGKILL);
        ::waitpid(w.pid, nullptr, 0);
    }
    w = Worker{};
}

VerifierPool::Admission VerifierPool::play(const std::vector<std::uint8_t>& file, PlayResult& result)
{
    Worker* w = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_free.empty()) {
            // With m_maxWaiting at 2, two callers may wait and a third is turned away; at 0 nobody
            // waits.
            if (m_waiting >= m_maxWaiting) {
                return Admission::BUSY;
            }
            m_waiting += 1;
            // The wait gives up the mutex, and the condition is checked again on waking, since a
            // new caller may have taken the freed worker first.
            m_freed.wait(lock, [this] { return !m_free.empty(); });
            m_waiting -= 1;
        }
        w = m_free.back();
        m_free.pop_back();
    }
    result = PlayResult{};
    // When the worker is dead and no new one starts, the result keeps its default FAILED and the
    // admission is still PLAYED.
    if (alive(*w) || replace(*w)) {
        Exchange e = exchange(*w, file, result);
        // Only an ended worker earns the second try; a late one has already used up the whole
        // deadline.
        if (e == Exchange::ENDED && replace(*w)) {
            LOG(WARNING) << "verifier ended while playing; the file is played again on " << w->pid;
            result = PlayResult{};
            e = exchange(*w, file, result);
        }
        if (e != Exchange::ANSWERED) {
            result = PlayResult{};
            result.outcome = e == Exchange::LATE ? PlayOutcome::TOO_SLOW : PlayOutcome::FAILED;
            // A late worker could still write its answer, which the next file would then read as
            // its own. If no new one starts, pid stays -1 and the next play() tries again through
            // alive().
            replace(*w);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Even a dead worker goes back, or the pool would shrink with each failure.
        m_free.push_back(w);
    }
    m_freed.notify_one();
    return Admission::PLAYED;
}

std::vector<pid_t> VerifierPool::workerIds()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<pid_t> ids;
    for (const auto& w : m_all) {
        ids.push_back(w->pid);
    }
    return ids;
}

std::size_t VerifierPool::freeWorkers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_free.size();
}

bool VerifierPool::alive(Worker& w)
{
    if (w.pid <= 0) {
        return false;
    }
    int status = 0;
    // WNOHANG makes this a look and not a wait: it gives 0 while the worker runs.
    if (::waitpid(w.pid, &status, WNOHANG) == w.pid) {
        LOG(ERROR) << "verifier " << w.pid << " ended while idle; replaced";
        w.pid = -1;  // reaped: nothing to kill
        return false;
    }
    // An idle worker writes nothing: its answer pipe readable or closed means
    // it has ended, reaped yet or not.
    pollfd pfd{w.from, POLLIN, 0};
    if (::poll(&pfd, 1, 0) != 0) {
        LOG(ERROR) << "verifier " << w.pid << " is not waiting for a file; replaced";
        return false;
    }
    return true;
}

bool VerifierPool::replace(Worker& w)
{
    stop(w);
    return spawn(w);
}

std::size_t VerifierPool::aliveWorkers(bool replaceDead)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A busy worker's end is seen by its exchange.
    std::size_t living = m_all.size() - m_free.size();
    // The lock is held throughout, so play() cannot take a worker under test. With 4 workers, 1
    // busy and 1 of the 3 free ones dead, the answer is 1 + 2 = 3, even when the dead one is
    // replaced here.
    for (Worker* w : m_free) {
        if (alive(*w)) {
            living += 1;
        } else if (replaceDead) {
            replace(*w);
        }
    }
    return living;
}

std::size_t VerifierPool::waiting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}

VerifierPool::Exchange VerifierPool::exchange(Worker& w, const std::vector<std::uint8_t>& file, PlayResult& result)
{
    std::uint8_t head[REQUEST_HEAD];
    put32(head, static_cast<std::uint32_t>(file.size()));
    put32(head + 4, m_limits.maxUpdates);
    // A budget of 10.0 s travels as 10000 ms, and the deadline below becomes 10 * 4000 + 5000 =
    // 45000 ms.
    put32(head + 8, static_cast<std::uint32_t>(m_limits.maxCpuSeconds * 1000.0));
    // The worker watches its own CPU time; this is for one that stopped
    // answering altogether (or never gets the CPU it needs).
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(m_limits.maxCpuSeconds * 4000.0) + 5000);
    std::uint8_t a[ANSWER_SIZE];
    if (!writeAll(w.to, head, sizeof head) || !writeAll(w.to, file.data(), file.size()) ||
        !readBefore(w.from, a, sizeof a, deadline)) {
        // A pipe that broke before the deadline is a worker that ended,
        // whether or not the system has reaped it yet.
        const bool late = std::chrono::steady_clock::now() >= deadline;
        LOG(ERROR) << "verifier " << w.pid << (late ? " did not answer in time" : " ended");
        return late ? Exchange::LATE : Exchange::ENDED;
    }
    result.outcome = static_cast<PlayOutcome>(get32(a));
    result.reached.updates = get32(a + 4);
    result.reached.score = static_cast<std::int64_t>(get64(a + 8));
    result.reached.digest = get64(a + 16);
    result.gameOverAt = get32(a + 24);
    result.cpuSeconds = get32(a + 28) * 1e-6;
    return Exchange::ANSWERED;
}

// The core is brought up once and serves every request of this process.
int runVerifierWorker(int in, int out)
{
    Verifier verifier;
    if (!verifier.ready()) {
        LOG(ERROR) << "the verifier's core did not start";
        return 1;
    }
    std::vector<std::uint8_t> file;
    for (;;) {
        std::uint8_t head[REQUEST_HEAD];
        // The pipe ending here, where a request would begin, is the normal way out; an end inside
        // the file returns 1.
        if (!readAll(in, head, sizeof head)) {
            return 0;
        }
        const std::uint32_t size = get32(head);
        // Checked before the buffer grows, so the size sent cannot ask for more memory than a
        // replay may have.
        if (size > REPLAY_MAX_FILE) {
            return 1;
        }
        file.resize(size);
        if (!readAll(in, file.data(), size)) {
            return 1;
        }
        VerifyLimits limits;
        limits.maxUpdates = get32(head + 4);
        limits.maxCpuSeconds = get32(head + 8) / 1000.0;
        PlayResult result;
        Replay replay;
        // A file that does not parse is answered too, with the default FAILED, so the pool is not
        // left waiting.
        if (parseReplay(file.data(), file.size(), replay) == ReplayError::NONE) {
            result = verifier.play(std::move(replay), limits);
        }
        std::uint8_t a[ANSWER_SIZE];
        put32(a, static_cast<std::uint32_t>(result.outcome));
        put32(a + 4, result.reached.updates);
        put64(a + 8, static_cast<std::uint64_t>(result.reached.score));
        put64(a + 16, result.reached.digest);
        put32(a + 24, result.gameOverAt);
        // Whole microseconds: 1.2 s is sent as 1200000, and exchange() multiplies by 1e-6.
        put32(a + 28, static_cast<std::uint32_t>(result.cpuSeconds * 1e6));
        if (!writeAll(out, a, sizeof a)) {
            return 1;
        }
    }
}
