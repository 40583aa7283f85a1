/* What the native title's frame loop costs this machine besides drawing: a
 * sleep to each next 60th of a second, one write that wakes another process
 * (the X server's part) whose answer is read back the next frame with the read
 * that then finds nothing, and a second thread that wakes every 23 ms (the
 * audio thread's part). Prints the process' CPU as a share of one core.
 *   cc -O2 -pthread tools/perf/linux_wake_floor.c -o /tmp/linux_wake_floor
 *   /tmp/linux_wake_floor SECONDS AUDIO(0|1) PEER(0|1)
 */
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

static void* audioThread(void* unused)
{
    static char buffer[512];
    for (;;) {
        memset(buffer, 128, sizeof buffer);
        usleep(23000);
    }
    return unused;
}

static double cpuSeconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    if (argc != 4 || atoi(argv[1]) < 2) {
        fprintf(stderr, "usage: %s SECONDS AUDIO(0|1) PEER(0|1)\n", argv[0]);
        return 2;
    }
    const int seconds = atoi(argv[1]);
    const int audio = atoi(argv[2]);
    const int peer = atoi(argv[3]);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 1;
    if (peer && fork() == 0) {
        char request[256];
        close(pair[0]);
        for (;;) {
            if (read(pair[1], request, sizeof request) <= 0) _exit(0);
            if (write(pair[1], request, 32) != 32) _exit(0);
        }
    }
    pthread_t thread;
    if (audio) pthread_create(&thread, NULL, audioThread, NULL);

    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    char buffer[256] = {0};
    double start = 0.0;
    for (int frame = 0; frame < seconds * 60; ++frame) {
        if (frame == 60) start = cpuSeconds();  /* the first second settles */
        next.tv_nsec += 16666667;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            next.tv_sec += 1;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
        if (peer) {
            recv(pair[0], buffer, sizeof buffer, MSG_DONTWAIT);
            recv(pair[0], buffer, sizeof buffer, MSG_DONTWAIT);
            struct pollfd socket = {pair[0], POLLIN | POLLOUT, 0};
            poll(&socket, 1, -1);
            struct iovec request = {buffer, 64};
            if (writev(pair[0], &request, 1) != 64) return 1;
        }
    }
    printf("sleep%s%s: %.2f %% of one core\n", audio ? ", audio thread" : "", peer ? ", peer" : "",
           100.0 * (cpuSeconds() - start) / (seconds - 1));
    return 0;
}
