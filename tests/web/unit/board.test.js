// The board's address from the page's settings, and what answers as a board
// (board.js).
import assert from 'node:assert/strict';
import {describe, it} from 'node:test';

import {answersAsBoard, boardFrom} from '../../../src/platform/web/board.js';

describe('boardFrom', () => {
  const base = 'https://games.example/kolo/settings.json';
  const cases = [
    ['no settings', null, null],
    ['no board named', {}, null],
    ['an empty board', {board: ''}, null],
    ['blanks only', {board: '  '}, null],
    ['not a text', {board: 1}, null],
    ['this site', {board: '/'}, 'https://games.example/'],
    ['beside the page', {board: 'board/'}, 'https://games.example/kolo/board/'],
    ['another site', {board: ' https://board.example/ '}, 'https://board.example/'],
    ['no address at all', {board: 'http://'}, null],
  ];
  for (const [what, settings, wanted] of cases) {
    it(what, () => {
      const board = boardFrom(settings, base);
      assert.equal(board && board.href, wanted);
    });
  }
});

describe('answersAsBoard', () => {
  const cases = [
    ['a list of scores', 200, {scores: []}, true],
    ['a static host without it', 404, null, false],
    ['a host that does not implement it', 501, {scores: []}, false],
    ['a page instead of a list', 200, null, false],
    ['some other JSON', 200, {scores: 'none'}, false],
    ['a list that is no object', 200, [], false],
  ];
  for (const [what, status, body, wanted] of cases) {
    it(what, () => assert.equal(answersAsBoard(status, body), wanted));
  }
});
