// When a new build of the page takes over (update.js).
import assert from 'node:assert/strict';
import {describe, it} from 'node:test';

import {updateStep} from '../../../src/platform/web/update.js';

describe('updateStep', () => {
  const cases = [
    ['nothing newer', {newer: false, started: true, playing: false}, 'wait'],
    ['a newer build before the title', {newer: true, started: false, playing: false}, 'wait'],
    ['a newer build during a game', {newer: true, started: true, playing: true}, 'wait'],
    ['a newer build on the title or the results', {newer: true, started: true, playing: false}, 'offer'],
  ];
  for (const [what, state, wanted] of cases) {
    it(what, () => assert.equal(updateStep(state), wanted));
  }
});
