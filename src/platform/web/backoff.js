// How long a retry waits: doubling from the first wait up to the last, the
// same for every reason to wait.
export const FIRST_RETRY_MS = 30000;
export const LAST_RETRY_MS = 600000;

export function retryDelay(tries, first = FIRST_RETRY_MS, last = LAST_RETRY_MS) {
  return Math.min(last, first * 2 ** Math.max(0, tries || 0));
}
