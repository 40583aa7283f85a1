// The send panel's decisions (outbox.js, backoff.js): what an answer means,
// how long a retry waits, which games are due, when one is given up.
import assert from 'node:assert/strict';
import {describe, it} from 'node:test';

import {FIRST_RETRY_MS, LAST_RETRY_MS, retryDelay} from '../../../src/platform/web/backoff.js';
import {KEEP_TRYING_MS, dueAt, expired, judge, waitingEntries} from '../../../src/platform/web/outbox.js';

describe('judge', () => {
  const refusal = {accepted: false, reason: 'score', message: 'the score is not reached'};
  const cases = [
    ['accepted', 200, {accepted: true, rank: 3}, null, 0, {kind: 'sent', duplicate: false}],
    ['already on the board', 409, {accepted: false, reason: 'duplicate'}, null, 0, {kind: 'sent', duplicate: true}],
    ['a refusal with reasons', 422, refusal, null, 0, {kind: 'refused'}],
    ['a refusal without a body', 400, null, null, 2, {kind: 'refused'}],
    ['not found (no board there)', 404, null, null, 0, {kind: 'refused'}],
    ['too many: its Retry-After', 429, null, '7', 5, {kind: 'later', ms: 7000}],
    ['busy without Retry-After', 503, null, null, 5, {kind: 'later', ms: FIRST_RETRY_MS}],
    ['a Retry-After of 0 waits a second', 429, null, '0', 0, {kind: 'later', ms: 1000}],
    ['a request timeout is retried', 408, null, null, 1, {kind: 'silent', ms: 2 * FIRST_RETRY_MS}],
    ['a server error is retried', 500, null, null, 0, {kind: 'silent', ms: FIRST_RETRY_MS}],
    ['not implemented is retried', 501, null, null, 3, {kind: 'silent', ms: 8 * FIRST_RETRY_MS}],
    ['no answer at all', 0, null, null, 1, {kind: 'silent', ms: 2 * FIRST_RETRY_MS}],
  ];
  for (const [what, status, answer, retryAfter, tries, wanted] of cases) {
    it(what, () => assert.deepEqual(judge(status, answer, retryAfter, tries), wanted));
  }
});

describe('retryDelay', () => {
  it('doubles from the first wait', () => {
    assert.deepEqual([0, 1, 2, 3].map((t) => retryDelay(t)), [1, 2, 4, 8].map((n) => n * FIRST_RETRY_MS));
  });
  it('stops at the last wait', () => {
    assert.equal(retryDelay(5), LAST_RETRY_MS);
    assert.equal(retryDelay(60), LAST_RETRY_MS);
  });
  it('takes no tries yet as none', () => {
    assert.equal(retryDelay(undefined), FIRST_RETRY_MS);
  });
});

describe('the outbox', () => {
  const now = 1_800_000_000_000;
  const entry = (key, state, queued, extra) => ({key, state, queued, due: 0, ...extra});

  it('sends what waits, oldest first, nothing refused or given up', () => {
    const all = [entry('c', 'waiting', 30), entry('a', 'refused', 10), entry('b', 'waiting', 20),
      entry('d', 'expired', 5)];
    assert.deepEqual(waitingEntries(all).map((e) => e.key), ['b', 'c']);
  });
  it('is due at once for the network when it is back, else when it was planned', () => {
    const network = entry('a', 'waiting', 0, {wait: 'network', due: now + 5000});
    const board = entry('b', 'waiting', 0, {wait: 'board', due: now + 5000});
    assert.equal(dueAt(network, true), 0);
    assert.equal(dueAt(network, false), now + 5000);
    assert.equal(dueAt(board, true), now + 5000);
  });
  it('gives a game up after 30 days of trying, not before', () => {
    assert.equal(expired(entry('a', 'waiting', now - KEEP_TRYING_MS), now), false);
    assert.equal(expired(entry('a', 'waiting', now - KEEP_TRYING_MS - 1), now), true);
    assert.equal(expired(entry('a', 'refused', 0), now), false);
    assert.equal(KEEP_TRYING_MS, 30 * 24 * 3600 * 1000);
  });
});
