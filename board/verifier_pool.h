#pragma once

// Verification in worker processes: each holds the game's core (whose world is
// process-wide) and plays one replay at a time. A fixed number of them, and a
// bounded number of submissions waiting for one. A worker is looked at before
// it is given a file and replaced if it has ended; one that ends while playing
// is replaced and the file played once more on the fresh one (a file that
// ends that one too is refused); one that overruns its time is replaced and
// its file refused.

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "verifier.h"

class VerifierPool {
public:
    VerifierPool(std::string program, std::size_t workers, std::size_t maxWaiting, VerifyLimits limits);
    ~VerifierPool();
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;

    // False when no worker could be started.
    bool start();

    enum class Admission { PLAYED, BUSY };
    // Plays a whole file on a free worker, waiting for one when all are busy;
    // BUSY at once when the waiting list is full.
    Admission play(const std::vector<std::uint8_t>& file, PlayResult& result);

    const VerifyLimits& limits() const { return m_limits; }
    // For the tests: the workers' process ids, and how many are free.
    std::vector<pid_t> workerIds();
    std::size_t freeWorkers();
    // How many workers are alive (a busy one counts); with `replaceDead` the
    // free ones found dead are replaced (for the health check's next look).
    std::size_t aliveWorkers(bool replaceDead);
    // Submissions waiting for a free worker now.
    std::size_t waiting();

private:
    struct Worker {
        pid_t pid = -1;
        int to = -1;    // its standard input
        int from = -1;  // its standard output
    };
    enum class Exchange { ANSWERED, ENDED, LATE };
    bool spawn(Worker& w);
    void stop(Worker& w);
    // A fresh worker in place of `w`; false when none could be started.
    bool replace(Worker& w);
    // Whether an idle worker is still there to be given a file.
    static bool alive(Worker& w);
    Exchange exchange(Worker& w, const std::vector<std::uint8_t>& file, PlayResult& result);

    std::string m_program;
    std::size_t m_count;
    std::size_t m_maxWaiting;
    VerifyLimits m_limits;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<Worker>> m_all;
    std::vector<Worker*> m_free;
    std::size_t m_waiting = 0;
};

// The worker's side: reads requests on `in`, answers on `out`, until `in` ends.
int runVerifierWorker(int in, int out);
