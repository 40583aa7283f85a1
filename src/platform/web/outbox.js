// What the send panel (send.js) decides about the games in its outbox: which
// are due, what the board's answer means, how long a retry waits, when a game
// has waited too long. No storage and no network here.
import {FIRST_RETRY_MS, retryDelay} from './backoff.js';

// A game is tried again at later visits for this long after it was queued.
export const KEEP_TRYING_MS = 30 * 24 * 3600 * 1000;

// The entries waiting to be sent, oldest first.
export function waitingEntries(entries) {
  return entries.filter((e) => e.state === 'waiting').sort((a, b) => a.queued - b.queued);
}

// When an entry is due: at once when it waited for the network and the
// network is back.
export function dueAt(entry, network) {
  return network && entry.wait === 'network' ? 0 : entry.due;
}

// Whether an entry has waited longer than a game is kept trying.
export function expired(entry, now) {
  return entry.state === 'waiting' && now - entry.queued > KEEP_TRYING_MS;
}

// What an answer of the board means. status: the HTTP status, or 0 when
// nothing answered; answer: its JSON body, or null; retryAfter: its
// Retry-After header. Returns {kind, ms}:
//   'sent'     accepted, or already on the board (the same game sent before);
//   'refused'  a definite refusal (4xx other than 408 and 429): never retried;
//   'later'    the board asks to wait (429, 503): retried after ms;
//   'silent'   no board's answer (no network, a proxy's error page, a server
//              in trouble, 408): retried after the backoff of `tries`.
export function judge(status, answer, retryAfter, tries) {
  if (answer && (answer.accepted === true || answer.reason === 'duplicate')) {
    return {kind: 'sent', duplicate: answer.accepted !== true};
  }
  if (status === 429 || status === 503) {
    const asked = parseInt(retryAfter, 10);
    const seconds = Math.max(1, Number.isNaN(asked) ? FIRST_RETRY_MS / 1000 : asked);
    return {kind: 'later', ms: seconds * 1000};
  }
  if (status >= 400 && status < 500 && status !== 408) {
    return {kind: 'refused'};
  }
  return {kind: 'silent', ms: retryDelay(tries)};
}
