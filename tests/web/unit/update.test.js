// When a new build of the page takes over (update.js).
import assert from 'node:assert/strict';
import {describe, it} from 'node:test';

import {updateStep} from '../../../src/platform/web/update.js';

describe('updateStep', () => {
  const cases = [
    ['nothing new', {waiting: false, started: false, playing: false}, 'wait'],
    ['nothing new in a game', {waiting: false, started: true, playing: true}, 'wait'],
    ['a new build before anything runs', {waiting: true, started: false, playing: false}, 'take over'],
    ['a new build during a game', {waiting: true, started: true, playing: true}, 'wait'],
    ['a new build on the title or the results', {waiting: true, started: true, playing: false}, 'offer'],
  ];
  for (const [what, state, wanted] of cases) {
    it(what, () => assert.equal(updateStep(state), wanted));
  }
});
