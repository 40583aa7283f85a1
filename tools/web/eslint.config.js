// ESLint over the page's scripts (src/platform/web), run from the top of the
// source tree (tests/web/CMakeLists.txt): ES2020 modules in the
// browser, the service worker and the sound worker as scripts, and the unit
// tests under node.
import js from '@eslint/js';
import globals from 'globals';

const web = 'src/platform/web/';
// What the game's program (kolo.js) puts into the page for its scripts.
const game = Object.fromEntries(['HEAPU8', 'UTF8ToString', '_malloc', '_free', '_kolo_web_archive_space',
  '_kolo_web_archive_arrived', '_kolo_web_hold', '_kolo_web_leave_replay', '_kolo_web_play_replay',
  '_kolo_web_replay_origin', '_kolo_web_set_area', '_kolo_web_witness', 'lengthBytesUTF8', 'stringToUTF8'].map((name) =>
  [name, 'readonly']));
const rules = {
  ...js.configs.recommended.rules,
  'prefer-const': 'error',
  'no-var': 'error',
  'eqeqeq': 'error',
  'no-unused-vars': ['error', {args: 'none', caughtErrors: 'none'}],
};

export default [
  {
    files: [web + '*.js'],
    languageOptions: {ecmaVersion: 2020, sourceType: 'module', globals: {...globals.browser, ...game}},
    rules,
  },
  {
    // stackle's page keeps its own worker, by the same rules.
    files: [web + 'sw.js', 'stackle/platform/web/sw.js'],
    languageOptions: {ecmaVersion: 2020, sourceType: 'script', globals: globals.serviceworker},
    rules,
  },
  {
    // Put before the synthesizer's own code, whose Module it fills in.
    files: [web + 'synth_worker.js'],
    rules: {...rules, 'no-var': 'off', 'no-redeclare': 'off'},  // its one var: the program's Module
    languageOptions: {ecmaVersion: 2020, sourceType: 'script', globals: {...globals.worker, Module: 'writable',
      _kolo_synth_render: 'readonly', _kolo_synth_samples: 'readonly'}},
  },
  {
    files: ['tests/web/unit/*.js'],
    languageOptions: {ecmaVersion: 2022, sourceType: 'module', globals: globals.node},
    rules,
  },
];
