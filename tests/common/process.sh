# Waiting on programs the tests start in the background; sourced by the
# Wine and the Linux harnesses.

# process_wait_exit PID SECONDS: waits for the program to end and sets
# PROCESS_EXIT to its exit code (call it in the shell that started the
# program, not in a command substitution). Returns 1 when it still runs
# after SECONDS.
process_wait_exit() {
  local pid=$1 limit=$2 i
  for ((i = 0; i < limit * 10; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"; PROCESS_EXIT=$?; return 0
    fi
    sleep 0.1
  done
  return 1
}
